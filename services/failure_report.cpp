/*
 * Turns a failed operation into a log line, a line-mode message and an exit code. tell_failure and
 * tell_file_failure set the flag that command_line_exit_code reads, then hand over to
 * tell_error_line and tell_file_error_line, which leave the flag alone. The overloads without a
 * failure argument take the platform layer's last failure, so call them before another file
 * operation can replace it.
 */
#include "services/failure_report.h"

#include "kit/cp437_glyphs.h"
#include "kit/window_kit.h"
#include "platform/drive_hint.h"
#include "platform/file_failure.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <cstdio>

namespace services {

void note_failure() {
  // Later successes do not clear the flag here, so one failed command decides the exit code of the
  // run.
  orb.command_failed = 1;
}

int command_line_exit_code() {
  return orb.command_failed != 0 ? kExitCommandFailed : 0;
}

std::string failure_reason() {
  return failure_reason(platform::last_file_failure());
}

std::string failure_reason(const platform::FileFailure& failure) {
  return " (" + failure.reason() + ")";
}

void log_file_failure(std::string_view text, std::string_view line_end) {
  log_file_failure(platform::last_file_failure(), text, line_end);
}

void log_file_failure(const platform::FileFailure& failure, std::string_view text,
                      std::string_view line_end) {
  write_log(("!! " + std::string(text) + failure_reason(failure) + std::string(line_end)).c_str());
}

namespace {

// In line mode, the text as an error line (on standard error); nothing on the screen.
void print_error_line(const std::string& text) {
  if (!kit::in_screen_mode()) {
    const kit::ErrorLines error;
    kit::print_line_only(text);
  }
}

} // namespace

void tell_failure(std::string_view text) {
  note_failure();
  tell_error_line(text);
}

void tell_error_line(std::string_view text) {
  write_log(("!! " + std::string(text) + "\n").c_str());
  print_error_line(std::string(text));
}

void tell_file_error_line(const platform::FileFailure& failure, std::string_view text) {
  // The reason is taken before the log is written, whose own file operations may replace
  // the last failure.
  const std::string line = std::string(text) + failure_reason(failure);
  write_log(("!! " + line + "\n").c_str());
  print_error_line(line);
}

void tell_file_failure(std::string_view text) {
  tell_file_failure(platform::last_file_failure(), text);
}

void tell_file_failure(const platform::FileFailure& failure, std::string_view text) {
  note_failure();
  tell_file_error_line(failure, text);
}

std::string with_reason(std::string_view text) {
  return with_reason(platform::last_file_failure(), text);
}

std::string with_reason(const platform::FileFailure& failure, std::string_view text) {
  if (kit::in_screen_mode()) {
    return std::string(text);
  }
  // Counts the characters before the trailing line ends: "Failed\r\n" gives 6, and the reason goes
  // between "Failed" and "\r\n". For a text of line ends alone, npos + 1 wraps to 0 and the reason
  // comes first.
  const std::size_t words = text.find_last_not_of("\r\n") + 1;
  return std::string(text.substr(0, words)) + failure_reason(failure) +
         std::string(text.substr(words));
}

void error_box_with_reason(const std::string& message) {
  // Lives to the end of the function, so the box's text and the reason both go to standard error
  // in line mode.
  const kit::ErrorLines error;
  wperror(message.c_str());
  if (!kit::in_screen_mode()) {
    kit::print_line_only(failure_reason());
  }
}

std::string file_cause(const std::string& dos_path, const platform::FileFailure& failure) {
  if (failure.host_path.empty()) {
    return dos_path + " lies on no mapped drive";
  }
  return dos_path + " (" + failure.host_path + "): " + reason_only(failure);
}

std::string reason_only(const platform::FileFailure& failure) {
  // With the host path left empty, reason() has only the system's error to describe.
  return platform::FileFailure{"", failure.error}.reason();
}

std::string drive_map_hint(const std::string& dos_path) {
  const std::string hint = platform::drive_hint(dos_path);
  return hint.empty() ? hint : "hint: " + hint;
}

void tell_file_cause(const std::string& dos_path, const platform::FileFailure& failure) {
  const std::string hint = drive_map_hint(dos_path);
  if (!hint.empty()) {
    // Logged before the screen check, so the hint reaches the log in both modes.
    write_log(("\xFE " + hint + "\n").c_str());
  }
  if (kit::in_screen_mode()) {
    return;
  }
  // The texts are in code page 437 and are converted to UTF-8 for standard error.
  std::fprintf(stderr, "orb: %s\n", kit::cp437_to_utf8(file_cause(dos_path, failure)).c_str());
  if (!hint.empty()) {
    std::fprintf(stderr, "orb: %s\n", kit::cp437_to_utf8(hint).c_str());
  }
  std::fflush(stderr);
}

} // namespace services
