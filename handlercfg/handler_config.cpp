#include "handlercfg/handler_config.h"

#include "kit/window_kit.h"
#include "platform/decimal_text.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/open_failure.h"
#include "platform/process_exit.h"
#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "platform/text_lines.h"
#include "services/failure_report.h"
#include "services/fatal_box.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

namespace handlercfg {

namespace {

// Each read of a line takes at most this many characters; the rest of a longer line is
// read as the next piece.
constexpr std::size_t kLinePiece = 80;
// The settings are kept in 80-byte buffers.
constexpr std::size_t kMaxSetting = 79;
// The pauses of the start-up error box.
constexpr int kFatalPauseMs = 1000;

// Reads the next piece of a text stream: up to kLinePiece characters, or through the line
// feed, which is not kept. False at the end of the stream.
bool read_piece(std::FILE* stream, std::string& piece) {
  if (!platform::read_text_piece(stream, piece, kLinePiece)) {
    return false;
  }
  if (piece.back() == '\n') {
    piece.pop_back();
  }
  return true;
}

bool is_separator(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

// The next word of a line from `at` on, skipping separators before it.
std::string_view next_word(std::string_view line, std::size_t& at) {
  while (at < line.size() && is_separator(line[at])) {
    ++at;
  }
  const std::size_t start = at;
  while (at < line.size() && !is_separator(line[at])) {
    ++at;
  }
  return line.substr(start, at - start);
}

// A decimal setting: its leading digits (after a sign), 0 without any, held to 16 bits.
std::int16_t decimal_setting(std::string_view value) {
  return platform::decimal_held_to_16_bits(value);
}

std::string text_setting(std::string_view value) {
  return std::string(value.substr(0, kMaxSetting));
}

// The settings as they are when the file does not name them. ALLOW_SSM keeps its value.
void reset_settings() {
  const std::int16_t allow_ssm = settings.ALLOW_SSM;
  settings = services::HandlerSettings{};
  settings.ALLOW_SSM = allow_ssm;
}

void read_settings(std::FILE* stream) {
  std::string piece;
  while (read_piece(stream, piece)) {
    apply_cfg_line(piece);
  }
}

// Reads FBACKHDR.NET for the FDL coordinator; false when it cannot be opened.
bool read_coordinator() {
  const std::string path = orb.netpath + "FBACKHDR.NET";
  write_log(("\xFE Looking for " + path + "\n").c_str());
  const platform::OpenedStream stream = platform::open_stream(path.c_str(), "r");
  if (!stream.ok()) {
    services::log_file_failure(stream.failure, "Couldn't open " + path + "!", "\r\n");
    return false;
  }
  write_log("\xFE Found it!\n");
  std::string piece;
  while (read_piece(stream.get(), piece)) {
    if (auto node = fdl_coordinator_of(piece)) {
      orb.fdl_coord = *node;
    }
  }
  return true;
}

void check_sender() {
  const std::string path = orb.netpath + "HERALD.EXE";
  if (exist(path.c_str()) != 0) {
    return;
  }
  write_log("\xFE Warning!  HERALD.EXE Needs to be in your KESTREL Directory!\n");
  wperror("Error!  HERALD.EXE Was Not Found in the KESTREL Directory!  Please Remedy!");
  platform::note_missing_file(path);
  services::tell_file_cause(path, platform::last_file_failure());
  // The exit hook of start-up writes the end line of ORB.LOG.
  platform::end_process(1);
}

std::string default_cfg_text() {
  const std::string lines[] = {
      ": ZENDAR Configuration File",
      ":",
      std::string(": Created by ") + services::kProgramName + " v. " + services::kVersion,
      ":",
      ": Start of Required Settings.  These MUST be set for things to WORK.",
      "BBS_SYSTEM WWIV",
      "MAIN_BBS " + orb.MAIN_DIR,
      "MAX_LOG 200",
      "LOG_PATH " + orb.netpath,
      "VERBOSE 2",
      ":",
      ": RX602 CONFIGURATION",
      ":",
      ": The next two items are for RX602.",
      ": They can be defined so RX602 does not create",
      ": a new list with every request, but instead it will",
      ": send a pre-built list.",
      ": If you want a list created each time, leave these commented out.",
      ":",
      ": This one is the name of the list file as it appears on your drive.",
      ":LIST_FILE L" + std::to_string(orb.thisnode) + ".FTS",
      ":",
      ": This one tells RX602 where to find the file.  It must end in \\",
      ":LIST_PATH " + orb.netpath,
      ":",
      ": RX601 CONFIGURATION",
      ":",
      ": These six items tell RX601 where to place incoming files.",
      ":",
      ": This one tells RX601 what directory to place file lists in.",
      ": Must be a WWIV dload dir.",
      "ALT_PATH " + orb.sysop_path + "SYSOP\\",
      ":",
      ": This one tells RX601 what .DIR file is associated with the directory above.",
      ": Name only, no extension.",
      "ALT_DIR UBSYSOP",
      ":",
      ": This one tells RX601 what directory to place the Requests in.",
      ": Must be a WWIV dload dir.",
      "REQUEST_PATH " + orb.sysop_path + "SYSOP\\",
      ":",
      ": This one tells RX601 what .DIR file is associated with the directory above.",
      ": Name only, no extension.",
      "REQUEST_DIR UBSYSOP",
      ":",
      ": This one tells RX601 what directory to place the Non-Requests in.",
      ": Must be a WWIV dload dir.",
      "NOREQUEST_PATH " + orb.sysop_path + "SYSOP\\",
      ":",
      ": This one tells RX601 what .DIR file is associated with the directory above.",
      ": Name only, no extension.",
      "NOREQUEST_DIR UBSYSOP",
      ":",
      ": This option tells RX601 if it should add the name of the incoming file",
      ": to the WWIV filename database <WWIV 4.23+ Only>",
      "DO_ALLOW YES",
      ":",
      "ALLOW_SSM YES",
      ":",
      ": This section deals with incoming FDL's",
      ": Read the ZENDAR.DOC file for details!",
      ": Format FDL <type> <dirfile> <directory>",
  };
  std::string text;
  for (const std::string& line : lines) {
    // A DOS text file: every line ends in CR LF.
    text += line;
    text += "\r\n";
  }
  return text;
}

// Writes the default file beside the target and gives it the target's name, only while no
// file of that name exists; false on failure, nothing then changed.
bool write_default_file(const std::string& target) {
  return platform::write_new_file(target.c_str(), default_cfg_text()) == 0;
}

// The DOS path of ZENDAR.CFG as the sysop finds it: in the start directory while the
// network directory is not known yet.
std::string shown_path(const std::string& path) {
  return orb.netpath.empty() ? orb.HOME_DIR + path : path;
}

// False when ZENDAR.CFG exists but cannot be opened (reported as `unreadable` asks).
[[nodiscard]] bool read_cfg(UnreadableCfg unreadable) {
  const std::string path = orb.netpath + "ZENDAR.CFG";
  write_log(("\xFE Looking for " + path + "\n").c_str());
  {
    // ZENDAR.CFG is let go before FBACKHDR.NET is read.
    platform::OpenedStream stream = platform::open_stream(path.c_str(), "r");
    if (!stream.ok()) {
      const platform::OpenFailure failure =
          platform::open_failure(path.c_str(), stream.failure.error);
      services::log_file_failure(stream.failure, "Couldn't open " + path + "!", "\r\n");
      if (!failure.missing) {
        report_unreadable_cfg(shown_path(path), failure.reason, unreadable);
        return false;
      }
      // A run that is to change nothing reads the defaults without writing them.
      if (!orb.writes_nothing) {
        create_cfg_file();
        stream = platform::open_stream(path.c_str(), "r");
      }
    }
    reset_settings();
    if (stream.ok()) {
      write_log("\xFE Found it!!\n");
      read_settings(stream.get());
    }
  }
  if (read_coordinator()) {
    check_sender();
  }
  return true;
}

} // namespace

void apply_cfg_line(std::string_view line) {
  if (line.empty() || line[0] == ':' || line[0] == ' ') {
    return;
  }
  std::size_t at = 0;
  const std::string_view key = next_word(line, at);
  const std::string_view value = next_word(line, at);

  struct TextKey {
    std::string_view key;
    std::string* setting;
  };
  const TextKey text_keys[] = {
      {"MAIN_BBS", &orb.MAIN_DIR},
      {"LOG_PATH", &settings.LOG_PATH},
      {"LIST_FILE", &settings.list_file},
      {"LIST_PATH", &settings.list_path},
      {"ALT_PATH", &settings.alt_path},
      {"ALT_DIR", &settings.alt_filename},
      {"REQUEST_PATH", &settings.req_path},
      {"REQUEST_DIR", &settings.req_filename},
      {"NOREQUEST_PATH", &settings.nreq_path},
      {"NOREQUEST_DIR", &settings.nreq_filename},
  };
  for (const TextKey& entry : text_keys) {
    if (platform::equal_ignoring_case(key, entry.key)) {
      *entry.setting = text_setting(value);
      return;
    }
  }
  if (platform::equal_ignoring_case(key, "MAX_LOG")) {
    settings.MAX_LOG = decimal_setting(value);
  } else if (platform::equal_ignoring_case(key, "VERBOSE")) {
    settings.vb = decimal_setting(value);
  } else if (platform::equal_ignoring_case(key, "DO_ALLOW")) {
    if (platform::equal_ignoring_case(value, "YES")) {
      settings.DO_ALLOW = 1;
    }
  } else if (platform::equal_ignoring_case(key, "ALLOW_SSM")) {
    if (platform::equal_ignoring_case(value, "YES")) {
      settings.ALLOW_SSM = 1;
    }
  }
}

std::optional<std::uint16_t> fdl_coordinator_of(std::string_view line) {
  // Control-D, one more character, then "FDL " and the node number.
  if (line.size() < 6 || line[0] != '\x04' ||
      !platform::equal_ignoring_case(line.substr(2, 4), "FDL ")) {
    return std::nullopt;
  }
  std::size_t at = 6;
  while (at < line.size() && line[at] == ' ') {
    ++at;
  }
  if (at == line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) {
    return std::nullopt;
  }
  unsigned long node = 0;
  for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
    node = node * 10 + static_cast<unsigned long>(line[at] - '0');
    if (node > 0xFFFF) {
      return std::nullopt;
    }
  }
  return static_cast<std::uint16_t>(node);
}

void create_cfg_file() {
  wperror("ZENDAR.CFG Not Found!  ORB is now creating using Defaults!");
  const std::string path = orb.netpath + "ZENDAR.CFG";
  if (!write_default_file(path)) {
    wperror("Error Creating ZENDAR.CFG!");
    write_log("! Error Creating ZENDAR.CFG!\n");
  }
}

void report_unreadable_cfg(const std::string& path, const std::string& reason,
                           UnreadableCfg unreadable) {
  write_log(("!! " + path + " exists but cannot be opened (" + reason + "): it was left as it is\n")
                .c_str());
  if (unreadable == UnreadableCfg::report) {
    wperror(("Error!  Cannot Open ZENDAR.CFG: " + reason + "!").c_str());
    return;
  }
  services::fatal_box_exit("ZENDAR.CFG CANNOT BE OPENED!", path.c_str(), reason.c_str(),
                           kFatalPauseMs, kFatalPauseMs);
}

void chk_cfg() {
  // A file that cannot be opened has ended the process by now.
  static_cast<void>(read_cfg(UnreadableCfg::end_process));
}

bool reread_cfg() {
  return read_cfg(UnreadableCfg::report);
}

} // namespace handlercfg
