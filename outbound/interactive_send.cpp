#include "outbound/interactive_send.h"

#include "bbsdata/node_lookup.h"
#include "kit/window_kit.h"
#include "outbound/sender_handoff.h"
#include "platform/dos_path.h"
#include "services/calendar.h"
#include "services/drive_table.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>

namespace outbound {

namespace {

constexpr services::DialogFrame kSendFormFrame{8, 3, 17, 76};
constexpr const char* kFormTitle = "Send File";
constexpr int kFormTitleAttr = 0x1E;
constexpr int kValueAttr = 0x13;
constexpr int kFieldAttr = 0x13;
constexpr int kCurrentFieldAttr = 0x1B;

// The help line lies in the last row inside the send form (and the FDL posting form).
constexpr int kHelpRow = 7;
constexpr int kHelpClearColumns = 73;

// The form's input buffers: each picture's positions plus the NUL.
constexpr std::size_t kBbsLength = 30;
constexpr std::size_t kFileLength = 48;
constexpr std::size_t kDescriptionLength = 47;
constexpr std::size_t kUserLength = 5;

// The user number typed into the form: its leading decimal digits (after blanks). Nothing
// that names a user (no digits, 0, or more than 16 bits hold) sends to the sysop, as an
// empty entry does, so a slip of the finger never addresses a user who cannot exist.
std::uint16_t user_number(const char* text) {
  while (*text == ' ') {
    ++text;
  }
  unsigned long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<unsigned long>(*text - '0');
    if (value > 0xFFFF) {
      return services::kSysop;
    }
  }
  return value == 0 ? services::kSysop : static_cast<std::uint16_t>(value);
}

// Reads one field of the form; the entry is trimmed of trailing blanks.
template <std::size_t N>
void read_field(int row, std::array<char, N>& buffer, const char* picture, int conversion, int mode,
                KitAction on_entry = nullptr, KitAction on_exit = nullptr) {
  winpbeg(kFieldAttr, kCurrentFieldAttr);
  winpdef(row, 2, buffer.data(), picture, conversion, mode, 0, 0);
  if (on_entry != nullptr || on_exit != nullptr) {
    winpfba(on_entry, on_exit);
  }
  winpread();
  strtrim(buffer.data());
}

void confirm_sent(const std::string& full_path) {
  const std::string plain_name = [&] {
    const platform::DosPathSplit split = platform::split_dos_path(full_path);
    return split.name + split.extension;
  }();
  std::array<char, 160> text{};
  if (orb.targuser == services::kSysop) {
    std::snprintf(text.data(), text.size(), "File %s Sent To @%u!", plain_name.c_str(),
                  static_cast<unsigned>(orb.targsys));
  } else {
    std::snprintf(text.data(), text.size(), "File %s Sent To User #%d@%u!", plain_name.c_str(),
                  static_cast<int>(orb.targuser), static_cast<unsigned>(orb.targsys));
  }
  std::array<char, 160> log_line{};
  std::snprintf(log_line.data(), log_line.size(), "\xFE SENT %s To @%-4u (%s)", full_path.c_str(),
                static_cast<unsigned>(orb.targsys), services::kProgramName);
  log_it(log_line.data());
  services::confirm_request(text.data(), 20, 60);
}

} // namespace

void open_send_form(const char* title) {
  services::open_prompt_box(kSendFormFrame);
  DoShadow();
  wcenters(0, kFormTitleAttr, title);
  orb.destination_system.clear();
  orb.description.clear();
  orb.destination_node = 0;
}

void show_screen(const char* file_text, const char* user_text) {
  wcclear(services::kPromptTextAttr);
  wcenters(0, kFormTitleAttr, kFormTitle);
  wprints(1, 2, kValueAttr, ("BBS To Send To  : " + orb.destination_system).c_str());
  if (orb.destination_node != 0 && orb.destination_node != services::kNoNode) {
    const std::string node_line =
        "                  @" + std::to_string(orb.destination_node) + "." + services::kNetworkName;
    wprints(2, 2, kValueAttr, node_line.c_str());
  }
  wprints(3, 2, kValueAttr, (std::string("File To Send    : ") + file_text).c_str());
  wprints(4, 2, kValueAttr, ("Description     : " + orb.description).c_str());
  wprints(5, 2, kValueAttr, (std::string("User To Send To : ") + user_text).c_str());
}

int change_drive() {
  wopen(5, 20, 10, 60, kit::kBoxDouble, 0x4F, 0x4F);
  DoShadow();
  wcenters(0, 0x4F, "Availible Drives");
  std::string letters;
  for (int i = 0; i < services::drive_table.numdrives; ++i) {
    letters +=
        static_cast<char>('A' + services::drive_table.drivelist[static_cast<std::size_t>(i)]);
    letters += ' ';
  }
  wcenters(1, 0x4E, letters.c_str());
  wprints(2, 12, 0x4E, "Choose One: ");
  wgotoxy(2, 24);
  const int key = std::toupper(wgetc() & 0xFF);
  install_24();
  int result = -1;
  if (key >= 'A' && key <= 'Z' && check_drive(key - 'A')) {
    result = key - 'A';
  } else if (key != ' ' && key != 0 && key != (kit::kKeyEsc & 0xFF)) {
    // Esc leaves the chooser as a blank does: it is the program's key for quitting.
    wperror("Invalid Drive!");
  }
  wclose();
  return result;
}

bool browse_for_file(int entry_drive, std::string& path) {
  for (;;) {
    platform::set_current_drive(entry_drive);
    const int drive = change_drive();
    if (drive < 0) {
      return false;
    }
    hidecur();
    std::array<char, 8> pattern{};
    std::snprintf(pattern.data(), pattern.size(), "%c:\\*.*", 'A' + drive);
    const char* chosen =
        wpickfile(10, 10, 20, 65, kit::kBoxSingle, 0x2B, 0x1F, 0x71, 1, pattern.data(), DoShadow);
    showcur();
    if (chosen != nullptr) {
      path = chosen;
      return true;
    }
  }
}

void hline() {
  wcenters(kHelpRow, 0x1A, "Enter FULL Path and Filename.  <?> To Browse");
}

void cline() {
  wprints(kHelpRow, 0, 0x11, std::string(kHelpClearColumns, ' ').c_str());
}

void send_file1() {
  open_send_form(kFormTitle);
  show_screen("", "");
  showcur();
  std::array<char, kBbsLength + 1> bbs{};
  std::array<char, kFileLength + 1> file{};
  std::array<char, kDescriptionLength + 1> description{};
  std::array<char, kUserLength + 1> user{};
  const int entry_drive = platform::current_drive();

  // Every way out before the hand-off: "Aborted", the form closed, the drive of entry
  // current again and the critical-error handler of the drive chooser removed.
  const auto abort_form = [&] {
    wperror("Aborted");
    hidecur();
    wclose();
    uninstall_24();
    platform::set_current_drive(entry_drive);
  };

  read_field(1, bbs, "'BBS To Send To  : '??????????????????????????????", 'U', 2);
  if (bbs[0] == '\0') {
    abort_form();
    return;
  }
  search_net_listing(1, bbs.data());
  // Node 0 is nobody's node: a lookup that leaves it has chosen nothing.
  if (orb.destination_node == services::kNoNode || orb.destination_node == 0) {
    abort_form();
    return;
  }

  show_screen("", "");
  read_field(3, file, "'File To Send    : '************************************************", 'U',
             0, hline, cline);
  if (file[0] == '\0') {
    abort_form();
    return;
  }
  std::string full_path = file.data();
  if (full_path.front() == '?' && !browse_for_file(entry_drive, full_path)) {
    abort_form();
    return;
  }
  show_screen(full_path.c_str(), "");

  read_field(4, description, "'Description     : '???????????????????????????????????????????????",
             0, 2);
  if (description[0] != '\0') {
    orb.description = description.data();
  } else {
    orb.description = "File from @" + std::to_string(orb.thisnode) + "." + services::kNetworkName;
  }

  show_screen(full_path.c_str(), "");
  read_field(5, user, "'User To Send To : '?????", 'U', 2);
  orb.targuser = user[0] == '\0' ? services::kSysop : user_number(user.data());

  show_screen(full_path.c_str(), user.data());
  hidecur();
  services::open_notice(26, 54, services::kNoticeBlinkAttr, "Sending File... ");
  orb.targsys = orb.destination_node;
  // The network log names the file as the sender is given it, found before the send
  // changes the current directory.
  const std::string sent_path = sender_file_path(full_path).value_or(full_path);
  const int result = send_file(full_path.c_str());
  wclose();
  if (result != 0) {
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "Error Sending File %s! [Error Code %d]",
                  full_path.c_str(), result);
    wperror(text.data());
  } else {
    confirm_sent(sent_path);
  }

  wclose();
  platform::set_current_drive(entry_drive);
  uninstall_24();
}

} // namespace outbound
