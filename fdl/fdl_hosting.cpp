/*
 * Takes the sysop through hosting a new FDL and records the result. new_fdl first asks for number,
 * description, flags and directory, and a refusal at any of these ends it before this code has
 * written a file. Then the FDL.CFG line is written, and only if that succeeds do the subscriber
 * list F<fdl>.NET and the optional announcement to the FDL coordinator follow. Paths and node
 * numbers come from the shared orb.
 */
#include "fdl/fdl_hosting.h"

#include "bbsdata/bbs_config.h"
#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_line_file.h"
#include "fdl/fdl_screens.h"
#include "kit/window_kit.h"
#include "outbound/email_composer.h"
#include "outbound/packet_records.h"
#include "platform/formatted_text.h"
#include "platform/shared_handles.h"
#include "platform/temp_file.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

namespace fdl {

namespace {

// The longest description the announcement carries.
constexpr std::size_t kAnnouncedDescription = 50;
// The longest confirmation text.
constexpr std::size_t kConfirmationText = 78;
// The boxes of the list's two questions and of the announcement's.
constexpr services::DialogFrame kFlagsFrame{8, 22, 12, 58};
constexpr services::DialogFrame kAnnouncementFrame{8, 18, 12, 62};

// The name is joined straight to orb.netpath, which must therefore end in a separator. The number
// is not padded: 300 gives F300.NET, 7 gives F7.NET.
std::string subscriber_list_path(std::int16_t fdl) {
  return orb.netpath + formatted("F%d.NET", static_cast<int>(fdl));
}

bool is_yes(int answer) {
  return answer == 'Y' || answer == 'y';
}

bool is_quit(int answer) {
  return answer == 'Q' || answer == 'q';
}

// "Warning!  F<fdl>.NET Already Exists!  Continue?": false when the answer is N (or Enter).
bool continue_over_subscriber_list(std::int16_t fdl) {
  if (orb.quiet == 0) {
    ring_bell();
  }
  wopen(8, 15, 12, 65, kit::kBoxDouble, services::kNoticeBorderAttr, services::kNoticeTextAttr);
  DoShadow();
  showcur();
  wcenters(
      0, services::kNoticeBorderAttr,
      formatted("Warning!  F%d.NET Already Exists!  Continue?", static_cast<int>(fdl)).c_str());
  wgotoxy(1, 25);
  const int answer = wgetchf("YyNn", 'N');
  hidecur();
  wclose();
  return answer != 'N' && answer != 'n';
}

// A cancelled prompt and a blank entry both come back as nullopt, so the caller has a single case
// for quitting.
std::optional<std::string> ask_description() {
  std::optional<std::string> entry = services::ask_prompt(
      {services::kWidePromptFrame, " A Blank Entry Quits ", "Host A New FDL", 1, 2,
       "'FDL Description : '*************************************************"});
  if (entry && entry->empty()) {
    return std::nullopt;
  }
  return entry;
}

struct ListFlags {
  bool auto_requestable = false;
  bool postable = false;
};

// The two questions; nullopt when one is answered Q.
std::optional<ListFlags> ask_flags() {
  services::open_prompt_box(kFlagsFrame);
  DoShadow();
  showcur();
  ListFlags flags;
  // One box serves both questions. The pointer selects the text and receives the answer, so the
  // order of this list is the order of asking. A Q at the second question discards the first
  // answer too.
  for (bool* flag : {&flags.auto_requestable, &flags.postable}) {
    // Wipes the previous question, as the next is centred on the same row and may be shorter.
    wcclear(services::kPromptTextAttr);
    wcenters(0, 0x1E,
             flag == &flags.auto_requestable ? "Is This FDL Auto Requestable?"
                                             : "Is This FDL Postable?");
    wgotoxy(1, 15);
    const int answer = wgetchf("YyNnQq", 'N');
    if (is_quit(answer)) {
      hidecur();
      wclose();
      return std::nullopt;
    }
    *flag = is_yes(answer);
  }
  hidecur();
  wclose();
  return flags;
}

// Q is accepted here but counts as no: by now the FDL is already hosted, so there is nothing left
// to cancel.
bool offer_announcement() {
  services::open_prompt_box(kAnnouncementFrame);
  DoShadow();
  showcur();
  wcclear(services::kPromptTextAttr);
  wcenters(0, 0x1E, "Send FDL Add Info To FDL Coordinator?");
  wgotoxy(1, 15);
  const int answer = wgetchf("YyNnQq", 'N');
  hidecur();
  wclose();
  return is_yes(answer);
}

// Mode "w" empties a file that already exists, which is why new_fdl asks before it goes on with
// such a number. A failure is only shown; the hosting continues and the sysop creates the file by
// hand.
void create_subscriber_list(std::int16_t fdl) {
  // The close reports a failed flush of the new file: it is checked, not left to the guard.
  platform::OpenedStream list = platform::open_stream(subscriber_list_path(fdl).c_str(), "w");
  // release() hands the stream over to fsh_close, so the guard does not close it a second time.
  if (!list.ok() || fsh_close(list.stream.release()) != 0) {
    wperror(formatted("Error Creating F%d.NET!  Create Manually!", static_cast<int>(fdl)).c_str());
  }
}

} // namespace

// The result has four characters, with a dot for each flag not set: requestable only gives "R...",
// both give "RP..", neither gives "....". The last two places are always dots here.
std::string fdl_flag_field(bool auto_requestable, bool postable) {
  return std::string(auto_requestable ? "R" : ".") + (postable ? "P" : ".") + "..";
}

void new_fdl() {
  // F1 shows SUBS.FDL only while the number is being asked for. The earlier action is put back
  // before the entry is examined, so that quitting restores it too.
  const KitAction earlier = onkey_action(kit::kKeyF1);
  setonkey(kit::kKeyF1, view_fdl, 0);
  const std::optional<std::string> entry =
      ask_fdl_entry("Host A New FDL", " A Blank Entry Quits - F1 shows SUBS.FDL ",
                    "'FDL Type To Host : '!U!FFFFFFFFFFFF");
  setonkey(kit::kKeyF1, earlier, 0);
  if (!entry) {
    return;
  }
  const std::int16_t fdl = fdl_number_of(*entry);
  // A number found in the catalogue is taken, whoever hosts it. Such a hit also changes
  // fdl_state.fdl_name and orb.destination_node.
  if (get_fdl(fdl) != 0) {
    wperror("Error!  FDL Number is already in use!");
    return;
  }
  if (exist(subscriber_list_path(fdl).c_str()) != 0 && !continue_over_subscriber_list(fdl)) {
    return;
  }
  std::optional<std::string> description = ask_description();
  if (!description) {
    return;
  }
  const std::optional<ListFlags> flags = ask_flags();
  if (!flags) {
    return;
  }
  const std::string flag_field = fdl_flag_field(flags->auto_requestable, flags->postable);
  const std::optional<std::size_t> directory =
      ask_fdl_directory("Host FDL", formatted("%d %s %s", static_cast<int>(fdl), flag_field.c_str(),
                                              description->c_str()));
  if (!directory) {
    return;
  }
  const bbsdata::DirsRecord& dir = bbsdata::bbs_data.directories[*directory];
  // Without its FDL.CFG line the FDL is not hosted here: nothing more is made or announced.
  if (add_new_fdl_line(fdl, dir.dir_file.c_str(), dir.path.c_str()) != 0) {
    return;
  }
  create_subscriber_list(fdl);

  if (offer_announcement()) {
    // The description is passed by reference and may come back cut to 50 characters; the
    // confirmation below then shows the shortened one.
    if (send_new_fdl_info(fdl, *description, flags->auto_requestable, flags->postable) != 0) {
      wperror("Ok, but you *MUST* do it manually, or your FDL will NOT be added!");
    }
  } else {
    wperror("Ok, but you *MUST* do it manually, or your FDL will NOT be added!");
  }

  std::string text =
      formatted("You Are Now Hosting FDL %d (%s)!", static_cast<int>(fdl), description->c_str());
  // With a three-digit number the fixed text takes 31 characters, so a description of up to 47
  // fits; a longer one loses the end of the text, beginning with the closing ")!".
  if (text.size() > kConfirmationText) {
    text.resize(kConfirmationText);
  }
  confirm_fdl(text);
}

// Turns success into 0 and failure into 1, the reverse of the bool that put_fdl_line returns.
int add_new_fdl_line(std::int16_t fdl, const char* dirfile, const char* dirpath) {
  return put_fdl_line(FdlLineFile::hosted, fdl, dirfile, dirpath) ? 0 : 1;
}

// Returns 1 when the text could not be prepared, and then nothing is sent; 0 means that it was
// handed to email, not that it arrived.
int send_new_fdl_info(std::int16_t fdl, std::string& description, bool auto_requestable,
                      bool postable) {
  std::optional<platform::TempFile> temp = platform::make_temp_file(orb.netpath, "FDL");
  if (!temp) {
    return 1;
  }
  if (description.size() > kAnnouncedDescription) {
    description.resize(kAnnouncedDescription);
  }
  const std::string flag_field = fdl_flag_field(auto_requestable, postable);
  const unsigned node = orb.thisnode;
  // The heading and the row use the same column widths, so the two formats must be changed
  // together.
  const std::string lines[] = {
      "To:  FDL Coordinator!",
      "    I've got a new FDL to host.  Please Add the following to SUBS.FDL ASAP.",
      "",
      "",
      formatted(" %-4s    %-4s    %-4s    %-50s", "Type", "Host", "Flag", "Description"),
      std::string(62, '='),
      formatted(" %-4d    %-4u    %-4s    %-s", static_cast<int>(fdl), node, flag_field.c_str(),
                description.c_str()),
      "",
      "         Thanks!",
      formatted("          %s (1@%u)", bbsdata::sysop_name().c_str(), node),
      formatted("      (Written by %s v. %s)", services::kProgramName, services::kVersion),
  };
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  const bool written = write_temp_text(*temp, text);
  int result = 1;
  // email is given the DOS path, so a temporary file without one cannot be sent and counts as a
  // failure.
  if (written && !temp->dos_path.empty()) {
    email(orb.fdl_coord, temp->dos_path.c_str(),
          static_cast<std::uint16_t>(outbound::MainType::email_or_fdl), 0);
    result = 0;
  }
  // The file is removed whether it was sent or not, so email must be finished with it when it
  // returns. The error code keeps a failed removal from throwing and does not alter the result.
  std::error_code ignored;
  std::filesystem::remove(temp->host_path, ignored);
  return result;
}

} // namespace fdl
