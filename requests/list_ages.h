// The file lists received from other nodes, L<node>.FTS in the list directory
// settings.alt_path, and their ages in days; the chooser of one list, and the file-list
// requests in bulk: for the lists older than a given age, for one chosen list, for every
// node of the network, or for the nodes whose list is missing.
//
// Every request is the file-list request of requests.h (send_file_list_request). A packet
// that could not be written is reported by the packet writer and ends a bulk run; it is
// neither confirmed nor logged, nor does it stamp the list, and the final count is the
// number of requests really written. A requested list is stamped with the program's start
// time orb.curr_date, so that at the next run its age counts from then.
//
// The bulk requests never ask node 4, node 32767 or this system's own node.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace requests {

// One received list as the table keeps it.
struct FileListEntry {
  std::string file_name;  // "L12.FTS" as the list directory holds it, at most 12 characters
  std::string bbs_name;   // the node's name from BBSDATA.NET, or "Unknown System"; <= 49
  std::uint16_t node = 0; // from the file name; 0 when it holds no node number
  std::int16_t age = 0;   // days between the file's date and the day the table was loaded
};

struct ReceivedListTable {
  std::vector<FileListEntry> flist; // in the order the directory search gave them
  std::int16_t max = 0;             // the last letter ('A' + max) of the chooser's page
};

// Loaded once at start-up, alive for the whole run.
extern ReceivedListTable received_lists;

// load 1: fills the table from the list directory ("L*.FTS", ordinary files with DOS
// names), naming each node from one pass over BBSDATA.NET.
// load 0: the chooser, 17 lists to a page: a letter leaves that list's node in
// orb.destination_node (0xFFFF for a list without node number); SPACE or Enter pages; X,
// Esc or the end of input leave with 0xFFFF.
void choose_lists2(int load);

// which 1: prints the chooser's key legend at the cursor. Other values print nothing.
void prompt(int which);

// The BBS name of the node: its first record in BBSDATA.NET, else "Unknown System"
// ("Error 1301!" on the console when BBSDATA.NET cannot be opened).
[[nodiscard]] std::string get_name(std::uint16_t node);

// The node number of a list's base name: the decimal digits after its first character
// ("L1234" gives 1234); 0 without digits, and 0 for a number a node cannot have (from
// 0xFFFD on, the program's own markers, or more than 16 bits).
[[nodiscard]] std::uint16_t list_node(const std::string& base_name);

// A list's age in days: today's date minus the file's, both "month/day/two-digit year"
// texts (filedate and sysdate(3)) placed with the pivot 2000.
[[nodiscard]] std::int32_t list_age(const char* file_date, const char* today);

// Menu handlers.
void update_all_lists();
void update_one_list();
void request_all_lists();
void request_missing();

} // namespace requests

// The program's operations and shared state, at global scope where the layers above call them.
using requests::choose_lists2;
using requests::get_name;
using requests::prompt;
using requests::request_all_lists;
using requests::request_missing;
using requests::update_all_lists;
using requests::update_one_list;
