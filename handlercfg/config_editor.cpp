#include "handlercfg/config_editor.h"

#include "handlercfg/directory_access.h"
#include "handlercfg/handler_config.h"
#include "kit/window_kit.h"
#include "platform/decimal_text.h"
#include "platform/dos_file_ops.h"
#include "platform/open_failure.h"
#include "platform/shared_file_access.h"
#include "platform/text_lines.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/window_shadow.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace handlercfg {

namespace {

// The form's fields, in row order from row 1.
struct FieldSpec {
  const char* picture;
  int conversion;
  const char* help;
};

constexpr int kFieldCount = 14;

constexpr FieldSpec kFields[kFieldCount] = {
    {"'Main BBS Dir     : '***********************************************************", 'U',
     " Main BBS Directory.  MANDATORY! "},
    {"'Max Log Size     : '*****", 0, " Maximum Size (in lines) of KESTREL.LOG "},
    {"'Path To Log      : '***********************************************************", 'U',
     " Full Path to Log File (Optional) "},
    {"'File List Name   : '************", 'U', " File List Name To Use (Optional) "},
    {"'File List Path   : '***********************************************************", 'U',
     " Path To File List (Optional) "},
    {"'Recd List Dir    : '*************************************************", 'U',
     " Directory For Recieved Files "},
    {"'Recd List Name   : '************", 'U',
     " WWIV Data File Name for Above Directory (F1 For List) "},
    {"'Reqd File Dir    : '**************************************************", 'U',
     " Directory to place Requested Files "},
    {"'Reqd File Name   : '************", 'U',
     " WWIV data File Name for Above Directory (F1 For List) "},
    {"'UnReqd File Dir  : '************************************************", 'U',
     " Directory for Unrequested Files "},
    {"'UnReqd File Name : '************", 'U',
     " WWIV Data File Name for Above Directory (F1 For List) "},
    {"'Add to Database? : 'UUU", 0, " Add New Files to ALLOW.DAT? "},
    {"'Send SSM?        : 'UUU", 0, " Send SSM Notification of New Files? "},
    {"'Verbosity        : '***", 0, " Level of Program ID Information "},
};

constexpr KitAction kHelps[kFieldCount] = {help_1,  help_2,  help_3,  help_4, help_5,
                                           help_6,  help_7,  help_8,  help_9, help_10,
                                           help_11, help_12, help_13, help_14};

constexpr int kHelpRow = 16;

void show_help(int field) {
  wcenters(kHelpRow, 0x4F, kFields[field].help);
}

// The field buffers: room for a whole 79-character setting, of which the form shows and
// keeps as much as the field is wide.
using FieldBuffer = std::array<char, 81>;

void fill(FieldBuffer& buffer, std::string_view text) {
  const std::size_t length = std::min(text.size(), buffer.size() - 1);
  std::memcpy(buffer.data(), text.data(), length);
  buffer[length] = '\0';
}

std::string trimmed(const FieldBuffer& buffer) {
  std::string text(buffer.data());
  return strtrim(text);
}

bool is_unset(std::string_view value) {
  return value.empty() ||
         (value.size() == 3 && std::toupper(static_cast<unsigned char>(value[0])) == 'N' &&
          value[1] == '/' && std::toupper(static_cast<unsigned char>(value[2])) == 'A');
}

// A decimal number as the run-time library reads one (leading blanks, a sign, digits);
// 0 for text that is no number; held to 16 bits.
std::int16_t decimal_of(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return platform::decimal_held_to_16_bits(text.substr(at));
}

std::string as_setting(const std::string& text) {
  return text.empty() ? "N/A" : text;
}

std::string as_directory(const std::string& text) {
  std::string value = as_setting(text);
  if (!is_unset(value) && value.back() != '\\') {
    value += '\\';
  }
  return value;
}

// Takes the completed form's fields into the settings.
void take_fields(const std::array<FieldBuffer, kFieldCount>& fields) {
  orb.MAIN_DIR = trimmed(fields[0]);
  settings.MAX_LOG = decimal_of(trimmed(fields[1]));
  settings.LOG_PATH = trimmed(fields[2]);
  settings.list_file = as_setting(trimmed(fields[3]));
  settings.list_path = as_directory(trimmed(fields[4]));
  settings.alt_path = as_directory(trimmed(fields[5]));
  settings.alt_filename = as_setting(trimmed(fields[6]));
  settings.req_path = as_directory(trimmed(fields[7]));
  settings.req_filename = as_setting(trimmed(fields[8]));
  settings.nreq_path = as_directory(trimmed(fields[9]));
  settings.nreq_filename = as_setting(trimmed(fields[10]));
  settings.DO_ALLOW = fields[11][0] == 'Y' ? 1 : 0;
  settings.ALLOW_SSM = fields[12][0] == 'Y' ? 1 : 0;
  settings.vb = decimal_of(trimmed(fields[13]));
}

// The settings save_config manages, in the order it appends those the file lacks.
enum class Switch {
  never,      // always written switched on
  when_unset, // switched off when its value is empty or "N/A"
};

struct ManagedKey {
  const char* key;
  Switch switch_off;
  std::string (*value)();    // the value written
  std::string (*appended)(); // the line appended when the file lacks the key: fixed
                             // defaults, not the edited values
};

std::string yes_no(std::int16_t flag) {
  return flag != 0 ? "YES" : "NO";
}

const ManagedKey kManagedKeys[] = {
    {"ALT_PATH", Switch::when_unset, [] { return settings.alt_path; },
     [] { return std::string(":ALT_PATH"); }},
    {"ALT_DIR", Switch::when_unset, [] { return settings.alt_filename; },
     [] { return std::string(":ALT_DIR"); }},
    // The network log joins LOG_PATH with its file name, so the line carries the network
    // directory itself, as the default file does.
    {"LOG_PATH", Switch::when_unset, [] { return settings.LOG_PATH; },
     [] { return "LOG_PATH " + orb.netpath; }},
    {"REQUEST_PATH", Switch::when_unset, [] { return settings.req_path; },
     [] { return std::string(":REQUEST_PATH"); }},
    {"REQUEST_DIR", Switch::when_unset, [] { return settings.req_filename; },
     [] { return std::string(":REQUEST_DIR"); }},
    {"NOREQUEST_PATH", Switch::when_unset, [] { return settings.nreq_path; },
     [] { return std::string(":NOREQUEST_PATH"); }},
    {"NOREQUEST_DIR", Switch::when_unset, [] { return settings.nreq_filename; },
     [] { return std::string(":NOREQUEST_DIR"); }},
    {"DO_ALLOW", Switch::never, [] { return yes_no(settings.DO_ALLOW); },
     [] { return std::string("DO_ALLOW YES"); }},
    {"ALLOW_SSM", Switch::never, [] { return yes_no(settings.ALLOW_SSM); },
     [] { return std::string("ALLOW_SSM YES"); }},
    {"LIST_FILE", Switch::when_unset, [] { return settings.list_file; },
     [] { return std::string(":LIST_FILE"); }},
    {"MAX_LOG", Switch::never, [] { return std::to_string(settings.MAX_LOG); },
     [] { return std::string("MAX_LOG 200"); }},
    {"VERBOSE", Switch::never, [] { return std::to_string(settings.vb); },
     [] { return std::string("VERBOSE 1"); }},
    {"MAIN_BBS", Switch::never, [] { return orb.MAIN_DIR; },
     [] { return "MAIN_BBS " + orb.MAIN_DIR; }},
    {"LIST_PATH", Switch::when_unset, [] { return settings.list_path; },
     [] { return std::string(":LIST_PATH"); }},
    {"BBS_SYSTEM", Switch::never, [] { return std::string("WWIV"); },
     [] { return std::string("BBS_SYSTEM WWIV"); }},
};

constexpr std::size_t kManagedCount = std::size(kManagedKeys);

bool switched_off(const ManagedKey& managed) {
  return managed.switch_off == Switch::when_unset && is_unset(managed.value());
}

bool is_separator(char ch) {
  return ch == ' ' || ch == '\t';
}

std::string first_word_in_capitals(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && is_separator(line[at])) {
    ++at;
  }
  std::string word;
  for (; at < line.size() && !is_separator(line[at]); ++at) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(line[at])));
  }
  return word;
}

// The managed key a line belongs to, as an index of kManagedKeys: a setting line whose
// first word is the key, or a comment line whose first word is ":" and the key (BBS_SYSTEM
// excepted). -1 for every other line.
int managed_key_of(std::string_view line) {
  if (line.empty() || line[0] == ' ') {
    return -1;
  }
  const bool comment = line[0] == ':';
  const std::string word = first_word_in_capitals(line);
  for (std::size_t index = 0; index < kManagedCount; ++index) {
    const std::string key = kManagedKeys[index].key;
    if (comment ? word == ":" + key && key != "BBS_SYSTEM" : word == key) {
      return static_cast<int>(index);
    }
  }
  return -1;
}

// The line as it goes into the new file, without its line end.
std::string rewritten(const std::string& line, int key) {
  if (key < 0) {
    return line;
  }
  const ManagedKey& managed = kManagedKeys[key];
  const bool off = switched_off(managed);
  if (line[0] == ':' && off) {
    return line;
  }
  std::string text = off ? ":" : "";
  text += managed.key;
  text += ' ';
  return text + managed.value();
}

// The next line of a text stream without its line end; `ended` tells whether it had one.
bool read_line(std::FILE* stream, std::string& line, bool& ended) {
  if (!platform::read_text_line(stream, line)) {
    return false;
  }
  ended = line.back() == '\n';
  if (ended) {
    line.pop_back();
  }
  return true;
}

// The new content of ZENDAR.CFG, DOS line ends. Lines are read whole, so a line longer
// than a setting comes back unchanged. nullopt when the old file could not be read to its
// end, so that no line of it is lost.
std::optional<std::string> new_content(std::FILE* old_file, bool created) {
  std::string content;
  std::array<bool, kManagedCount> present{};
  std::string line;
  bool ended = false;
  while (read_line(old_file, line, ended)) {
    const int key = managed_key_of(line);
    if (key >= 0) {
      present[static_cast<std::size_t>(key)] = true;
    }
    const std::string out = rewritten(line, key);
    content += out;
    // A last line without its line end keeps it that way unless it was rewritten.
    if (ended || out != line) {
      content += "\r\n";
    }
  }
  if (std::ferror(old_file) != 0) {
    return std::nullopt;
  }
  bool appended = false;
  for (std::size_t index = 0; index < kManagedCount; ++index) {
    if (present[index]) {
      continue;
    }
    if (!appended && !content.empty() && content.back() != '\n') {
      content += "\r\n";
    }
    appended = true;
    content += kManagedKeys[index].appended() + "\r\n";
  }
  if (appended || created) {
    if (!content.empty() && content.back() != '\n') {
      content += "\r\n";
    }
    content += ":* * * WARNING!  ORB Had to add some lines to ZENDAR.CFG!\r\n"
               ":* * * You should check it carefully for any additions!\r\n";
  }
  return content;
}

// Writes the content beside the target and renames it into place.
bool replace_with(const std::string& target, const std::string& content) {
  return platform::write_file_replacing(target.c_str(), content) == 0;
}

// Opens ZENDAR.CFG for the save, writing the default file first when there is none. Null
// after the report when a file of that name exists but cannot be opened: then nothing may
// be written over it.
SharedStream open_for_save(const std::string& path, bool& created) {
  created = false;
  SharedStream old_file(fsh_open(path.c_str(), "r"));
  if (old_file) {
    return old_file;
  }
  platform::OpenFailure failure = platform::open_failure(path.c_str(), errno);
  if (failure.missing) {
    create_cfg_file();
    created = true;
    old_file.reset(fsh_open(path.c_str(), "r"));
    if (old_file) {
      return old_file;
    }
    failure = platform::open_failure(path.c_str(), errno);
  }
  report_unreadable_cfg(path, failure.reason, UnreadableCfg::report);
  return old_file;
}

} // namespace

std::int16_t save_config() {
  if (settings.MAX_LOG == 0) {
    settings.MAX_LOG = 200;
  }
  const std::string path = orb.netpath + "ZENDAR.CFG";
  // Temporary files of saves that were killed lie beside the file.
  platform::remove_replacing_leftovers(orb.netpath.c_str());
  bool created = false;
  SharedStream old_file = open_for_save(path, created);
  if (!old_file) {
    return 1;
  }
  const std::optional<std::string> content = new_content(old_file.get(), created);
  old_file.reset();
  if (!content) {
    services::log_file_failure("Error Reading " + path + "!  Nothing Was Saved");
    wperror("Error Reading ZENDAR.CFG!  Nothing Was Saved!");
    return 1;
  }
  if (!replace_with(path, *content)) {
    services::log_file_failure("Error Writing " + path + "!");
    return 1;
  }
  return 0;
}

void edit_zendar() {
  if (!reread_cfg()) {
    return;
  }
  std::array<FieldBuffer, kFieldCount> fields{};
  char number[16];
  fill(fields[0], orb.MAIN_DIR);
  std::snprintf(number, sizeof number, "%-4d", settings.MAX_LOG);
  fill(fields[1], number);
  fill(fields[2], settings.LOG_PATH);
  fill(fields[3], settings.list_file);
  fill(fields[4], settings.list_path);
  fill(fields[5], settings.alt_path);
  fill(fields[6], settings.alt_filename);
  fill(fields[7], settings.req_path);
  fill(fields[8], settings.req_filename);
  fill(fields[9], settings.nreq_path);
  fill(fields[10], settings.nreq_filename);
  fill(fields[11], settings.DO_ALLOW != 0 ? "Y" : "N");
  fill(fields[12], settings.ALLOW_SSM != 0 ? "Y" : "N");
  std::snprintf(number, sizeof number, "%-4d", settings.vb);
  fill(fields[13], number);

  if (wopen(3, 5, 22, 75, kit::kBoxDouble, 0x1A, 0x1F) == 0) {
    return;
  }
  DoShadow();
  wcenters(0, 0x1C, "Editing ZENDAR.CFG");
  wcenters(17, 0x1A, "[ENTER] Cycles Fields, [CTRL-ENTER] or [CTRL-J] Saves, [ESC] Aborts");
  showcur();
  setonkey(kit::kKeyF1, show_dir_listing, 0);
  winpbeg(0x13, 0x1B);
  for (int field = 0; field < kFieldCount; ++field) {
    winpdef(field + 1, 2, fields[field].data(), kFields[field].picture, kFields[field].conversion,
            2, 0, 0);
    winpfba(kHelps[field], clear_line);
  }
  const int result = winpread();
  wclose();
  setonkey(kit::kKeyF1, nullptr, 0);
  hidecur();
  if (result != kit::kEntryDone) {
    return;
  }
  take_fields(fields);
  save_config();
}

void help_1() {
  show_help(0);
}
void help_2() {
  show_help(1);
}
void help_3() {
  show_help(2);
}
void help_4() {
  show_help(3);
}
void help_5() {
  show_help(4);
}
void help_6() {
  show_help(5);
}
void help_7() {
  show_help(6);
}
void help_8() {
  show_help(7);
}
void help_9() {
  show_help(8);
}
void help_10() {
  show_help(9);
}
void help_11() {
  show_help(10);
}
void help_12() {
  show_help(11);
}
void help_13() {
  show_help(12);
}
void help_14() {
  show_help(13);
}

void clear_line() {
  wprints(kHelpRow, 0, 0x11, std::string(70, ' ').c_str());
}

} // namespace handlercfg
