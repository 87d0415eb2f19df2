// Every leaf of the main menu tree reached in a real terminal by its hot letters, as a
// person would: it does its work (or gives its documented refusal), and the menu comes back
// with the bar on the leaf's item. Then the moves of the menus themselves.
#include "e2e/terminal_test.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// One exchange with the program: wait until the pane shows `wait` and no longer shows
// `wait_gone`, then type `text` literally and press `keys`. With `screen_stays` the keys
// must change nothing on the pane; with `pick` the bar of a file picker is moved onto that
// name and the name chosen.
struct Step {
  // Comes first in each step. The keys that follow are meant for the window this text belongs to
  // and would reach the wrong one if sent too early.
  std::string wait;
  // Needed where the awaited text can already stand on the pane under another window: the FDL
  // prompt counts as back only when the listing opened over it has gone.
  std::string wait_gone = {};
  std::string text = {};
  // Sent after the text, so a final Enter confirms what was typed. These are tmux key names, such
  // as NPage for PgDn or C-j for Ctrl-J.
  std::vector<std::string> keys = {};
  bool screen_stays = false;
  std::string pick = {}; // in a file picker: Right until the bar is on this name, then Enter
};

// One row of the table below and one run of MenuLeafTest: how to reach a menu item, what to do
// there, and what must be true on the screen and on disk afterwards.
struct Leaf {
  // Becomes part of the test's name, so it must be unique and made of letters and digits without
  // spaces.
  const char* name;
  // Its length is used as well, since the test sends one Escape for each menu below the main one,
  // and its first letter tells which main item must then carry the bar.
  std::vector<std::string> path; // hot letters from the main menu to the leaf's own
  // Includes the padding spaces with which the menu draws the item, so it must be copied exactly.
  const char* item;              // the leaf's item text, which carries the bar afterwards
  std::vector<Step> steps;
  // Must have left the pane before the bar is looked for, because a window still open could hide
  // the menu or take its keys.
  const char* gone;                          // a text of the leaf's last window
  // Called before the BBS is written to disk, so it can add files, remove lists or make the sender
  // fail.
  void (*plan)(fixture::BbsPlan&);           // changes of the standard BBS, or null
  // Called while orb is still running, right after the menu has come back, so it sees what the
  // leaf itself wrote and nothing from the end of the program.
  void (*check)(const fixture::FixtureBbs&); // what the leaf left behind, or null
};

// Test names and failure messages show a leaf by its name.
void PrintTo(const Leaf& leaf, std::ostream* out) {
  *out << leaf.name;
}

std::string kestrel_log(const fixture::FixtureBbs& bbs) {
  return fixture::text_if_there(bbs.net_file("KESTREL.LOG"));
}

// The one packet in P-ORB-1.NET: to the node, for the handler and main type; check_request
// is given the request it carries.
template <typename CheckRequest>
void expect_one_request_packet(const fixture::FixtureBbs& bbs, std::uint16_t node, int handler,
                               int main_type, CheckRequest check_request) {
  // Fatal assertions can only be used in a function that returns nothing, so the request is handed
  // to a callback instead of being returned. A failure here ends this helper but not the test that
  // called it.
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets.has_value()) << "a packet was cut short";
  // Exactly one, so that a request sent twice fails as well. It also guards the access to the
  // first packet below.
  ASSERT_EQ(packets->size(), 1u);
  const fixture::Packet& packet = packets->front();
  EXPECT_EQ(packet.header.to_node, node);
  EXPECT_EQ(packet.header.handler, handler);
  EXPECT_EQ(packet.header.main_type, main_type);
  const auto request = packet.request();
  ASSERT_TRUE(request.has_value());
  check_request(*request);
}

// The one request packet in P-ORB-1.NET: to the node, handler 602, for the name.
void expect_one_request(const fixture::FixtureBbs& bbs, std::uint16_t node, const char* name) {
  // File lists, PGP keys and single files all use this handler and main type. They differ only in
  // the name: L for the file list, Public Key for a key, otherwise the file's own name.
  expect_one_request_packet(bbs, node, 602, 15, [name](const outbound::RequestRecord& request) {
    EXPECT_EQ(request.file_name, name);
  });
}

// The lines of a text file of the network directory.
std::vector<std::string> net_lines(const fixture::FixtureBbs& bbs, const char* name) {
  return fixture::lines_if_there(bbs.net_file(name));
}

bool holds_line(const std::vector<std::string>& lines, const std::string& line) {
  // Compares whole lines, so a longer line that merely contains the wanted one does not count.
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The one FDL request packet: to the host, handler 600, for the FDL, ADD or DROP.
void expect_one_fdl_request(const fixture::FixtureBbs& bbs, std::uint16_t host, int fdl, bool add) {
  // Adding and dropping an FDL use the same handler and main type and differ only in the flag, 1
  // for ADD and 0 for DROP. The description carries the sysop's name.
  expect_one_request_packet(bbs, host, 600, 2, [fdl, add](const outbound::RequestRecord& request) {
    EXPECT_EQ(request.fdl, fdl);
    EXPECT_EQ(request.fdl_add, add ? 1 : 0);
    EXPECT_EQ(request.description, "Test Sysop");
  });
}

// The destinations and the file of each job the sender was given, in order.
std::vector<std::pair<std::vector<std::uint16_t>, std::string>>
sender_jobs(const fixture::FixtureBbs& bbs) {
  std::vector<std::pair<std::vector<std::uint16_t>, std::string>> jobs;
  for (const fixture::HeraldJob& herald : bbs.herald_jobs()) {
    const auto job = herald.job();
    // A job that cannot be decoded is left out, and the comparison with the expected list then
    // fails because an entry is missing.
    if (job) {
      jobs.emplace_back(job->nodes, job->record.file_name);
    }
  }
  return jobs;
}

// A date mark FDL<fdl>.MRK written in this run: a time of the last few minutes.
void expect_fresh_mark(const fixture::FixtureBbs& bbs, const char* name) {
  const fs::path mark = bbs.net_file(name);
  ASSERT_TRUE(fs::exists(mark));
  // The mark is a text holding a decimal time in seconds. Text that is no number reads as 0, which
  // lies far outside the range allowed below.
  const long long written = std::atoll(fixture::read_text(mark).c_str());
  // The 300 seconds on either side leave room for a slow run and still reject an old mark, such as
  // the value 1 that some leaves start with.
  EXPECT_NEAR(static_cast<double>(written), static_cast<double>(std::time(nullptr)), 300.0);
}

// The nodes the request packets of P-ORB-1.NET go to, in order; each a file list request.
std::vector<std::uint16_t> list_request_nodes(const fixture::FixtureBbs& bbs) {
  std::vector<std::uint16_t> nodes;
  const auto packets = bbs.packets();
  // Not fatal, because a function that returns a value cannot use a fatal assertion. The loop
  // below then runs over an empty list instead of an optional without a value.
  EXPECT_TRUE(packets.has_value()) << "a packet was cut short";
  for (const fixture::Packet& packet : packets.value_or(std::vector<fixture::Packet>{})) {
    const auto request = packet.request();
    // The request is looked into only after it is known to be there. A packet of the wrong kind is
    // reported here but its node is still listed, so the caller's comparison shows where it went.
    EXPECT_TRUE(request.has_value() && request->file_name == "L" && packet.header.handler == 602);
    nodes.push_back(packet.header.to_node);
  }
  return nodes;
}

// A received list stamped in this run (its age counts from now at the next run).
void expect_stamped_now(const fixture::FixtureBbs& bbs, const char* list) {
  const auto written = fs::last_write_time(bbs.alt_dir() / list);
  const auto age = fs::file_time_type::clock::now() - written;
  // The cast drops the fraction, so 9 minutes 59 seconds counts as 9 and passes. The list from
  // node 12 starts out ten days old, so one that was not stamped fails clearly.
  EXPECT_LT(std::chrono::duration_cast<std::chrono::minutes>(age).count(), 10) << list;
}

// The own file list L1234.FTS as the BBS's directories give it: the directories of a
// class, and the entries whose files are on disk or whose directory lists every entry.
std::string built_list_text(const fixture::BbsPlan& plan) {
  // Works on a copy, because the files removed below must stay in the caller's plan.
  std::vector<fixture::DirectoryPlan> listed = plan.directories;
  for (fixture::DirectoryPlan& dir : listed) {
    // A directory without this flag shows only files that are on disk, so its other entries are
    // dropped. With the flag every entry stays, whether its file is there or not.
    if ((dir.flags & bbsdata::DirsRecord::kListUnchecked) == 0) {
      std::erase_if(dir.files, [](const fixture::FilePlan& file) { return !file.on_disk; });
    }
  }
  std::string text;
  for (const std::string& line : fixture::file_list_lines(listed)) {
    // The list is compared byte for byte, so the line ends must be the CR LF of the file and not a
    // bare LF.
    text += line + "\r\n";
  }
  return text;
}

// Both written to the BBS and compared afterwards, so that a list sent as it is can be told from a
// rebuilt one. No entry here comes from the directories of the plan.
const std::vector<std::string> kOldListLines = {"KESTREL", "\xFE Old Files",
                                                "OLD     .ZIP    100 An old file"};

// An own file list from an earlier build.
void old_own_list(fixture::BbsPlan& plan) {
  // The name carries the node number of the BBS itself, 1234, which is what makes orb treat it as
  // its own list and offer a rebuild.
  plan.network_texts.push_back({"L1234.FTS", kOldListLines});
}

std::string own_list_text(const fixture::FixtureBbs& bbs) {
  return fixture::text_if_there(bbs.net_file("L1234.FTS"));
}

// The one job of the sender: the own list to the user of node 12.
void expect_list_sent(const fixture::FixtureBbs& bbs, std::uint16_t user) {
  // Handler 601 carries a list that is sent, while 602 asks for one. The destination node stands
  // in both the header and the record, and both must agree.
  const auto job = e2e::the_one_job(bbs, "C:\\BBS\\KESTREL\\L1234.FTS");
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->header.to_node, 12);
  EXPECT_EQ(job->header.handler, 601);
  EXPECT_EQ(job->record.file_name, "L1234.FTS");
  EXPECT_EQ(job->record.description, "File List from @1234.KESTREL");
  EXPECT_EQ(job->record.to_node, 12);
  EXPECT_EQ(job->record.to_user, user);
}

// DIRLIST.FTS of the standard BBS: two regular directories, one sysop directory.
constexpr const char* kStandardDirlist = "!REGULAR\r\nGENERAL\r\nKESTFILE\r\n!SYSOP\r\nUBSYSOP\r\n";

void news_of_three_pages(fixture::BbsPlan& plan) {
  for (fixture::TextFilePlan& text : plan.network_texts) {
    if (text.name == "KESTREL.NWS") {
      // Only the lines are replaced. The name stays, so the menu item opens the same file.
      text.lines.clear();
      for (int line = 1; line <= 45; ++line) {
        text.lines.push_back(fixture::printf_text("News line %02d", line));
      }
    }
  }
}

// A new row is a new test without further code. The fields follow the order of Leaf, with null for
// a plan or check that is not needed. A last step without keys awaits a box that closes by itself,
// whose going is then checked through the text in gone.
const Leaf kLeaves[] = {
    {"About",
     {"a"},
     "     About  ORB     ",
     {{.wait = "Version: 1.28-2"}, {.wait = "Press a key to continue!", .keys = {"x"}}},
     "Press a key to continue!",
     nullptr,
     nullptr},
    {"RequestFileListFromTheListsMenu",
     {"r", "l", "f"},
     " Request File List ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "river", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "File List Request Sent To @12!"}},
     "File List Request Sent To @12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       expect_one_request(bbs, 12, "L");
       // The log names the node and the user who asked, and ends with the program's name in
       // brackets.
       EXPECT_NE(kestrel_log(bbs).find("? REQ  File List  From  @12 by #1 (ORB)"),
                 std::string::npos);
     }},
    {"RequestPgpKeyWithTheNodeListingOnF1",
     {"r", "p"},
     "  Request PGP Key  ",
     {{.wait = "A Blank Entry Quits - F1 Lists all nodes", .keys = {"F1"}},
      {.wait = "Network Listing for KESTREL"},
      {.wait = "Press a key to return to main menu!", .keys = {"x"}},
      {.wait = "Enter BBS Name, Partial Name, or Node #", .text = "@12", .keys = {"Enter"}},
      {.wait = "Riverside BBS", .keys = {"n"}},
      {.wait = "The Night Owl", .keys = {"y"}},
      {.wait = "PGP Key Request Sent To @120!"}},
     "PGP Key Request Sent To @120!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The first candidate for @12 was declined and the second taken, so the packet and the log
       // must both name 120 and not the number that was typed.
       expect_one_request(bbs, 120, "Public Key");
       EXPECT_NE(kestrel_log(bbs).find("? REQ  Public Key  From  @120 by #1 (ORB)"),
                 std::string::npos);
     }},
    {"RequestFileCheckedAgainstTheListAndAllowDat",
     {"r", "f"},
     "   Request  File   ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "riverside", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "Filename To Request :", .text = "foo.zip", .keys = {"Enter"}},
      {.wait = "Is this the file you want?", .keys = {"y"}},
      {.wait = "File Already Exists On This System!", .keys = {"y"}},
      {.wait = "File Request Sent To @12!"}},
     "File Request Sent To @12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The name was typed in small letters and must be requested in capitals.
       expect_one_request(bbs, 12, "FOO.ZIP");
       EXPECT_NE(kestrel_log(bbs).find("? REQ  FOO.ZIP  From  @12 by #1 (ORB)"), std::string::npos);
     }},
    {"UpdateAllListsOlderThanFiveDays",
     {"r", "l", "u"},
     " Update  All Lists ",
     {{.wait = "How Old Should A File Be Before Updating? (0=Update All)",
       .text = "5",
       .keys = {"Enter"}},
      {.wait = "File List Request Sent To 1 Systems!"}},
     "File List Request Sent To 1 Systems!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The list from node 1 is three days old, within the limit of five, and the one from node
       // 12 is ten days old. Only the second is asked for.
       EXPECT_EQ(list_request_nodes(bbs), std::vector<std::uint16_t>{12});
       // The request gives the old list a new time, so that the next update does not ask for it
       // again while the answer is on its way.
       expect_stamped_now(bbs, "L12.FTS");
     }},
    {"UpdateOneListChosenFromTheTable",
     {"r", "l", "o"},
     "  Update One List  ",
     {{.wait = "BBS File Listings Availible To Update On Kestrel Test BBS"},
      {.wait = "Riverside BBS", .keys = {"a"}},
      {.wait = "File List for @12 is 10 days old.", .keys = {"y"}},
      {.wait = "File List Request Sent To @12!"}},
     "File List Request Sent To @12!",
     [](fixture::BbsPlan& plan) { plan.received_lists.erase(plan.received_lists.begin()); },
     [](const fixture::FixtureBbs& bbs) {
       // The plan removed the first received list, so the one from node 12 moves up to the first
       // row and is chosen with a.
       EXPECT_EQ(list_request_nodes(bbs), std::vector<std::uint16_t>{12});
       expect_stamped_now(bbs, "L12.FTS");
     }},
    {"RequestAllListsAskingOnlyForTheRecentOne",
     {"r", "l", "a"},
     " Request All Lists ",
     {{.wait = "Are You Sure?  This will request from 7 nodes!", .keys = {"y"}},
      {.wait = "File List for @1 is Less Than 7 days old.", .keys = {"n"}},
      {.wait = "File List Request Sent To 5 Systems!"}},
     "File List Request Sent To 5 Systems!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // Node 1's list is three days old and was declined; this system is never asked. The
       // box counts the requests sent.
       EXPECT_EQ(list_request_nodes(bbs), (std::vector<std::uint16_t>{12, 120, 312, 1200, 2001}));
     }},
    {"RequestMissingLists",
     {"r", "l", "m"},
     "  Request Missing  ",
     {{.wait = "File List Request Sent To 4 Systems!"}},
     "File List Request Sent To 4 Systems!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // Of the seven nodes, 1 and 12 have lists here already and 1234 is this BBS itself, which
       // leaves four.
       EXPECT_EQ(list_request_nodes(bbs), (std::vector<std::uint16_t>{120, 312, 1200, 2001}));
     }},
    {"SendFileTypedToAUserOfANode",
     {"s", "s"},
     "    Send  File    ",
     {{.wait = "BBS To Send To  :", .text = "riverside", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "Enter FULL Path and Filename.  <?> To Browse",
       .text = "c:\\bbs\\files\\general\\foo.zip",
       .keys = {"Enter"}},
      {.wait = "Description     :", .text = "Foo for Riverside", .keys = {"Enter"}},
      {.wait = "User To Send To :", .text = "7", .keys = {"Enter"}},
      {.wait = "File FOO.ZIP Sent To User #7@12!"}},
     "File FOO.ZIP Sent To User #7@12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       const auto job = e2e::the_one_job(bbs, "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP");
       ASSERT_TRUE(job.has_value());
       EXPECT_EQ(job->header.to_node, 12);
       // The user typed in the last field goes into the record. The header addresses only the
       // node, and the log line names only the node as well.
       EXPECT_EQ(job->record.to_user, 7);
       EXPECT_EQ(job->record.description, "Foo for Riverside");
       // The path was typed in small letters but is logged, and given to the sender, in capitals.
       EXPECT_NE(kestrel_log(bbs).find("SENT C:\\BBS\\FILES\\GENERAL\\FOO.ZIP To @12   (ORB)"),
                 std::string::npos);
     }},
    {"SendFileTypedRelativeWithSlashesGoesAsItsWholeDosPath",
     {"s", "s"},
     "    Send  File    ",
     {{.wait = "BBS To Send To  :", .text = "riverside", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "Enter FULL Path and Filename.  <?> To Browse",
       .text = "files/general/foo.zip",
       .keys = {"Enter"}},
      {.wait = "Description     :", .keys = {"Enter"}},
      {.wait = "User To Send To :", .keys = {"Enter"}},
      {.wait = "File FOO.ZIP Sent To @12!"}},
     "File FOO.ZIP Sent To @12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // Typed in C:\BBS\, given to the sender, which runs in C:\BBS\KESTREL\.
       const auto job = e2e::the_one_job(bbs, "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP");
       ASSERT_TRUE(job.has_value());
       // The record carries the bare name, because the path means nothing on the receiving system.
       EXPECT_EQ(job->record.file_name, "FOO.ZIP");
       EXPECT_NE(kestrel_log(bbs).find("SENT C:\\BBS\\FILES\\GENERAL\\FOO.ZIP To @12   (ORB)"),
                 std::string::npos)
           << kestrel_log(bbs);
     }},
    {"SendFileWithoutABbsIsAborted",
     {"s", "s"},
     "    Send  File    ",
     {{.wait = "BBS To Send To  :", .keys = {"Enter"}}, {.wait = "Aborted", .keys = {"x"}}},
     "BBS To Send To  :",
     nullptr,
     [](const fixture::FixtureBbs& bbs) { EXPECT_TRUE(bbs.herald_jobs().empty()); }},
    {"SendFileListBuildsTheMissingListForAUser",
     {"s", "l"},
     "  Send File List  ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "riverside", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "User to Send File To ([ENTER] For User #1)", .text = "5", .keys = {"Enter"}},
      {.wait = "New list (L1234.FTS) left in C:\\BBS\\KESTREL\\", .keys = {"x"}},
      {.wait = "File List Sent To User #5@12!"}},
     "File List Sent To User #5@12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // No list existed before, so it had to be built before it could be sent. The expected text
       // is worked out from the plan, not read from anything orb wrote.
       EXPECT_EQ(own_list_text(bbs), built_list_text(bbs.plan()));
       expect_list_sent(bbs, 5);
       // A user other than the sysop is put before the node, 5@12. Without one the line reads @12
       // alone.
       EXPECT_NE(kestrel_log(bbs).find("? SENT File List  To 5@12 (ORB)"), std::string::npos);
     }},
    {"SendFileListSendsTheOldListAsIsToTheSysop",
     {"s", "l"},
     "  Send File List  ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "12", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "User to Send File To ([ENTER] For User #1)", .keys = {"Enter"}},
      {.wait = "File List Already Exists!"},
      {.wait = "C:\\BBS\\KESTREL\\L1234.FTS"},
      {.wait = "'R'ebuild or 'S'end as-is?", .keys = {"Enter"}},
      {.wait = "File List Sent To @12!"}},
     "File List Sent To @12!",
     old_own_list,
     [](const fixture::FixtureBbs& bbs) {
       // Sending as it is must leave the old file untouched, and Enter is the same as choosing S.
       EXPECT_EQ(fixture::read_lines(bbs.net_file("L1234.FTS")), kOldListLines);
       // Enter at the user question means user 1, the sysop, and the number does go into the job
       // although the box and the log leave it out.
       expect_list_sent(bbs, 1);
       EXPECT_NE(kestrel_log(bbs).find("? SENT File List  To @12 (ORB)"), std::string::npos);
     }},
    {"SendFileListRebuildsAndReportsAFailedSender",
     {"s", "l"},
     "  Send File List  ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "riverside", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "User to Send File To ([ENTER] For User #1)", .keys = {"Enter"}},
      {.wait = "'R'ebuild or 'S'end as-is?", .keys = {"r"}},
      {.wait = "New list (L1234.FTS) left in C:\\BBS\\KESTREL\\", .keys = {"x"}},
      {.wait = "Error Sending File!  Not Sent!", .keys = {"x"}}},
     "Error Sending File!  Not Sent!",
     [](fixture::BbsPlan& plan) {
       // The old list is needed for the question about rebuilding to come up at all.
       old_own_list(plan);
       // The sender still records its job and then returns this code, so the check can tell a
       // failed send from one that was never tried.
       plan.herald_exit_code = 3;
     },
     [](const fixture::FixtureBbs& bbs) {
       // The rebuilt list stays in place although sending it failed.
       EXPECT_EQ(own_list_text(bbs), built_list_text(bbs.plan()));
       expect_list_sent(bbs, 1);
       // The send is logged whatever the sender's outcome.
       EXPECT_NE(kestrel_log(bbs).find("? SENT File List  To @12 (ORB)"), std::string::npos);
     }},
    {"SendFileListLeftAtTheUserQuestionSendsNothing",
     {"s", "l"},
     "  Send File List  ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "riverside", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "User to Send File To ([ENTER] For User #1)", .keys = {"Escape"}}},
     "User to Send File To",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // Leaving at the user question must have no effect at all: no job, no list built in advance
       // and no line in the log.
       EXPECT_TRUE(bbs.herald_jobs().empty());
       EXPECT_FALSE(fs::exists(bbs.net_file("L1234.FTS")));
       EXPECT_EQ(kestrel_log(bbs).find("SENT File List"), std::string::npos);
     }},
    {"ViewFileListAndRequestFromItOnF1",
     {"r", "v"},
     "  View  File List  ",
     {{.wait = "L12.FTS", .keys = {"Right", "Right", "Enter"}},
      {.wait = "Press 'F1' At Any Time To Request A File!", .keys = {"x"}},
      {.wait = "UNZIP   .EXE  31000 Unpacker", .keys = {"F1"}},
      {.wait = "Filename To Request :", .text = "unzip.exe", .keys = {"Enter"}},
      {.wait = "Is this the file you want?", .keys = {"y"}},
      {.wait = "File Request Sent To @12!"},
      {.wait = "Page 1 of 1", .wait_gone = "File Request Sent To @12!", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     [](const fixture::FixtureBbs& bbs) { expect_one_request(bbs, 12, "UNZIP.EXE"); }},
    {"ViewFileListWithoutLists",
     {"r", "v"},
     "  View  File List  ",
     {{.wait = "No File Lists Availible!", .keys = {"x"}}},
     "No File Lists Availible!",
     [](fixture::BbsPlan& plan) { plan.received_lists.clear(); },
     nullptr},
    {"AddFdlWithSubsFdlAndTheDirectoriesOnF1",
     {"f", "a"},
     "     Add  FDL     ",
     {{.wait = " A Blank Entry Quits - F1 shows SUBS.FDL ", .keys = {"F1"}},
      {.wait = "200  DOS Utilities  @12", .keys = {"Escape"}},
      {.wait = "FDL Type To Add :",
       .wait_gone = "200  DOS Utilities  @12",
       .text = "200",
       .keys = {"Enter"}},
      {.wait = "200 12 DOS Utilities"},
      {.wait = " F1 shows Directory List ", .keys = {"F1"}},
      {.wait = "Directory Listing for Kestrel Test BBS"},
      {.wait = "Press a key to return to main menu!", .keys = {"x"}},
      {.wait = "Directory # for FDL :",
       .wait_gone = "Directory Listing for",
       .text = "1",
       .keys = {"Enter"}},
      {.wait = "FDL ADD Request (FDL 200) Sent To @12!"}},
     "FDL ADD Request (FDL 200) Sent To @12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The request goes to node 12, which SUBS.FDL names as the host of FDL 200, and not to a
       // node the user typed.
       expect_one_fdl_request(bbs, 12, 200, true);
       // Directory number 1, counted from 0, is GENERAL. The line ties the FDL to that directory
       // and its path.
       EXPECT_TRUE(
           holds_line(net_lines(bbs, "ZENDAR.CFG"), "FDL 200 GENERAL C:\\BBS\\FILES\\GENERAL\\"));
       EXPECT_NE(kestrel_log(bbs).find("SENT To @12, FDL 200, Action ADD  (ORB)"),
                 std::string::npos);
     }},
    {"DropFdlWithTheSubscriptionsOnF1",
     {"f", "d"},
     "     Drop FDL     ",
     {{.wait = " A Blank Entry Quits - F1 Shows Subscribed FDLs ", .keys = {"F1"}},
      {.wait = "FDL's Subscribed to by Kestrel Test BBS (1234.KESTREL)"},
      {.wait = "100 1 KESTREL News and Notices", .keys = {"Escape"}},
      {.wait = "FDL Type To Drop :",
       .wait_gone = "FDL's Subscribed to by",
       .text = "100",
       .keys = {"Enter"}},
      {.wait = "Are you sure you want to delete this FDL?", .keys = {"y"}},
      {.wait = "FDL DROP Request (FDL 100) Sent To @1!"}},
     "FDL DROP Request (FDL 100) Sent To @1!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       expect_one_fdl_request(bbs, 1, 100, false);
       for (const std::string& line : net_lines(bbs, "ZENDAR.CFG")) {
         // With a start of 0, rfind gives 0 only for a line that begins with the text. The space
         // after the number keeps an FDL such as 1000 from matching.
         EXPECT_NE(line.rfind("FDL 100 ", 0), 0u) << line;
       }
     }},
    {"ViewSubsFdlFromTheFdlMenu",
     {"f", "v"},
     "  View  SUBS.FDL  ",
     {{.wait = "300  ORB Releases  @1234", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ViewFdlListFromMaintenance",
     {"m", "f"},
     "   View  FDL List   ",
     {{.wait = "100  KESTREL News and Notices  @1", .keys = {"Enter"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"UpdateFdlDateOfAllHostedFdls",
     {"f", "m", "u"},
     " Update  FDL Date ",
     {{.wait = " A Blank Entry Chooses ALL - F1 shows Hosted FDL's ", .keys = {"F1"}},
      {.wait = "FDL's Hosted by Kestrel Test BBS (1234.KESTREL)"},
      {.wait = "300 ORB Releases", .keys = {"Escape"}},
      {.wait = "Which FDL? :", .wait_gone = "FDL's Hosted by", .keys = {"Enter"}},
      {.wait = "FDL Date Marks Processed!"}},
     "FDL Date Marks Processed!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // A blank entry chooses all hosted FDLs, and 300 is the one this BBS hosts.
       expect_fresh_mark(bbs, "FDL300.MRK");
       EXPECT_TRUE(bbs.herald_jobs().empty()) << "marks are set without sending";
     }},
    {"ProcessFdlSendsTheFilesNewerThanItsMark",
     {"f", "m", "p"},
     "   Process  FDL   ",
     {{.wait = "Which FDL? :", .text = "300", .keys = {"Enter"}}, {.wait = "FDL 300 Processed!"}},
     "FDL 300 Processed!",
     [](fixture::BbsPlan& plan) {
       // A mark of one second after the start of 1970 makes every file count as newer.
       plan.fdls[2].mark = 1;
       // Puts one more file of the hosted directory on disk, so that two files are to be sent and
       // the destinations of each can be compared.
       plan.directories[2].files[1].on_disk = true;
     },
     [](const fixture::FixtureBbs& bbs) {
       using Jobs = std::vector<std::pair<std::vector<std::uint16_t>, std::string>>;
       // ORB128.ZIP came from node 12, which is therefore left out.
       EXPECT_EQ(sender_jobs(bbs), (Jobs{{{312}, "ORB128.ZIP"}, {{12, 312}, "SHELF.ARJ"}}));
       // After all files were sent, the mark moves to the present, so that the next processing
       // skips them.
       expect_fresh_mark(bbs, "FDL300.MRK");
     }},
    {"ProcessFdlWhoseSenderFailsKeepsItsMark",
     {"f", "m", "p"},
     "   Process  FDL   ",
     {{.wait = "Which FDL? :", .text = "300", .keys = {"Enter"}},
      {.wait = "Error Sending Files!  Error Code [7]!", .keys = {"x"}},
      {.wait = "FDL 300 - Sending SHELF.ARJ"},
      {.wait = "Error Sending Files!  Error Code [7]!", .keys = {"x"}},
      {.wait = "FDL 300: 2 Files Not Sent!  Mark Kept For The Next Processing!", .keys = {"x"}},
      {.wait = "FDL 300 Mark Kept!"}},
     "FDL 300 Mark Kept!",
     [](fixture::BbsPlan& plan) {
       plan.fdls[2].mark = 1;
       plan.directories[2].files[1].on_disk = true;
       // The number comes back in the error boxes, which shows that orb reports the sender's own
       // code.
       plan.herald_exit_code = 7;
     },
     [](const fixture::FixtureBbs& bbs) {
       using Jobs = std::vector<std::pair<std::vector<std::uint16_t>, std::string>>;
       // The first failure does not stop the processing: the second file is still given to the
       // sender.
       EXPECT_EQ(sender_jobs(bbs), (Jobs{{{312}, "ORB128.ZIP"}, {{12, 312}, "SHELF.ARJ"}}));
       // The old mark makes both files count as new again next time. With a fresh mark, the files
       // that were not sent would be skipped for good.
       EXPECT_EQ(fixture::read_text(bbs.net_file("FDL300.MRK")), "1") << "the mark is kept";
     }},
    {"SendFileToFdlFromFdlMaintenance",
     {"f", "m", "s"},
     " Send File to FDL ",
     {{.wait = "Which FDL? :", .text = "300", .keys = {"Enter"}},
      {.wait = "Send File To FDL"},
      {.wait = "Enter FULL Path and Filename.  <?> To Browse",
       .text = "c:\\bbs\\files\\general\\foo.zip",
       .keys = {"Enter"}},
      {.wait = "Description     :", .text = "Foo for every subscriber", .keys = {"Enter"}},
      {.wait = "File Sent to 2 Systems!"}},
     "File Sent to 2 Systems!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       using Jobs = std::vector<std::pair<std::vector<std::uint16_t>, std::string>>;
       // One job with both nodes as destinations, not one job for each subscriber.
       EXPECT_EQ(sender_jobs(bbs), (Jobs{{{12, 312}, "FOO.ZIP"}}));
       const auto jobs = bbs.herald_jobs();
       // Fatal, because the next line reads the first job and there must be one.
       ASSERT_EQ(jobs.size(), 1u);
       EXPECT_EQ(jobs[0].job()->record.description, "Foo for every subscriber");
     }},
    {"SendFileToFdlTypedWithSlashesGoesAsItsWholeDosPath",
     {"f", "m", "s"},
     " Send File to FDL ",
     {{.wait = "Which FDL? :", .text = "300", .keys = {"Enter"}},
      {.wait = "Send File To FDL"},
      {.wait = "Enter FULL Path and Filename.  <?> To Browse",
       .text = "c:/bbs/files/general/foo.zip",
       .keys = {"Enter"}},
      {.wait = "Description     :", .keys = {"Enter"}},
      {.wait = "File Sent to 2 Systems!"}},
     "File Sent to 2 Systems!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       const auto job = e2e::the_one_job(bbs, "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP");
       ASSERT_TRUE(job.has_value());
       // The forward slashes and small letters were turned into the DOS path before the sender got
       // it, and the record holds only the last part.
       EXPECT_EQ(job->record.file_name, "FOO.ZIP");
     }},
    {"SendFileToFdlFromTheSendMenuByBrowsing",
     {"s", "d"},
     " Send File to FDL ",
     {{.wait = "Which FDL? :", .text = "300", .keys = {"Enter"}},
      {.wait = "Enter FULL Path and Filename.  <?> To Browse", .text = "?", .keys = {"Enter"}},
      {.wait = "Availible Drives", .text = "c"},
      {.wait = "C:\\*.*", .pick = "BBS\\"},
      {.wait = "C:\\BBS\\*.*", .pick = "FILES\\"},
      {.wait = "C:\\BBS\\FILES\\*.*", .pick = "GENERAL\\"},
      {.wait = "C:\\BBS\\FILES\\GENERAL\\*.*", .pick = "README"},
      {.wait = "File To Send    : C:\\BBS\\FILES\\GENERAL\\README"},
      {.wait = "Description     :", .keys = {"Enter"}},
      {.wait = "File Sent to 2 Systems!"}},
     "File Sent to 2 Systems!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       const auto jobs = bbs.herald_jobs();
       ASSERT_EQ(jobs.size(), 1u);
       EXPECT_EQ(jobs[0].job()->record.file_name, "README");
       // The description was left blank, so the text orb puts in its place names the sending
       // system.
       EXPECT_EQ(jobs[0].job()->record.description, "File from @1234.KESTREL");
     }},
    {"HostNewFdlAndTellTheCoordinator",
     {"f", "m", "h"},
     "   Host New FDL   ",
     {{.wait = "FDL Type To Host :", .text = "400", .keys = {"Enter"}},
      {.wait = "FDL Description :", .text = "Pictures", .keys = {"Enter"}},
      {.wait = "Is This FDL Auto Requestable?", .keys = {"y"}},
      {.wait = "Is This FDL Postable?", .keys = {"n"}},
      {.wait = "400 R... Pictures"},
      {.wait = "Directory # for FDL :", .text = "1", .keys = {"Enter"}},
      {.wait = "Send FDL Add Info To FDL Coordinator?", .keys = {"y"}},
      {.wait = "You Are Now Hosting FDL 400 (Pictures)!"}},
     "You Are Now Hosting FDL 400 (Pictures)!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The new FDL is tied to directory number 1, GENERAL, in the same form as a subscription in
       // ZENDAR.CFG but without the leading word FDL.
       EXPECT_TRUE(holds_line(net_lines(bbs, "FDL.CFG"), "400 GENERAL C:\\BBS\\FILES\\GENERAL\\"));
       // Must exist besides the line in FDL.CFG, even though nobody has subscribed yet.
       EXPECT_TRUE(fs::exists(bbs.net_file("F400.NET")));
       const auto packets = bbs.packets();
       ASSERT_TRUE(packets.has_value());
       ASSERT_EQ(packets->size(), 1u);
       EXPECT_EQ(packets->front().header.to_node, 1); // the FDL coordinator
       EXPECT_EQ(packets->front().header.main_type, 2);
       // Unlike the requests to add or drop an FDL, which go to handler 600 with the same main
       // type, the notice to the coordinator has no handler of its own.
       EXPECT_EQ(packets->front().header.handler, 0);
     }},
    {"EditZendarCfgAndSaveWithCtrlEnter",
     {"m", "c"},
     "  Edit  ZENDAR.CFG  ",
     {{.wait = "[ENTER] Cycles Fields, [CTRL-ENTER] or [CTRL-J] Saves, [ESC] Aborts",
       .keys = {"F1"}},
      {.wait = "Directory Listing for Kestrel Test BBS"},
      {.wait = "Press a key to return to main menu!", .keys = {"x"}},
      {.wait = " Main BBS Directory.  MANDATORY! ", .keys = {"Enter"}},
      {.wait = " Maximum Size (in lines) of KESTREL.LOG ", .text = "150", .keys = {"C-j"}}},
     "Editing ZENDAR.CFG",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The typed number must replace the old value of the field and not be added to its digits.
       EXPECT_TRUE(e2e::comes_to_hold(bbs, "ZENDAR.CFG", "MAX_LOG 150"));
     }},
    {"EditZendarCfgLeftWithEscChangesNothing",
     {"m", "c"},
     "  Edit  ZENDAR.CFG  ",
     {{.wait = " Main BBS Directory.  MANDATORY! ", .keys = {"Enter"}},
      {.wait = " Maximum Size (in lines) of KESTREL.LOG ", .text = "150", .keys = {"Escape"}}},
     "Editing ZENDAR.CFG",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The value 150 was typed before Esc was pressed, so equality with the lines first written
       // shows that the change was dropped.
       EXPECT_EQ(net_lines(bbs, "ZENDAR.CFG"), fixture::zendar_cfg_lines(bbs.plan()));
     }},
    {"EditDirlistSetsClassesAndKeepsTheOldFile",
     {"m", "d"},
     "  Edit DIRLIST.FTS  ",
     {{.wait = "Editing DIRLIST.FTS - Page 1 of 1"},
      {.wait = "S = Sysop   R = Regular   [SPACE] = Skip   Q = Quit"},
      {.wait = "[-] Private Files"},
      {.wait = "[S] Sysop Uploads", .keys = {"Down", "s"}},
      {.wait = "[S] General Files", .keys = {"Down", "Down", "R"}},
      {.wait = "[R] Private Files", .keys = {"Up", "Space"}},
      {.wait = "[-] KESTREL Files", .keys = {"q"}},
      {.wait = "Save Changes?", .keys = {"y"}}},
     "Editing DIRLIST.FTS",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // The keys made General Files sysop, Private Files regular and skipped KESTREL Files. A
       // skipped directory is left out, so KESTFILE is missing, and each class keeps the order of
       // the directories.
       EXPECT_EQ(fixture::read_text(bbs.net_file("DIRLIST.FTS")),
                 "!REGULAR\r\nPRIVATE\r\n!SYSOP\r\nUBSYSOP\r\nGENERAL\r\n");
       ASSERT_TRUE(fs::exists(bbs.net_file("DIRLIST.BAK")));
       // The backup holds the file as it was before this save.
       EXPECT_EQ(fixture::read_text(bbs.net_file("DIRLIST.BAK")), kStandardDirlist);
     }},
    {"EditDirlistLeftWithEscAndEnterSavesNothing",
     {"m", "d"},
     "  Edit DIRLIST.FTS  ",
     {{.wait = "[S] Sysop Uploads", .keys = {"Down", "s"}},
      {.wait = "[S] General Files", .keys = {"Escape"}},
      {.wait = "Save Changes?", .keys = {"Enter"}},
      {.wait = "Changes NOT Saved!"}},
     "Editing DIRLIST.FTS",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       // Enter alone answers the question with no, so the file keeps its old bytes and no backup
       // is made.
       EXPECT_EQ(fixture::read_text(bbs.net_file("DIRLIST.FTS")), kStandardDirlist);
       EXPECT_FALSE(fs::exists(bbs.net_file("DIRLIST.BAK")));
     }},
    {"BuildFileListReplacesTheOldList",
     {"m", "b"},
     "  Build  File List  ",
     {{.wait = "File List Exists - Created"},
      {.wait = "Build New File List?", .keys = {"y"}},
      {.wait = "New list (L1234.FTS) left in C:\\BBS\\KESTREL\\", .keys = {"x"}}},
     "New list (L1234.FTS)",
     old_own_list,
     [](const fixture::FixtureBbs& bbs) {
       // Comparing with the full expected text also shows that nothing of the old list is left at
       // its end.
       EXPECT_EQ(own_list_text(bbs), built_list_text(bbs.plan()));
     }},
    {"BuildFileListAnsweredWithEnterBuildsNothing",
     {"m", "b"},
     "  Build  File List  ",
     {{.wait = "Build New File List?", .keys = {"Enter"}}},
     "Build New File List?",
     nullptr,
     [](const fixture::FixtureBbs& bbs) { EXPECT_FALSE(fs::exists(bbs.net_file("L1234.FTS"))); }},
    {"ViewSubsList",
     {"m", "s"},
     "   View Subs List   ",
     {{.wait = "300  ORB Releases  hosted by @1234", .keys = {"Enter"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ViewLog",
     {"m", "v"},
     "      View Log      ",
     {{.wait = "? REQ  File List  From  @1 by #1 (ORB)", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     [](fixture::BbsPlan& plan) {
       // The standard BBS has no log yet, which the next leaf relies on, so this one brings its
       // own.
       plan.network_texts.push_back(
           {"KESTREL.LOG", {"12/01/26 - 10:00:00  ? REQ  File List  From  @1 by #1 (ORB)"}});
     },
     nullptr},
    {"ViewLogWithoutLog",
     {"m", "v"},
     "      View Log      ",
     {{.wait = "Couldn't Open C:\\BBS\\KESTREL\\KESTREL.LOG!", .keys = {"x"}}},
     "Couldn't Open",
     nullptr,
     nullptr},
    {"ViewNewsWithEveryKeyOfTheViewer",
     {"m", "n"},
     " View  Kestrel News ",
     {{.wait = "News line 01"},
      {.wait = "File: C:\\BBS\\KESTREL\\KESTREL.NWS"},
      {.wait = "Page 1 of 3", .keys = {"NPage"}},
      {.wait = "Page 2 of 3"},
      {.wait = "News line 21", .keys = {"End"}},
      {.wait = "Page 3 of 3", .keys = {"NPage"}},
      {.wait = "End of File!", .keys = {"Home"}},
      {.wait = "Page 1 of 3", .keys = {"PPage"}},
      {.wait = "Top Of File!", .keys = {"Enter"}},
      {.wait = "Page 2 of 3", .keys = {"x"}, .screen_stays = true},
      {.wait = "Page 2 of 3", .keys = {"PPage"}},
      {.wait = "Page 1 of 3", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     news_of_three_pages,
     nullptr},
    {"ViewPolicy",
     {"m", "p"},
     "    View  Policy    ",
     {{.wait = "Be kind to your neighbours' bandwidth.", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ViewHallOfFame",
     {"m", "h"},
     " View  Hall Of Fame ",
     {{.wait = "Riverside BBS: most files shared.", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ViewRegionNews",
     {"m", "r"},
     "  View Region News  ",
     {{.wait = "Harbour Lights joined the region.", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ListKestrelNodes",
     {"m", "l"},
     " List Kestrel Nodes ",
     {{.wait = "Network Listing for KESTREL"},
      {.wait = "Copper Kettle BBS"},
      {.wait = "Press a key to return to main menu!", .keys = {"x"}}},
     "Network Listing for KESTREL",
     nullptr,
     nullptr},
};

// The main menu's item that a hot letter opens.
std::string kMainItemOf(const std::string& letter) {
  // The three bytes at the end are the arrow that marks an item with a sub-menu, in UTF-8. The
  // spacing and spelling must be those the menu shows.
  if (letter == "f") {
    return "      FDL Menu     \xE2\x96\xBA";
  }
  if (letter == "r") {
    return "    Request Menu   \xE2\x96\xBA";
  }
  if (letter == "s") {
    return "     Send  Menu    \xE2\x96\xBA";
  }
  // Any other letter ends up here. In the table that is only m, since the caller asks only for
  // leaves that lie inside a sub-menu.
  return "  Maintenence Menu \xE2\x96\xBA";
}

// The file picker's bar is blue on light grey (PC attribute 0x71).
constexpr int kPickerBarBackground = 7;
// An upper limit, so that a name missing from the picker ends in a failure with a picture of the
// pane and not in an endless loop.
constexpr int kMostPickerMoves = 40;

using MenuLeafTest = e2e::TerminalTest<::testing::TestWithParam<Leaf>>;
using MenuMovesTest = e2e::TerminalTest<>;

// Plays one row of kLeaves from start to end: prepares the BBS, types the hot letters, works
// through the steps, waits for the last window to go, checks the bar and the files, and finally
// climbs back to the main menu and quits.
TEST_P(MenuLeafTest, DoesItsWorkAndReturnsWithTheBarOnItsItem) {
  const Leaf& leaf = GetParam();
  fixture::BbsPlan plan = fixture::standard_bbs();
  if (leaf.plan != nullptr) {
    leaf.plan(plan);
  }
  // Built only after the plan has been changed, because it writes the BBS to disk. Its plan()
  // gives the changed plan to the checks.
  const fixture::FixtureBbs bbs(plan);
  const e2e::OrbInTerminal orb(bbs);
  const e2e::TmuxTerminal& terminal = orb.terminal();
  // The main menu must be up before the letters are typed, or the opening screen could take the
  // first of them.
  ASSERT_TRUE(e2e::starts_showing(orb, "Quit Program"));
  terminal.keys(leaf.path);
  for (const Step& step : leaf.steps) {
    SCOPED_TRACE("waiting for: " + step.wait);
    ASSERT_TRUE(e2e::shows(terminal, step.wait));
    if (!step.wait_gone.empty()) {
      // The last argument turns the wait round: it ends when the text is no longer on the pane.
      ASSERT_TRUE(e2e::shows(terminal, step.wait_gone, false));
    }
    // Taken after the waits and before the keys, so that with screen_stays only the effect of the
    // keys is compared.
    const std::string before = terminal.text();
    if (!step.text.empty()) {
      terminal.type(step.text);
    }
    terminal.keys(step.keys);
    if (!step.pick.empty()) {
      // One move at a time, each waited for, so that the bar never overshoots the name.
      for (int moves = 0; moves < kMostPickerMoves && !orb.bar_on(step.pick, kPickerBarBackground);
           ++moves) {
        // Moving the bar changes colours and not letters, so a picture of the text alone would
        // look the same before and after the move.
        const std::string shown = terminal.text_with_colours();
        terminal.key("Right");
        ASSERT_TRUE(terminal.wait_for_change(shown)) << e2e::describe_pane(terminal);
      }
      // The loop also ends when the moves run out, so the bar is checked once more before Enter
      // chooses whatever it stands on.
      ASSERT_TRUE(orb.bar_on(step.pick, kPickerBarBackground)) << e2e::describe_pane(terminal);
      terminal.key("Enter");
    }
    if (step.screen_stays) {
      // That nothing happens cannot be waited for, so orb gets 300 ms in which a wrong reaction
      // would show.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(terminal.text(), before);
    }
  }
  ASSERT_TRUE(e2e::shows(terminal, leaf.gone, false));
  // Returning to the menu is not enough: the bar must stand on the item that was used, not on the
  // first one.
  EXPECT_TRUE(e2e::bar_comes_on(orb, leaf.item));
  if (leaf.check != nullptr) {
    leaf.check(bbs);
  }
  // The menus still answer: out of every sub-menu, and the program ends as it should.
  for (std::size_t level = 1; level < leaf.path.size(); ++level) {
    terminal.key("Escape");
  }
  EXPECT_TRUE(
      e2e::bar_comes_on(orb, leaf.path.size() > 1 ? kMainItemOf(leaf.path.front()) : leaf.item));
  terminal.key("q");
  e2e::expect_exit(orb);
}

// Walks through the menus without running any command and compares the bar after each key,
// including the moves across separators and in and out of nested menus.
TEST_F(MenuMovesTest, BarSkipsSeparatorsAndMenusOpenOnTheirFirstItem) {
  const fixture::FixtureBbs bbs;
  const e2e::OrbInTerminal orb(bbs);
  const e2e::TmuxTerminal& terminal = orb.terminal();
  ASSERT_TRUE(e2e::starts_showing(orb, "Quit Program"));
  // Each key, then the item the bar must stand on.
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"m", "   View Subs List   "},
      {"End", "  Build  File List  "},
      {"Up", "  Edit DIRLIST.FTS  "},
      {"Up", "  Edit  ZENDAR.CFG  "},
      {"Up", "  View Region News  "},
      {"Down", "  Edit  ZENDAR.CFG  "},
      {"Home", "   View Subs List   "},
      {"End", "  Build  File List  "},
      {"Escape", kMainItemOf("m")},
      {"m", "   View Subs List   "},
      {"Escape", kMainItemOf("m")},
      {"f", "     Add  FDL     "},
      {"Down", "     Drop FDL     "},
      {"Down", "  View  SUBS.FDL  "},
      {"Down", " FDL Maintenence \xE2\x96\xBA"},
      {"Enter", " Update  FDL Date "},
      {"End", "   Host New FDL   "},
      {"Escape", " FDL Maintenence \xE2\x96\xBA"},
      {"Up", "  View  SUBS.FDL  "},
      {"Escape", kMainItemOf("f")},
      {"End", "    Quit Program    "},
      {"Home", "      FDL Menu     \xE2\x96\xBA"},
  };
  // Each move starts where the last one ended, so the order matters. The second m shows that a
  // menu opened again starts on its first item, though the bar had been left on the last. The
  // parent menu, in contrast, keeps its place.
  for (const auto& [key, item] : moves) {
    SCOPED_TRACE(key + " to \"" + item + "\"");
    terminal.key(key);
    // Fatal, since after one wrong position all the following moves would start from the wrong
    // item.
    ASSERT_TRUE(e2e::bar_comes_on(orb, item));
  }
  terminal.key("q");
  e2e::expect_exit(orb);
}

INSTANTIATE_TEST_SUITE_P(Leaves, MenuLeafTest, ::testing::ValuesIn(kLeaves),
                         [](const ::testing::TestParamInfo<Leaf>& info) {
                           // Names each test after its leaf instead of a running number, so that a
                           // single leaf can be picked with a test filter and rows can be added
                           // without renaming the others.
                           return std::string(info.param.name);
                         });

} // namespace
