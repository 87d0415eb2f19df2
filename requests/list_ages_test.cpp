/*
 * Checks the table of received lists, its chooser and the menu handlers that request lists, by
 * running them on a BBS built on disk and looking at what they leave behind. A test describes the
 * BBS in a plan, start builds it and loads the table, the keys are queued, and then one operation
 * runs to its end without waiting for a user. The results are read from the packets, the network
 * log, the dates of the list files, the printed lines and the screens recorded at key waits. The
 * program's state is global, so the tests with a table of cases build a fresh BBS for each case
 * and tear it down after it.
 */
#include "requests/list_ages.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/fixture_bbs.h"
#include "fixture/request_packet_bytes.h"
#include "kit/window_kit.h"
#include "outbound/packet_writer.h"
#include "platform/dos_path.h"
#include "services/calendar.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace requests {

namespace {

namespace fs = std::filesystem;

// The program's start time as start-up keeps it (years since 1980): 5 March 2024, 14:05:08.
constexpr const char* kStartTime = "03/05/44/14/05/08";
// The date part of kStartTime as filedate gives it: 1980 + 44 is 2024, so the year reads 24. A
// list file with this date has been stamped by a request.
constexpr const char* kStartDate = "03/05/24";
constexpr std::size_t kPacketSize = fixture::kRequestPacketSize;

// Looks into one printed line at a time, so a text that runs over two lines is not found. It also
// finds texts that were overwritten before the next key wait.
bool printed(std::string_view text) {
  const auto& lines = kit::printed_lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Counts the screens recorded when the program waited for a key. A text that was replaced before a
// wait is on none of them, as with the progress line of a single request in a bulk run; use
// printed for those.
int screens_with(std::string_view text) {
  const auto& shots = kit::key_wait_screens();
  return static_cast<int>(std::count_if(
      shots.begin(), shots.end(), [&](const kit::ScreenShot& s) { return s.contains(text); }));
}

// Only the name and the age differ between the lists of these tests; the text inside is the same.
// A negative age dates the file after today.
fixture::ReceivedListPlan list_of(const char* name, int age_days) {
  return {name, age_days, {"KESTREL", "", "FOO     .ZIP     12 A file"}};
}

// A fixture BBS as start-up leaves it (the table of lists loaded), the kit on its test
// backend, the current directory in the main BBS directory.
class ListAgesTest : public ::testing::Test {
protected:
  // The order matters: choose_lists2(1) comes last because it searches settings.alt_path and may
  // print, so the BBS, the program state and the test backend must be in place. curr_date is the
  // time stamp_fresh puts on a requested list, which is why a stamped list shows kStartDate.
  void start(fixture::BbsPlan plan) {
    bbs_.emplace(std::move(plan));
    fixture::set_program_state(bbs_->plan());
    orb.curr_date = kStartTime;
    orb.quiet = 1;
    kit::use_test_backend();
    choose_lists2(1);
  }

  // The tests that loop over cases call this at the end of a case, and the framework calls it once
  // more after the test; resetting an empty optional does nothing.
  void TearDown() override { bbs_.reset(); }

  // The destinations of the packets written, in order.
  std::vector<std::uint16_t> requested() const {
    // No value here stands for a half-written packet. value_or then gives an empty list, so the
    // check fails with its message and the loop reads nothing.
    const auto packets = bbs_->packets();
    EXPECT_TRUE(packets.has_value()) << "no half-written packet";
    std::vector<std::uint16_t> nodes;
    for (const fixture::Packet& p : packets.value_or(std::vector<fixture::Packet>{})) {
      const auto request = p.request();
      EXPECT_TRUE(request.has_value());
      EXPECT_EQ(request->file_name, "L");
      EXPECT_EQ(request->kind, 2);
      nodes.push_back(p.header.to_node);
    }
    return nodes;
  }

  // The log texts without what stands before the first two blanks of a line, so that the expected
  // lines need not hold it. A log that was never created counts as empty.
  std::vector<std::string> network_log() const {
    const fs::path file = bbs_->net_file("KESTREL.LOG");
    std::vector<std::string> texts;
    if (fs::exists(file)) {
      for (const std::string& line : fixture::read_lines(file)) {
        texts.push_back(line.substr(line.find("  ") + 2));
      }
    }
    return texts;
  }

  std::string list_date(std::string_view name) const {
    return filedate((settings.alt_path + std::string(name)).c_str());
  }

  // Optional because the BBS can only be built once the test has its plan, and so that one test
  // can build several in turn.
  std::optional<fixture::ActiveBbs> bbs_;
};

// The standard nodes (1, 12, 120, 312, 1200, 2001, this system's 1234) and the lists given.
fixture::BbsPlan plan_with(std::vector<fixture::ReceivedListPlan> lists) {
  // The lists given replace those of the standard plan. Further nodes are added by the caller,
  // before start takes the plan.
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.received_lists = std::move(lists);
  return plan;
}

// The log is expected with the newest line first, hence the reverse walk: requests to 1, 12 and
// 120 give the lines for 120, 12 and 1.
std::vector<std::string> request_log(const std::vector<std::uint16_t>& nodes) {
  std::vector<std::string> lines;
  for (auto n = nodes.rbegin(); n != nodes.rend(); ++n) {
    lines.push_back("? REQ  File List  From  @" + std::to_string(*n) + " by #1 (ORB)");
  }
  return lines;
}

TEST(ListNode, DigitsAfterTheFirstCharacter) {
  struct Case {
    const char* base;
    std::uint16_t node;
  };
  // Digits end at the first other character, so L12A gives 12. 65532 is the highest number
  // accepted, since 65533 is 0xFFFD, the first marker. L99999 must be refused before the cast to
  // 16 bits, which would turn it into node 34463.
  const Case cases[] = {
      {"L1234", 1234}, {"L12", 12},       {"LIST", 0},   {"L", 0},      {"L12A", 12},
      {"L0012", 12},   {"L65532", 65532}, {"L65533", 0}, {"L99999", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_node(c.base), c.node) << c.base;
  }
}

TEST(ListAge, TodayMinusTheFilesDay) {
  struct Case {
    const char* file_date;
    const char* today;
    std::int32_t age;
  };
  // The years show the pivot: 51 is 1951 and 50 is 2050, and those 99 years have 99 * 365 + 25
  // leap days = 36160 days. February 2000 has 29 days, so 28 February to 1 March is 2 days there
  // but 1 day in 1997.
  const Case cases[] = {
      {"02/18/97", "2/18/97", 0}, {"02/11/97", "2/18/97", 7},  {"12/31/99", "1/1/00", 1},
      {"02/28/00", "3/1/00", 2},  {"03/01/00", "2/28/00", -2}, {"01/01/51", "1/1/50", 36160},
      {"02/28/97", "3/1/97", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_age(c.file_date, c.today), c.age) << c.file_date << " to " << c.today;
  }
}

TEST_F(ListAgesTest, TheTableNamesEachNodeFromItsOwnFirstRecord) {
  // The names try the edges of the search: LIST and L-5 have no digit after the L and get node 0,
  // 999 has no record in the node list, l2001.fts must match in lower case, and L12.OLD.FTS is
  // left out because its base holds a point.
  fixture::BbsPlan plan =
      plan_with({list_of("L120.FTS", 3), list_of("L12.FTS", 10), list_of("LIST.FTS", 0),
                 list_of("L999.FTS", 400), list_of("l2001.fts", 1), list_of("L12.OLD.FTS", 1),
                 list_of("L-5.FTS", -5)});
  // A second record for node 12. Both the table and get_name must keep the name of the first one.
  plan.nodes.push_back({12, "555-555-9999", "Riverside Again"});
  start(plan);
  // Node 2001's name fills its field of 40 bytes without a NUL, before its group and speed.
  const fs::path node_list = bbs_->net_file("BBSDATA.NET");
  const auto nodes = fixture::read_records<bbsdata::NodeRecord>(node_list);
  // The record is overwritten in place, so its index in the file is needed: the index times the
  // record size is where it starts.
  const auto at = std::find_if(nodes.begin(), nodes.end(),
                               [](const bbsdata::NodeRecord& n) { return n.node == 2001; });
  ASSERT_NE(at, nodes.end());
  fixture::overwrite_bytes(
      node_list,
      static_cast<std::size_t>(at - nodes.begin()) * bbsdata::NodeRecord::kSize + 15, // system_name
      std::string(40, 'S'));
  // The name fits the pattern, but the search takes ordinary files only, so this directory must
  // not become an entry.
  fs::create_directory(bbs_->alt_dir() / "L7.FTS");
  platform::forget_cached_names();
  // start has already loaded the table once. Loading again takes in the changes made on disk, and
  // the old entries must go, or the size check below would fail.
  choose_lists2(1);

  struct Expected {
    const char* file_name;
    std::string bbs_name;
    std::uint16_t node;
    std::int16_t age;
  };
  // The order is that of the directory search, not the order in which the plan names the lists.
  const std::vector<Expected> expected = {
      {"L-5.FTS", "Unknown System", 0, -5},     {"L12.FTS", "Riverside BBS", 12, 10},
      {"L120.FTS", "The Night Owl", 120, 3},    {"l2001.fts", std::string(40, 'S'), 2001, 1},
      {"L999.FTS", "Unknown System", 999, 400}, {"LIST.FTS", "Unknown System", 0, 0},
  };
  const auto& flist = received_lists.flist;
  ASSERT_EQ(flist.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].file_name);
    EXPECT_EQ(flist[i].file_name, expected[i].file_name);
    EXPECT_EQ(flist[i].bbs_name, expected[i].bbs_name);
    EXPECT_EQ(flist[i].node, expected[i].node);
    EXPECT_EQ(flist[i].age, expected[i].age);
  }
  // get_name reads BBSDATA.NET itself and does not use the table. Node 7 has no record there.
  EXPECT_EQ(get_name(12), "Riverside BBS");
  EXPECT_EQ(get_name(120), "The Night Owl");
  EXPECT_EQ(get_name(7), "Unknown System");
}

TEST_F(ListAgesTest, WithoutTheNodeListEveryListIsUnknown) {
  fixture::BbsPlan plan = plan_with({list_of("L12.FTS", 1), list_of("L120.FTS", 2)});
  start(plan);
  // Removed only after start, which needs the file to build a whole BBS; the second load below
  // then meets the missing file.
  fs::remove(bbs_->net_file("BBSDATA.NET"));
  platform::forget_cached_names();
  kit::use_test_backend();
  choose_lists2(1);
  ASSERT_EQ(received_lists.flist.size(), 2U);
  EXPECT_EQ(received_lists.flist[0].bbs_name, "Unknown System");
  EXPECT_EQ(received_lists.flist[1].bbs_name, "Unknown System");
  // Two lists but one message: load_table notes that it has tried to read the names even when that
  // failed, so the second list does not try again.
  EXPECT_EQ(std::count(kit::printed_lines().begin(), kit::printed_lines().end(), "Error 1301!"), 1)
      << "one pass over the node list";
  EXPECT_EQ(get_name(12), "Unknown System");

  kit::use_test_backend();
  // Without the node list the handler returns before it opens the progress box, so not even a
  // total of 0 is shown.
  request_missing();
  EXPECT_TRUE(printed("Error 1301!"));
  EXPECT_FALSE(printed("Sent To"));
}

TEST_F(ListAgesTest, TheChooserPagesSeventeenListsAtATime) {
  std::vector<fixture::ReceivedListPlan> lists;
  // 18 lists are one more than a page holds, so the second page has a single entry, L118, and A is
  // its only letter.
  for (int i = 0; i < 18; ++i) {
    lists.push_back(list_of(fixture::printf_text("L%d.FTS", 101 + i).c_str(), i));
  }
  start(plan_with(lists));
  // SPACE goes to the second page, where B is no entry and is ignored at the cost of one more key
  // wait. Enter wraps to the first page, because no list follows, and b there picks the second
  // entry, L102.
  kit::push_keys({kit::key_for(' '), kit::key_for('B'), kit::kKeyEnter, kit::key_for('b')});
  choose_lists2(0);

  EXPECT_EQ(orb.destination_node, 102) << "B of the first page again";
  const auto& shots = kit::key_wait_screens();
  ASSERT_EQ(shots.size(), 4U) << "B on the one-list page is no valid key";
  const kit::ScreenShot& first = shots[0];
  const std::string title = "[ BBS File Listings Availible To Update On Kestrel Test BBS ]";
  // The title has 61 characters, so (80 - 61) / 2 puts it at column 9.
  const std::size_t title_at = (80 - title.size()) / 2;
  EXPECT_EQ(first.trimmed(0), std::string(title_at, ' ') + title);
  EXPECT_EQ(first.attr(0, static_cast<int>(title_at)), 0x1F);
  const std::string line =
      fixture::printf_text("[A] %-12s %-40s(   0 days old)", "L101.FTS", "Unknown System");
  EXPECT_EQ(first.trimmed(2), line);
  // The columns follow from the widths of print_entry: the letter at 1, the file name from 4 for
  // 12 characters, the BBS name from 17 for 40, the bracket at 57, the age after it and the
  // closing bracket at 71.
  const struct {
    int column;
    int attr;
  } colours[] = {{0, 0x09},  {1, 0x0C},  {2, 0x09},  {4, 0x0B},
                 {17, 0x0A}, {57, 0x09}, {59, 0x0D}, {71, 0x09}};
  for (const auto& c : colours) {
    EXPECT_EQ(first.attr(2, c.column), c.attr) << "column " << c.column;
  }
  // Entries start at row 2, so the 17th, Q, is on row 18. A blank row follows and the legend is on
  // row 20; on the one-list page it moves up to row 4.
  EXPECT_EQ(first.trimmed(18).substr(0, 3), "[Q]");
  EXPECT_EQ(first.trimmed(19), "");
  EXPECT_EQ(first.trimmed(20), "[Choose A List [A-Q], [SPACE] for more, [X] to quit.");
  EXPECT_EQ(first.attr(20, 16), 0x0C);

  const kit::ScreenShot& second = shots[1];
  EXPECT_EQ(second.trimmed(2).substr(0, 13), "[A] L118.FTS ");
  EXPECT_EQ(second.trimmed(3), "");
  EXPECT_EQ(second.trimmed(4), "[Choose A List [A-A], [SPACE] for more, [X] to quit.");
  EXPECT_EQ(shots[3].trimmed(2), line) << "Enter pages like SPACE, back to the first page";
  EXPECT_FALSE(kit::screen().contains("BBS File Listings")) << "the window is closed";
}

TEST_F(ListAgesTest, TheChooserLeavesWithoutANode) {
  struct Case {
    const char* what;
    std::vector<fixture::ReceivedListPlan> lists;
    std::vector<int> keys;
    int key_waits;
  };
  // With no lists A is ignored and SPACE stays on the empty page, so x is read at the third wait.
  // When the queue is empty the kit gives Esc, which ends the chooser at its first wait.
  const Case cases[] = {
      {"no lists: only SPACE and X",
       {},
       {kit::key_for('A'), kit::key_for(' '), kit::key_for('x')},
       3},
      {"X", {list_of("L12.FTS", 1)}, {kit::key_for('X')}, 1},
      {"Esc", {list_of("L12.FTS", 1)}, {kit::kKeyEsc}, 1},
      {"the end of the keys", {list_of("L12.FTS", 1)}, {}, 1},
      {"a list without node number", {list_of("LIST.FTS", 1)}, {kit::key_for('a')}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(plan_with(c.lists));
    for (const int key : c.keys) {
      kit::push_keys({key});
    }
    // A real node is put here first, so that 0xFFFF afterwards can only come from the chooser.
    orb.destination_node = 12;
    choose_lists2(0);
    EXPECT_EQ(orb.destination_node, 0xFFFF);
    EXPECT_EQ(static_cast<int>(kit::key_wait_screens().size()), c.key_waits);
    TearDown();
  }
}

TEST_F(ListAgesTest, UpdateAllListsRequestsTheListsOfTheGivenAge) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::vector<std::uint16_t> requested;
  };
  // The limit itself counts: 10 takes the lists of 10 and 11 days and leaves the one of 3. An
  // empty answer is read as 0. LIST.FTS is old enough in the first three cases but has no node to
  // ask.
  const Case cases[] = {
      {"0 updates all", {kit::key_for('0'), kit::kKeyEnter}, {1, 12, 120}},
      {"10 and older", {kit::key_for('1'), kit::key_for('0'), kit::kKeyEnter}, {12, 120}},
      {"an empty answer is 0", {kit::kKeyEnter}, {1, 12, 120}},
      {"Esc", {kit::key_for('5'), kit::kKeyEsc}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(plan_with({list_of("L1.FTS", 3), list_of("L12.FTS", 10), list_of("L120.FTS", 11),
                     list_of("LIST.FTS", 20)}));
    const std::string untouched = list_date("LIST.FTS");
    for (const int key : c.keys) {
      kit::push_keys({key});
    }
    update_all_lists();

    EXPECT_EQ(requested(), c.requested);
    EXPECT_EQ(network_log(), request_log(c.requested));
    // A requested list must have both its file stamped and its age in the table set to 0; the
    // others must have neither. None of the lists starts at age 0, so a 0 shows that the run set
    // it.
    for (const FileListEntry& list : received_lists.flist) {
      const bool asked = std::count(c.requested.begin(), c.requested.end(), list.node) != 0;
      EXPECT_EQ(list_date(list.file_name) == kStartDate, asked) << list.file_name;
      EXPECT_EQ(list.age == 0, asked) << list.file_name;
    }
    EXPECT_EQ(list_date("LIST.FTS"), untouched) << "a list without node is nobody's";
    const std::string total =
        fixture::printf_text("File List Request Sent To %d Systems!", int(c.requested.size()));
    // Esc leaves before the progress box is opened, so no total appears, not even one of 0.
    EXPECT_EQ(screens_with(total), c.keys.back() == kit::kKeyEsc ? 0 : 1);
    for (const std::uint16_t node : c.requested) {
      EXPECT_TRUE(printed(fixture::printf_text("File List Request Sent To @%u!", node)));
    }
    TearDown();
  }
}

TEST_F(ListAgesTest, RequestAllListsAsksOnlyAboutListsOfAWeekOrLess) {
  // The ages lie on both sides of the limit: 7 days still brings a question, 8 days does not, and
  // -2 counts as fresh. Node 4 would be due at 30 days but is never asked.
  fixture::BbsPlan plan =
      plan_with({list_of("L1.FTS", 7), list_of("L12.FTS", 8), list_of("L120.FTS", -2),
                 list_of("L1200.FTS", 3), list_of("L4.FTS", 30)});
  plan.nodes.push_back({4, "", "Node Four"});
  plan.nodes.push_back({32767, "", "The Last Node"});
  plan.nodes.push_back({12, "", "Riverside Again"});
  start(plan);
  const std::string dates[] = {list_date("L12.FTS"), list_date("L120.FTS")};
  // Are you sure; node 1 (7 days): yes; node 120 (future): no; node 1200 (3 days): Enter.
  kit::push_keys({kit::key_for('y'), kit::key_for('y'), kit::key_for('n'), kit::kKeyEnter});
  request_all_lists();

  // Node 1 was answered with yes, 12 is over a week old, and 312 and 2001 have no list. The second
  // record of node 12 adds no request.
  const std::vector<std::uint16_t> sent = {1, 12, 312, 2001};
  EXPECT_EQ(requested(), sent);
  EXPECT_EQ(network_log(), request_log(sent));
  // The question counts the records of the node list, 7 standard ones and 3 added, and so includes
  // the second node 12 and the nodes that are never asked.
  EXPECT_EQ(screens_with("Are You Sure?  This will request from 10 nodes!"), 1);
  EXPECT_EQ(screens_with("File List Request Sent To 4 Systems!"), 1) << "the requests sent";
  for (const char* node : {"1", "120", "1200"}) {
    EXPECT_EQ(screens_with(std::string("File List for @") + node + " is Less Than 7 days old."), 1)
        << node;
  }
  // The blank and the word after the number keep 12 from matching 120 or 1200.
  EXPECT_EQ(screens_with("File List for @12 is"), 0) << "8 days: requested without a question";
  EXPECT_EQ(list_date("L1.FTS"), kStartDate) << "answered yes: stamped";
  // Requested, yet not stamped: this handler stamps a list only when the user said yes to its
  // question.
  EXPECT_EQ(list_date("L12.FTS"), dates[0]);
  EXPECT_EQ(list_date("L120.FTS"), dates[1]);

  const auto written = fixture::read_bytes(bbs_->net_file("P-ORB-1.NET"));
  ASSERT_GE(written.size(), kPacketSize);
  const std::vector<std::uint8_t> first(written.begin(), written.begin() + kPacketSize);
  std::vector<std::uint8_t> expected = fixture::standard_request_packet(1, "L", 2, 0);
  // Bytes 14 to 17 depend on when the test runs, so they are taken from the written packet; the
  // other bytes must match exactly.
  std::copy(first.begin() + 14, first.begin() + 18, expected.begin() + 14); // the creation time
  EXPECT_EQ(first, expected);
}

TEST_F(ListAgesTest, RequestAllListsStopsUnlessTheAnswerIsYes) {
  // Enter gives the default answer, N. The plan has no lists at all, so a yes would have sent
  // requests without further questions.
  for (const int key : {kit::key_for('N'), kit::kKeyEsc, kit::kKeyEnter}) {
    SCOPED_TRACE(key);
    start(plan_with({}));
    kit::push_keys({key});
    request_all_lists();
    EXPECT_EQ(requested(), std::vector<std::uint16_t>{});
    EXPECT_FALSE(printed("Sent To"));
    TearDown();
  }
}

TEST_F(ListAgesTest, RequestMissingAsksTheNodesWithoutAList) {
  fixture::BbsPlan plan = plan_with({list_of("L12.FTS", 400), list_of("L120.FTS", 1)});
  plan.nodes.push_back({4, "", "Node Four"});
  plan.nodes.push_back({32767, "", "The Last Node"});
  start(plan);
  // The list goes after the table was loaded. request_missing works from the table and not from
  // the directory, so node 120 still counts as present. The 400 days of L12 play no part either.
  fs::remove(bbs_->alt_dir() / "L120.FTS");
  platform::forget_cached_names();
  request_missing();

  const std::vector<std::uint16_t> sent = {1, 312, 1200, 2001};
  EXPECT_EQ(requested(), sent) << "120 had a list at start-up; 4, 32767 and 1234 are never asked";
  EXPECT_EQ(network_log(), request_log(sent));
  EXPECT_EQ(screens_with("File List Request Sent To 4 Systems!"), 1);
  // The one key wait is the timed one that shows the total at the end.
  EXPECT_EQ(kit::key_wait_screens().size(), 1U) << "no question is asked";
}

TEST_F(ListAgesTest, APacketThatCannotBeWrittenEndsTheRun) {
  struct Case {
    const char* what;
    void (*operation)();
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"update all lists", update_all_lists, {kit::kKeyEnter}},
      {"request all lists", request_all_lists, {kit::key_for('Y')}},
      {"request missing", request_missing, {}},
      {"update one list", update_one_list, {kit::key_for('A'), kit::key_for('Y')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(plan_with({list_of("L12.FTS", 10), list_of("L120.FTS", 11)}));
    // A directory in the place of the packet file makes writing the packet fail.
    fs::create_directory(bbs_->net_file("P-ORB-1.NET"));
    const std::string before = list_date("L12.FTS");
    for (const int key : c.keys) {
      kit::push_keys({key});
    }
    c.operation();
    // Exactly one message shows that a bulk run stops at the first failure, since more than one
    // node was due in each of them.
    EXPECT_EQ(std::count_if(kit::printed_lines().begin(), kit::printed_lines().end(),
                            [](const std::string& l) { return l.find("Error Writing") != l.npos; }),
              1);
    EXPECT_TRUE(network_log().empty());
    // The @ matters: a bulk run still shows its total, "Sent To 0 Systems!", which a search for
    // "Sent To" alone would find.
    EXPECT_FALSE(printed("Sent To @"));
    EXPECT_EQ(list_date("L12.FTS"), before) << "not stamped";
    if (c.operation != update_one_list) {
      EXPECT_EQ(screens_with("File List Request Sent To 0 Systems!"), 1);
    }
    TearDown();
  }
}

TEST_F(ListAgesTest, UpdateOneListRequestsTheChosenList) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool remove_list;
    std::vector<std::uint16_t> requested;
    const char* shown;
  };
  const Case cases[] = {
      {"yes",
       {kit::key_for('a'), kit::key_for('y')},
       false,
       {12},
       "File List Request Sent To @12!"},
      {"no", {kit::key_for('A'), kit::key_for('N')}, false, {}, "Request This File? "},
      {"Esc at the question", {kit::key_for('A'), kit::kKeyEsc}, false, {}, "Request This File? "},
      {"the list has gone", {kit::key_for('A')}, true, {}, "File List for @12 Does Not Exist!"},
      {"left the chooser", {kit::key_for('X')}, false, {}, "to quit."},
      {"a list without node", {kit::key_for('B')}, false, {}, "to quit."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(plan_with({list_of("L12.FTS", 10), list_of("LIST.FTS", 3)}));
    const std::string before = list_date("L12.FTS");
    // Removed after the table was loaded, so the chooser still offers the list and the handler has
    // to notice that the file is gone.
    if (c.remove_list) {
      fs::remove(bbs_->alt_dir() / "L12.FTS");
      platform::forget_cached_names();
    }
    for (const int key : c.keys) {
      kit::push_keys({key});
    }
    update_one_list();
    EXPECT_EQ(requested(), c.requested);
    EXPECT_EQ(network_log(), request_log(c.requested));
    EXPECT_GE(screens_with(c.shown), 1);
    if (!c.remove_list) {
      // The date changes exactly when a request was sent: a no or Esc at the question must leave
      // the file as it was.
      EXPECT_EQ(list_date("L12.FTS") == kStartDate, !c.requested.empty());
    }
    // string_view makes this compare the characters; two char pointers would compare addresses.
    if (std::string_view(c.shown) == "Request This File? ") {
      EXPECT_EQ(screens_with("File List for @12 is 10 days old. (" + before + ")"), 1);
    }
    TearDown();
  }
}

} // namespace

} // namespace requests
