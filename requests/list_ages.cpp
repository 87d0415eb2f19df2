#include "requests/list_ages.h"

#include "bbsdata/node_list.h"
#include "kit/window_kit.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/formatted_text.h"
#include "platform/shared_file_access.h"
#include "requests/requests.h"
#include "services/calendar.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/question_box.h"
#include "services/window_shadow.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace requests {

ReceivedListTable received_lists;

namespace {

// The box of the questions about every list at once: four rows, the wide prompt's columns.
constexpr services::DialogFrame kEveryListFrame{8, 5, 11, 75};
constexpr const char* kUnknownSystem = "Unknown System";
constexpr const char* kNodeListError = "Error 1301!\r\n";
constexpr int kPivotYear = 2000;
constexpr std::size_t kPageLength = 17;
// The table's name field holds 50 bytes with the NUL.
constexpr std::size_t kBbsNameLength = 49;
// A list stays without a question in request_all_lists only from this age on.
constexpr std::int32_t kFreshDays = 7;

// The nodes a bulk request never asks: node 4, node 32767 and this system.
bool never_asked(std::uint16_t node) {
  return node == 4 || node == 0x7FFF || node == orb.net_sysnum;
}

std::string list_path(std::uint16_t node) {
  return settings.alt_path + "L" + std::to_string(node) + ".FTS";
}

// The console acts on bell, backspace, line feed and carriage return; another node's
// texts (and names in the list directory) show them as blanks.
std::string console_safe(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == 7 || c == 8 || c == 10 || c == 13; }, ' ');
  return text;
}

// The name of each node from one pass over BBSDATA.NET, the first record of a node
// winning; nullopt when the file cannot be opened.
std::optional<std::unordered_map<std::uint16_t, std::string>> read_node_names() {
  read_bbs_list_index();
  auto reader = bbsdata::NodeListReader::open();
  if (!reader) {
    return std::nullopt;
  }
  std::unordered_map<std::uint16_t, std::string> names;
  bbsdata::NodeRecord record;
  while (reader->next(record)) {
    names.try_emplace(record.node, record.system_name.substr(0, kBbsNameLength));
  }
  return names;
}

// The node numbers of BBSDATA.NET in file order, read at once so that the file is not
// held open while the user answers questions; nullopt when it cannot be opened.
std::optional<std::vector<std::uint16_t>> read_node_numbers() {
  auto reader = bbsdata::NodeListReader::open();
  if (!reader) {
    return std::nullopt;
  }
  std::vector<std::uint16_t> nodes;
  bbsdata::NodeRecord record;
  while (reader->next(record)) {
    nodes.push_back(record.node);
  }
  return nodes;
}

// Selects the KESTREL network and counts its nodes, then reads them; "Error 1301!" on the
// console when BBSDATA.NET cannot be opened.
std::optional<std::vector<std::uint16_t>> network_nodes() {
  if (!bbsdata::select_kestrel_network()) {
    read_bbs_list_index();
  }
  auto nodes = read_node_numbers();
  if (!nodes) {
    cputs_error(kNodeListError);
  }
  return nodes;
}

// A DOS date (year - 1980 << 9 | month << 5 | day) as filedate gives it: "MM/DD/YY".
std::string dos_date_text(std::uint16_t date) {
  return formatted<160>("%02d/%02d/%02d", (date >> 5) & 0x0F, date & 0x1F,
                        (1980 + (date >> 9)) % 100);
}

std::int16_t table_age(std::int32_t age) {
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(
      age, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// A list of the list directory is an 8.3 DOS name: a base of at most 8 characters without
// a point. Anything else is no list the handler placed, and would not fit the table.
bool is_list_name(const platform::DosPathSplit& split) {
  return split.name.size() <= 8 && split.name.find('.') == std::string::npos;
}

void load_table() {
  received_lists = ReceivedListTable{};
  const std::string pattern = settings.alt_path + "L*.FTS";
  platform::FindSearch search;
  if (search.find_first(pattern, platform::kAttrNormal) != 0) {
    return;
  }
  const std::string today = sysdate(3);
  std::optional<std::unordered_map<std::uint16_t, std::string>> names;
  bool names_read = false;
  do {
    const platform::FoundFile& found = search.found();
    const platform::DosPathSplit split = platform::split_dos_path(found.name);
    if (!is_list_name(split)) {
      continue;
    }
    if (!names_read) {
      names = read_node_names();
      names_read = true;
      if (!names) {
        cputs_error(kNodeListError);
      }
    }
    FileListEntry entry;
    entry.file_name = split.name + split.extension;
    entry.node = list_node(split.name);
    entry.bbs_name = kUnknownSystem;
    if (names) {
      if (const auto named = names->find(entry.node); named != names->end()) {
        entry.bbs_name = named->second;
      }
    }
    entry.age = table_age(list_age(dos_date_text(found.date).c_str(), today.c_str()));
    received_lists.flist.push_back(std::move(entry));
  } while (search.find_next() == 0);
}

void print_in(int colour, const std::string& text) {
  textcolor(colour);
  cputs(text.c_str());
}

void print_entry(char letter, const FileListEntry& entry) {
  print_in(9, "[");
  print_in(12, std::string(1, letter));
  print_in(9, "]");
  print_in(11, formatted<160>(" %-12.12s", console_safe(entry.file_name).c_str()));
  print_in(10, formatted<160>(" %-40.40s", console_safe(entry.bbs_name).c_str()));
  print_in(9, "(");
  print_in(13, formatted<160>(" %3d days old", static_cast<int>(entry.age)));
  print_in(9, ")\r\n");
}

// The chooser's key: a character of `valid`, Enter as the blank. Esc, which the kit also
// gives at the end of input, leaves as X does, so that a run whose keys have run out never
// pages for ever.
int chooser_key(const std::string& valid) {
  for (;;) {
    const int key = getxch();
    if (key == kit::kKeyEsc) {
      return 'X';
    }
    if (key == kit::kKeyEnter) {
      return ' ';
    }
    const int ch = key & 0xFF;
    if (ch != 0 && valid.find(static_cast<char>(ch)) != std::string::npos) {
      return std::toupper(ch);
    }
  }
}

void run_chooser() {
  wopen(0, 0, 24, 79, kit::kBoxNone, 0, 0);
  const std::string title = "[ BBS File Listings Availible To Update On " + orb.bbs_name + " ]";
  const std::vector<FileListEntry>& flist = received_lists.flist;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(start + kPageLength, flist.size());
    const std::size_t n = end - start;
    wcclear(0);
    wcenters(0, 0x1F, title.c_str());
    wgotoxy(2, 0);
    std::string valid = " Xx";
    for (std::size_t i = 0; i < n; ++i) {
      const char letter = static_cast<char>('A' + i);
      print_entry(letter, flist[start + i]);
      valid += letter;
      valid += static_cast<char>(std::tolower(letter));
    }
    received_lists.max = static_cast<std::int16_t>(n) - 1;
    cputs("\r\n");
    prompt(1);
    const int key = chooser_key(valid);
    if (key == ' ') {
      start = end < flist.size() ? end : 0;
      continue;
    }
    if (key == 'X') {
      orb.destination_node = services::kNoNode;
    } else {
      const std::uint16_t node = flist[start + static_cast<std::size_t>(key - 'A')].node;
      orb.destination_node = node == 0 ? services::kNoNode : node;
    }
    break;
  }
  wclose();
}

// The box of the bulk requests, each request shown in it as it is sent.
void open_progress_box() {
  wopen(8, 18, 10, 62, kit::kBoxDouble, services::kNoticeBorderAttr, services::kNoticeTextAttr);
  DoShadow();
}

void show_progress(const std::string& text) {
  wcclear(services::kNoticeTextAttr);
  wcenters(0, services::kNoticeBorderAttr, text.c_str());
}

// Sends the file-list request to the node and shows it; false when the packet could not be
// written (the packet writer has reported it).
bool request_list(std::uint16_t node) {
  if (!send_file_list_request(node)) {
    return false;
  }
  show_progress(formatted<160>("File List Request Sent To @%u!", static_cast<unsigned>(node)));
  return true;
}

void close_progress_box(int sent) {
  show_progress(formatted<160>("File List Request Sent To %d Systems!", sent));
  services::confirmation_tune();
  waitkeyt(30);
  wclose();
}

void stamp_fresh(const std::string& path) {
  setfiledate(path.c_str(), orb.curr_date.c_str());
}

// A question box of rows 8-12 with two centred lines; the answer upper-cased.
int ask_about_list(const std::string& line, const char* question) {
  return std::toupper(services::ask_question(
      {services::kPromptFrame,
       {{0, services::kQuestionSubjectAttr, line}, {1, services::kQuestionAttr, question}},
       1,
       40,
       "YNyn",
       'N'}));
}

// Whether request_all_lists requests the node's list: always when the list is missing or
// older than a week, else when the user asks for it (the list is then stamped fresh).
bool wanted_list(std::uint16_t node, const std::string& today, bool& stamp) {
  stamp = false;
  const std::string path = list_path(node);
  if (exist(path.c_str()) == 0) {
    return true;
  }
  const std::string date = filedate(path.c_str());
  if (list_age(date.c_str(), today.c_str()) > kFreshDays) {
    return true;
  }
  const std::string line = formatted<160>("File List for @%u is Less Than 7 days old. (%s)",
                                          static_cast<unsigned>(node), date.c_str());
  stamp = ask_about_list(line, "Request This File Anyway? ") == 'Y';
  return stamp;
}

} // namespace

std::uint16_t list_node(const std::string& base_name) {
  unsigned long node = 0;
  for (std::size_t i = 1; i < base_name.size() && base_name[i] >= '0' && base_name[i] <= '9'; ++i) {
    node = node * 10 + static_cast<unsigned long>(base_name[i] - '0');
    if (node >= services::kNodeListSend) {
      return 0;
    }
  }
  return static_cast<std::uint16_t>(node);
}

std::int32_t list_age(const char* file_date, const char* today) {
  return gregtojday(mmddyyyytogreg(today, kPivotYear)) -
         gregtojday(mmddyyyytogreg(file_date, kPivotYear));
}

std::string get_name(std::uint16_t node) {
  read_bbs_list_index();
  auto reader = bbsdata::NodeListReader::open();
  if (!reader) {
    cputs_error(kNodeListError);
    return kUnknownSystem;
  }
  bbsdata::NodeRecord record;
  while (reader->next(record)) {
    if (record.node == node) {
      return record.system_name.substr(0, kBbsNameLength);
    }
  }
  return kUnknownSystem;
}

void choose_lists2(int load) {
  if (load == 1) {
    load_table();
  } else {
    run_chooser();
  }
}

void prompt(int which) {
  if (which != 1) {
    return;
  }
  print_in(9, "[");
  print_in(11, "Choose A List ");
  print_in(14, "[");
  print_in(12, formatted<160>("A-%c", 'A' + received_lists.max));
  print_in(14, "], [");
  print_in(12, "SPACE");
  print_in(14, "]");
  print_in(11, " for more, ");
  print_in(14, "[");
  print_in(12, "X");
  print_in(14, "]");
  print_in(11, " to quit.\r\n");
}

void update_all_lists() {
  services::open_prompt_box(kEveryListFrame);
  showcur();
  DoShadow();
  wcenters(0, services::kQuestionAttr, "How Old Should A File Be Before Updating? (0=Update All)");
  wgotoxy(1, 30);
  std::array<char, 6> answer{};
  const int entry = wgetns(answer.data(), 5);
  wclose();
  hidecur();
  if (entry == kit::kEntryEscaped) {
    return;
  }
  const long days = std::strtol(answer.data(), nullptr, 10);

  open_progress_box();
  int sent = 0;
  for (FileListEntry& list : received_lists.flist) {
    // A list without a node number names no node to ask.
    if (list.age < days || list.node == 0) {
      continue;
    }
    if (!request_list(list.node)) {
      break;
    }
    stamp_fresh(settings.alt_path + list.file_name);
    list.age = 0;
    ++sent;
  }
  close_progress_box(sent);
}

void update_one_list() {
  choose_lists2(0);
  if (orb.destination_node == services::kNoNode) {
    return;
  }
  const std::uint16_t node = orb.destination_node;
  const std::string path = list_path(node);
  if (exist(path.c_str()) == 0) {
    wperror(
        formatted<160>("File List for @%u Does Not Exist!", static_cast<unsigned>(node)).c_str());
    return;
  }
  const std::string date = filedate(path.c_str());
  const std::int32_t age = list_age(date.c_str(), sysdate(3).c_str());
  const std::string line =
      formatted<160>("File List for @%u is %ld days old. (%s)", static_cast<unsigned>(node),
                     static_cast<long>(age), date.c_str());
  if (ask_about_list(line, "Request This File? ") != 'Y') {
    return;
  }
  if (!send_file_list_request(node)) {
    return;
  }
  stamp_fresh(path);
  services::confirm_request(
      formatted<160>("File List Request Sent To @%u!", static_cast<unsigned>(node)), 20, 60);
}

void request_all_lists() {
  const auto nodes = network_nodes();
  if (!nodes) {
    return;
  }
  const int answer =
      services::ask_question({kEveryListFrame,
                              {{0, services::kQuestionAttr,
                                formatted<160>("Are You Sure?  This will request from %d nodes!",
                                               static_cast<int>(orb.num_sys_list))}},
                              1,
                              30,
                              "YyNn",
                              'N'});
  // Only a yes goes on: Esc must not start a request to every node.
  if (answer != 'Y' && answer != 'y') {
    return;
  }

  open_progress_box();
  const std::string today = sysdate(3);
  std::unordered_set<std::uint16_t> asked;
  int sent = 0;
  for (const std::uint16_t node : *nodes) {
    // A node listed twice is asked once.
    if (never_asked(node) || !asked.insert(node).second) {
      continue;
    }
    bool stamp = false;
    if (!wanted_list(node, today, stamp)) {
      continue;
    }
    if (!request_list(node)) {
      break;
    }
    if (stamp) {
      stamp_fresh(list_path(node));
    }
    ++sent;
  }
  close_progress_box(sent);
}

void request_missing() {
  const auto nodes = network_nodes();
  if (!nodes) {
    return;
  }
  std::unordered_set<std::uint16_t> present;
  for (const FileListEntry& list : received_lists.flist) {
    present.insert(list.node);
  }
  open_progress_box();
  int sent = 0;
  for (const std::uint16_t node : *nodes) {
    // insert also keeps a node listed twice from being asked twice.
    if (never_asked(node) || !present.insert(node).second) {
      continue;
    }
    if (!request_list(node)) {
      break;
    }
    ++sent;
  }
  close_progress_box(sent);
}

} // namespace requests
