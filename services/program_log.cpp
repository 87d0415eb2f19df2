#include "services/program_log.h"

#include "kit/window_kit.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/dos_text_decoder.h"
#include "platform/environment_lookup.h"
#include "platform/file_failure.h"
#include "platform/process_exit.h"
#include "platform/shared_handles.h"
#include "platform/system_clock.h"
#include "services/failure_report.h"
#include "services/program_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

namespace services {

namespace {

// Each read of the old network log takes at most 80 characters, its line feed included, so
// a line of more than 79 characters of text is read (and counted) in several pieces.
constexpr int kReadPiece = 80;

constexpr int kLockAttempts = 10;

// Takes the exclusive lock that keeps two copies of the program from trimming the network
// log at the same time; it is held while the result lives. The log itself cannot carry the
// lock: it is replaced by a rename, and a copy waiting on the old file would then read a log
// that is no longer there.
platform::OpenedFile lock_network_log(const std::string& path) {
  // Each open waits about half a second for the lock; taking it again a few times keeps a
  // copy that keeps losing the race to the others from dropping its entry. The lock file
  // is never opened through a link: nothing of the sysop's lies behind its name.
  platform::OpenedFile lock;
  for (int attempt = 0; attempt < kLockAttempts && !lock.ok(); ++attempt) {
    lock = platform::open_file(path.c_str(),
                               kOpenReadWrite | kOpenCreate | kOpenBinary | kOpenNoFollow,
                               kPermitRead | kPermitWrite);
  }
  return lock;
}

std::string network_log_file(const char* extension) {
  return settings.LOG_PATH + kNetworkName + extension;
}

void report_lost_entry(const platform::FileFailure& failure, const std::string& path,
                       const char* text, const char* doing = "write") {
  tell_file_error_line(failure, "Couldn't " + std::string(doing) + " " + path + "!  Lost: " + text);
}

// Removes what a crash left at the twin's name. Whatever is there goes, a symbolic link as a
// link (what it points to stays as it is); anything but a regular file is reported, since
// no run of the program leaves one. A directory cannot be removed: the creation then fails.
void remove_leftover_twin(const std::string& twin_path) {
  const platform::EntryKind kind = platform::entry_kind(twin_path.c_str());
  if (kind == platform::EntryKind::none) {
    return;
  }
  if (kind == platform::EntryKind::other) {
    tell_error_line(twin_path + " was no regular file: removed");
  }
  (void)platform::remove_file(twin_path.c_str());
}

// Writes the new line and the newest old lines into the twin. False when a write failed.
bool fill_twin(std::FILE* twin, std::FILE* old_log, const char* text) {
  const std::tm now = platform::local_time(platform::seconds_since_1970());
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%m/%d/%y", &now);
  std::strftime(time, sizeof time, "%H:%M:%S", &now);
  std::fprintf(twin, "%s - %s  %s\n", date, time, text);

  if (old_log != nullptr) {
    // The old log is read as its text stream would give it to fgets with a buffer of
    // kReadPiece + 1 characters, but through the binary stream's buffer rather than a read
    // call for every character; what a piece holds after a NUL is lost, as fputs would lose
    // it. The old lines are gathered and written at once.
    platform::DosTextReader reader(old_log);
    std::string old_lines;
    std::string piece;
    bool line_open = false;
    for (int lines = 1; lines < settings.MAX_LOG; ++lines) {
      if (!reader.read_line(piece, kReadPiece)) {
        break;
      }
      const std::size_t length = std::min(piece.find('\0'), piece.size());
      old_lines.append(piece, 0, length);
      line_open = length > 0 && piece[length - 1] != '\n';
    }
    // A line cut off at the limit still ends the file with a line end.
    if (line_open) {
      old_lines += '\n';
    }
    if (!old_lines.empty()) {
      std::fwrite(old_lines.data(), 1, old_lines.size(), twin);
    }
  }
  return std::fflush(twin) == 0 && std::ferror(twin) == 0;
}

} // namespace

namespace {

constexpr const char* kDriveLog = "\\ORB.LOG";

bool append_at_drive_root(const char* text) {
  platform::OpenedStream log = platform::open_stream(kDriveLog, "a+");
  if (!log.ok()) {
    return false;
  }
  const bool written = std::fputs(text, log.get()) != EOF;
  // The close reports a failed flush of the line: it is checked, not left to the guard.
  return fsh_close(log.stream.release()) == 0 && written;
}

// The host file of ORB_LOG, written as the DOS text stream would write it, in one append.
// A pipe without a reader at that name fails at once instead of holding the run.
bool append_at_host_path(const char* text) {
  std::string bytes;
  for (const char* at = text; *at != '\0'; ++at) {
    if (*at == '\n') {
      bytes += '\r';
    }
    bytes += *at;
  }
  const int fd = ::open(program_log.host_path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    platform::note_file_failure(program_log.host_path, errno);
    return false;
  }
  const bool written =
      ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  if (!written) {
    platform::note_file_failure(program_log.host_path, errno);
  }
  return ::close(fd) == 0 && written;
}

void tell_log_failure(const std::string& reason) {
  std::fprintf(stderr, "orb: cannot write the program log ORB.LOG (%s); going on without it\n",
               reason.c_str());
  std::fflush(stderr);
}

// Tells a failure the screen kept back, once the terminal is line mode again.
void tell_untold_failure() {
  if (!program_log.untold.empty() && !kit::in_screen_mode()) {
    tell_log_failure(std::exchange(program_log.untold, std::string()));
  }
}

void log_warning_hook(platform::ExitKind) {
  tell_untold_failure();
}

} // namespace

void write_log(const char* text) {
  if (program_log.dropped) {
    return;
  }
  if (program_log.held) {
    program_log.held_lines += text;
    return;
  }
  const platform::FileFailure kept = platform::last_file_failure();
  const bool written =
      program_log.host_path.empty() ? append_at_drive_root(text) : append_at_host_path(text);
  if (!written && !program_log.failed) {
    program_log.failed = true;
    // Standard error would be drawn over the screen: then it is told once the terminal is
    // back.
    const platform::FileFailure& failure = platform::last_file_failure();
    program_log.untold = failure.host_path.empty() && program_log.host_path.empty()
                             ? "\\ORB.LOG: the current directory lies on no mapped drive"
                             : failure.reason();
  }
  tell_untold_failure();
  platform::restore_file_failure(kept);
}

std::string take_log_variable() {
  const auto value = platform::env_value("ORB_LOG");
  if (!value || value->empty()) {
    return "";
  }
  if (value->front() != '/') {
    return "ORB_LOG=" + *value + " ignored: not an absolute path";
  }
  program_log.host_path = *value;
  return "";
}

bool place_log_beside_config(const std::string& main_dir) {
  if (!program_log.held || main_dir.empty()) {
    return false;
  }
  const std::string config = main_dir + "CONFIG.DAT";
  const auto host = platform::resolve_dos_path(config, platform::Lookup::fresh);
  if (!host || platform::entry_kind(config.c_str()) == platform::EntryKind::none) {
    return false;
  }
  program_log.host_path = host->substr(0, host->find_last_of('/') + 1) + "ORB.LOG";
  release_held_log(true);
  return true;
}

void release_held_log(bool keep) {
  if (!program_log.held) {
    return;
  }
  const std::string lines = std::exchange(program_log.held_lines, std::string());
  program_log.held = false;
  program_log.dropped = !keep;
  if (keep && !lines.empty()) {
    write_log(lines.c_str());
  }
}

void install_log_warning_hook() {
  platform::on_exit(log_warning_hook);
}

void write_end_line() {
  const std::string line = "\xAF ORB ended @ " + sysdate(3) + " " + systime(3) + "\n";
  write_log(line.c_str());
}

namespace {

void end_line_hook(platform::ExitKind kind) {
  // Lines still held when the run ends go beside CONFIG.DAT when the main BBS directory is
  // known by then, else nowhere.
  if (!place_log_beside_config(orb.MAIN_DIR)) {
    release_held_log(false);
  }
  if (kind == platform::ExitKind::orderly) {
    write_end_line();
  }
}

} // namespace

void install_end_line_hook() {
  platform::on_exit(end_line_hook);
}

std::string network_log_path() {
  return network_log_file(".LOG");
}

std::string network_log_temp_path() {
  return network_log_file(".$$$");
}

void log_it(const char* text) {
  const std::string log_path = network_log_path();
  const std::string twin_path = network_log_temp_path();

  const std::string lock_path = network_log_file(".LCK");
  const platform::OpenedFile lock = lock_network_log(lock_path);
  if (!lock.ok()) {
    report_lost_entry(lock.failure, lock_path, text, "lock");
    return;
  }

  // A log that is there but cannot be read (no permission, a lock held beyond the retries)
  // stays as it is: a new log without its old lines would lose them.
  platform::OpenedStream old_log = platform::open_stream(log_path.c_str(), "rb");
  if (!old_log.ok() && old_log.failure.error != ENOENT) {
    report_lost_entry(old_log.failure, log_path, text, "read");
    return;
  }

  // The twin starts empty and new: a twin left behind by a crash must not become part of
  // the log, and nothing at its name is written through.
  remove_leftover_twin(twin_path);
  platform::OpenedStream twin = platform::open_stream(twin_path.c_str(), "wx");
  if (!twin.ok()) {
    report_lost_entry(twin.failure, twin_path, text);
    return;
  }
  const bool written = fill_twin(twin.get(), old_log.get(), text);
  // The old log is let go before the twin takes its name; the twin's close reports a failed
  // flush, so it is checked.
  old_log.stream.reset();
  const bool closed = fsh_close(twin.stream.release()) == 0;

  // The rename replaces the old log in one step, so it survives every failure before it.
  if (!written || !closed || platform::replace_file(twin_path.c_str(), log_path.c_str()) != 0) {
    platform::remove_file(twin_path.c_str());
    report_lost_entry(platform::last_file_failure(), log_path, text);
  }
}

} // namespace services
