#include "requests/requests.h"

#include "bbsdata/node_lookup.h"
#include "kit/window_kit.h"
#include "outbound/packet_writer.h"
#include "platform/dos_path.h"
#include "platform/formatted_text.h"
#include "platform/shared_handles.h"
#include "platform/text_lines.h"
#include "requests/allow_lookup.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace requests {

namespace {

constexpr std::uint16_t kRequestCode = 40;

// A file-list line is read at most 78 characters at a time; a longer line is looked at
// piece by piece.
constexpr int kListReadSize = 79;
// Lines this short are headings or blank lines, never file entries.
constexpr std::size_t kShortestEntry = 6;
// The file name of a list entry lies in its first 13 columns, blank-padded.
constexpr std::size_t kNameColumns = 13;
// A DOS file name: base name and extension.
constexpr std::size_t kBaseNameLength = 8;
constexpr std::size_t kExtensionLength = 3;

// A text holding one node number, such as "File Request Sent To @%u!".
std::string node_text(const char* format, unsigned node) {
  return formatted<64>(format, node);
}

// "? REQ  <what>  From  @<node> by #1 (ORB)" in the network log.
void log_request(std::string_view what, unsigned node) {
  const std::string line = "? REQ  " + std::string(what) + node_text("  From  @%u by #1 ", node) +
                           "(" + services::kProgramName + ")";
  log_it(line.c_str());
}

void fill_request(std::string_view file_name, outbound::RequestKind kind,
                  std::uint16_t key_request) {
  file_header = outbound::RequestRecord{};
  file_header.file_name = file_name;
  file_header.kind = static_cast<std::uint16_t>(kind);
  fill_origin(file_header, orb.net_sysnum);
  file_header.request_code = kRequestCode;
  file_header.key_request = key_request;
}

// Appends file_header to destination_node; false when it was not written (reported here).
[[nodiscard]] bool send_request(char* title) {
  const bool written =
      send_other(services::kSysop, orb.destination_node,
                 static_cast<std::uint16_t>(outbound::MainType::file_service), 0, title,
                 static_cast<std::uint16_t>(outbound::HandlerCode::file_request)) == 0;
  if (!written) {
    outbound::report_packet_error();
  }
  return written;
}

void choose_destination() {
  if (orb.command_line == 0) {
    search_net_listing(0, "");
  }
}

// The file name prompt: three rows of the prompt's columns.
constexpr services::DialogFrame kFileNameFrame{8, 10, 10, 70};

// The box of the questions about a wanted file, with its shadow: rows 4-8, its border white
// and its text yellow on blue.
void open_file_question_box() {
  wopen(4, 5, 8, 75, kit::kBoxDouble, services::kPromptTextAttr, services::kPromptBorderAttr);
  DoShadow();
}

bool is_yes(int answer) {
  return answer == 'Y' || answer == 'y';
}

bool is_no(int answer) {
  return answer == 'N' || answer == 'n';
}

// A line of a received file list names the wanted file when its first 13 columns, without
// their blanks, are the name (case ignored). Headings (byte 0xFE first) and short lines never
// do.
bool list_line_names(std::string_view line, std::string_view wanted) {
  if (line.size() < kShortestEntry || static_cast<unsigned char>(line.front()) == 0xFE) {
    return false;
  }
  std::string name;
  for (char c : line.substr(0, kNameColumns)) {
    if (c != ' ') {
      name.push_back(c);
    }
  }
  return platform::equal_ignoring_case(name, wanted);
}

enum class ListAnswer { request, stop };
enum class ScanResult { accepted, not_found, quit };

// Offers each line of the open list that names the wanted file: Y accepts it, N goes on,
// Q (or Esc) ends the operation.
ScanResult scan_file_list(std::FILE* list, const std::string& wanted) {
  std::string piece;
  while (platform::read_text_piece(list, piece, kListReadSize - 1)) {
    std::string_view line(piece.c_str());
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    if (!list_line_names(line, wanted)) {
      continue;
    }
    open_file_question_box();
    wcenters(0, 0x1E, "Is this the file you want?");
    wprints(1, 1, 0x1A, std::string(line).c_str());
    wgotoxy(2, 34);
    const int answer = wgetchf("YyNnQq", 'N');
    wclose();
    if (is_yes(answer)) {
      return ScanResult::accepted;
    }
    if (!is_no(answer)) {
      return ScanResult::quit;
    }
  }
  return ScanResult::not_found;
}

// The check against the other node's list L<node>.FTS: request when the list cannot be
// opened, when a line was accepted, or when the user asks to request anyway.
ListAnswer check_file_list(const std::string& list_dir, const std::string& wanted) {
  const std::string path = list_dir + node_text("L%u.FTS", orb.destination_node);
  SharedStream list(fsh_open(path.c_str(), "r"));
  if (!list) {
    return ListAnswer::request;
  }
  services::open_notice(26, 54, services::kNoticeBorderAttr, "Checking File List...");
  const ScanResult scan = scan_file_list(list.get(), wanted);
  wclose();
  list.reset();
  if (scan != ScanResult::not_found) {
    return scan == ScanResult::accepted ? ListAnswer::request : ListAnswer::stop;
  }
  open_file_question_box();
  showcur();
  wcenters(0, 0x1E,
           formatted<96>("File '%s' Not Found in List!  Request Anyway? ", wanted.c_str()).c_str());
  wgotoxy(1, 35);
  const int answer = wgetchf("YyNnQq", 'N');
  hidecur();
  wclose();
  return is_yes(answer) ? ListAnswer::request : ListAnswer::stop;
}

// The file name question; empty when the user gave none (after "Aborted!" for a blank
// entry).
std::string ask_file_name() {
  services::open_prompt_box(kFileNameFrame);
  DoShadow();
  showcur();
  wgotoxy(0, 5);
  std::array<char, 13> entry{};
  const int result = winputsf(entry.data(), "'Filename To Request : '!U!FFFFFFFFFFFF");
  hidecur();
  strtrim(entry.data());
  if (result == kit::kEntryDone && entry[0] == '\0') {
    wperror("Aborted!");
  }
  wclose();
  return result == kit::kEntryDone ? entry.data() : "";
}

// ALLOW.DAT in the data directory (created empty when missing) holds the name: the user
// decides whether to request it anyway. N (or Esc) sets destination_node to 0xFFFF.
void check_allow_table(const std::string& wanted) {
  const std::string path = orb.data_path + "ALLOW.DAT";
  const std::int32_t position = [&] {
    const platform::OpenedFile table =
        platform::open_file(path.c_str(), kOpenReadWrite | kOpenCreate | kOpenBinary);
    return table.ok() ? db_index(table.get(), wanted) : -1;
  }();
  if (position <= 0) {
    return;
  }
  open_file_question_box();
  wcenters(0, 0x1E, "File Already Exists On This System!");
  wcenters(1, 0x1E, "Request Anyway?");
  wgotoxy(2, 34);
  if (!is_yes(wgetchf("YyNn", 'N'))) {
    orb.destination_node = services::kNoNode;
  }
  wclose();
}

// The request record holds a DOS name of at most 12 characters: up to 8, then a point and
// up to 3 more. A longer name would be cut in the packet and ask the other node for another
// file than the one logged, so it is refused before anything is sent: on the console or in
// an error box, and in ORB.LOG. False after that report.
bool name_fits_request(const std::string& wanted) {
  const std::size_t point = wanted.find('.');
  const std::string_view name(wanted);
  const std::string_view base = name.substr(0, point);
  const std::string_view extension =
      point == std::string_view::npos ? std::string_view() : name.substr(point + 1);
  if (!wanted.empty() && base.size() <= kBaseNameLength && extension.size() <= kExtensionLength &&
      extension.find('.') == std::string_view::npos) {
    return true;
  }
  const std::string text = "File Name '" + wanted + "' Does Not Fit 8.3!  Nothing Requested.";
  services::note_failure();
  if (orb.command_line != 0) {
    cputs_error(("!! Error!  " + text + "\r\n").c_str());
  } else {
    wperror(text.c_str());
  }
  write_log(("!! Error!  " + text + "\n").c_str());
  return false;
}

void request_node_item(std::string_view file_name, outbound::RequestKind kind,
                       std::uint16_t key_request, const char* screen_format,
                       std::string_view log_what) {
  choose_destination();
  if (orb.destination_node == services::kNoNode) {
    return;
  }
  fill_request(file_name, kind, key_request);
  std::array<char, 81> title{"FileList Request"};
  if (!send_request(title.data())) {
    return;
  }
  log_request(log_what, orb.destination_node);
  services::confirm_request(node_text(screen_format, orb.destination_node), 20, 60);
}

} // namespace

bool send_file_list_request(std::uint16_t node) {
  orb.destination_node = node;
  fill_request("L", outbound::RequestKind::file_list, 0);
  std::array<char, 81> title{"FileList Request"};
  if (!send_request(title.data())) {
    return false;
  }
  log_request("File List", node);
  return true;
}

void request_file_list() {
  request_node_item("L", outbound::RequestKind::file_list, 0, "File List Request Sent To @%u!",
                    "File List");
}

void request_pgp_key() {
  request_node_item("Public Key", outbound::RequestKind::file_or_key, 1,
                    "PGP Key Request Sent To @%u!", "Public Key");
}

void request_file() {
  const std::string list_dir = settings.alt_path;
  std::string wanted;
  if (orb.command_line == 0) {
    if (orb.disp_node != 0) {
      orb.destination_node = orb.disp_node;
    } else {
      search_net_listing(0, "");
    }
    if (orb.destination_node == services::kNoNode) {
      return;
    }
    wanted = ask_file_name();
    if (wanted.empty() || !name_fits_request(wanted) ||
        check_file_list(list_dir, wanted) == ListAnswer::stop) {
      return;
    }
  } else {
    if (orb.destination_node == services::kNoNode) {
      return;
    }
    wanted = orb.cmd_file;
    if (!name_fits_request(wanted)) {
      return;
    }
  }
  check_allow_table(wanted);
  if (orb.destination_node == services::kNoNode) {
    return;
  }
  fill_request(wanted, outbound::RequestKind::file_or_key, 0);
  std::array<char, 81> title{};
  if (!send_request(title.data())) {
    return;
  }
  log_request(wanted, orb.destination_node);
  const std::string screen_text = node_text("File Request Sent To @%u!", orb.destination_node);
  const int half = static_cast<int>(screen_text.size() / 2);
  services::confirm_request(screen_text, 39 - half, 42 + half);
}

} // namespace requests
