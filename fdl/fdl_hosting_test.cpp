/*
 * Plays whole hosting dialogues against a test BBS. A test queues its answers first, runs new_fdl
 * and then checks what is left behind: the lines of FDL.CFG, the file F<fdl>.NET, the packets and
 * the recorded screens. The FDL.CFG entry and the announcement are also called directly, without
 * the dialogue around them. Because the keys wait in a queue, their order has to follow the order
 * of the questions. Tests that loop over cases rebuild the fixture after each one, since files,
 * packets and screens would otherwise carry over.
 */
#include "fdl/fdl_hosting.h"

#include "fixture/fdl_test_bbs.h"
#include "fixture/other_process.h"

#include <gtest/gtest.h>

namespace fdl {

namespace {

using namespace fdl_test;

// FDL.CFG starts out with this line alone, so a test in which nothing may be recorded compares the
// whole file with it.
constexpr const char* kHostedLine = "300 KESTFILE C:\\BBS\\FILES\\KESTREL\\";
// The line that answering 123 and directory 1 has to add; the file name and the path come from the
// chosen directory, not from a typed answer.
constexpr const char* kNewLine = "123 GENERAL C:\\BBS\\FILES\\GENERAL\\";
constexpr const char* kManually =
    "Ok, but you *MUST* do it manually, or your FDL will NOT be added!";

// The standard BBS as node 4567, its FDL coordinator node 77.
fixture::BbsPlan node_4567() {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.node = 4567;
  plan.fdl_coordinator = 77;
  return plan;
}

// The lines of a mail's text: what lies between the date line and the separator.
std::vector<std::string> mail_lines(const fixture::Packet& mail) {
  const std::string payload(mail.payload.begin(), mail.payload.end());
  // The text is found by position: the title runs to the NUL, the sender to the first CR LF, and
  // the text starts 25 bytes after the start of the date. The 82 and 71 bytes taken off the end
  // lie behind the text, so a change in that tail shifts where the last line is cut.
  const std::size_t sender = payload.find('\0') + 1;
  const std::size_t date = payload.find("\r\n", sender) + 2;
  const std::size_t text = date + 25;
  const std::size_t end = payload.size() - 82 - 71;
  std::vector<std::string> lines;
  // Blank lines stay in the result as empty strings, so the FDL's own row has a fixed index: four
  // opening lines (0 to 3), the headings (4), the rule (5), then the row (6).
  for (std::size_t at = text; at < end;) {
    const std::size_t line_end = payload.find("\r\n", at);
    lines.push_back(payload.substr(at, line_end - at));
    at = line_end + 2;
  }
  return lines;
}

class FdlHostingTest : public FdlTest {
protected:
  fixture::FixtureBbs& start_hosting(const fixture::BbsPlan& plan = node_4567()) {
    auto& bbs = start(plan);
    // The announcement is addressed from orb.fdl_coord, so this has to agree with the coordinator
    // that node_4567 puts in the plan.
    orb.fdl_coord = 77;
    return bbs;
  }

  // The answers of a whole hosting: number, description, the two questions, directory 1 and
  // the mail question.
  static void host(const char* number, const char* description, const char* auto_requestable,
                   const char* postable, const char* mail) {
    // Nothing is asked yet; the answers wait until new_fdl reads them. Typed fields go through
    // type_line and one-key questions through push_text. A step left out here would hand each
    // later answer to the wrong question.
    type_line(number);
    type_line(description);
    kit::push_text(auto_requestable);
    kit::push_text(postable);
    type_line("1");
    kit::push_text(mail);
  }
};

TEST_F(FdlHostingTest, NumberInTheCatalogueIsRefusedBeforeAnythingIsAsked) {
  start_hosting();
  // Only the number is queued, because the refusal has to come before any other question.
  type_line("200");
  new_fdl();
  EXPECT_EQ(screens_with("Error!  FDL Number is already in use!"), 1);
  EXPECT_EQ(screens_with("FDL Description"), 0);
  EXPECT_EQ(net_lines("FDL.CFG"), std::vector<std::string>{kHostedLine});
  EXPECT_FALSE(fs::exists(bbs_->net_file("F200.NET")));
  EXPECT_TRUE(packets().empty());
}

TEST_F(FdlHostingTest, HostingRecordsTheFdlAndAnnouncesItToTheCoordinator) {
  start_hosting();
  // Taken before the hosting, so that the comparison at the end shows each file it adds and also
  // one it forgets to remove.
  const std::vector<std::string> names = net_names();
  host("123", "Pictures", "Y", "N", "Y");
  new_fdl();

  EXPECT_EQ(net_lines("FDL.CFG"), (std::vector<std::string>{kHostedLine, kNewLine}));
  ASSERT_TRUE(fs::exists(bbs_->net_file("F123.NET")));
  EXPECT_EQ(fs::file_size(bbs_->net_file("F123.NET")), 0U);
  const auto mails = packets();
  ASSERT_EQ(mails.size(), 1U);
  EXPECT_EQ(mails[0].header.to_node, 77);
  EXPECT_EQ(mails[0].header.from_node, 4567);
  const std::string payload(mails[0].payload.begin(), mails[0].payload.end());
  // The literal is split after \x03 because a hex escape takes in as many hex digits as follow:
  // joined, \x036 would be one character and the 6 would be lost.
  EXPECT_EQ(payload.rfind("\x03"
                          "6New FDL To Be Added To SUBS.FDL!\0ORB v. 1.28-2\r\n",
                          0),
            0U);
  // The columns before the description take 25 characters. The headings are padded to 75, which is
  // 25 plus the 50 that a description may have: 36 characters of text and 39 blanks.
  EXPECT_EQ(mail_lines(mails[0]),
            (std::vector<std::string>{
                "To:  FDL Coordinator!",
                "    I've got a new FDL to host.  Please Add the following to SUBS.FDL ASAP.",
                "",
                "",
                " Type    Host    Flag    Description" + std::string(39, ' '),
                std::string(62, '='),
                " 123     4567    R...    Pictures",
                "",
                "         Thanks!",
                "          Test Sysop (1@4567)",
                "      (Written by ORB v. 1.28-2)",
            }));
  EXPECT_EQ(screens_with("123 R... Pictures"), 2) << "the summary above the directory entry";
  EXPECT_EQ(screens_with("You Are Now Hosting FDL 123 (Pictures)!"), 1);
  std::vector<std::string> expected = names;
  // The empty subscriber list and one packet are the only names that may be new.
  expected.insert(expected.end(), {"F123.NET", "P-ORB-1.NET"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(net_names(), expected) << "the announcement's temporary file is gone";
}

TEST_F(FdlHostingTest, FlagFieldFollowsTheAnswers) {
  struct Case {
    const char* auto_requestable;
    const char* postable;
    const char* flags;
  };
  // The mixed case has the two flags differ, so swapped answers would show, and its lower-case
  // keys have to count like capitals.
  const Case cases[] = {{"N", "N", "...."}, {"Y", "Y", "RP.."}, {"n", "y", ".P.."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    start_hosting();
    host("123", "Pictures", c.auto_requestable, c.postable, "Y");
    new_fdl();
    const auto mails = packets();
    ASSERT_EQ(mails.size(), 1U);
    EXPECT_EQ(mail_lines(mails[0])[6], std::string(" 123     4567    ") + c.flags + "    Pictures");
    EXPECT_EQ(screens_with(std::string("123 ") + c.flags + " Pictures"), 2);
    // A fresh BBS for the next case. SetUp also runs after the last one, so that the TearDown the
    // test framework calls itself finds a fixture to take down.
    TearDown();
    SetUp();
  }
}

TEST_F(FdlHostingTest, DecliningTheMailStillHostsTheFdl) {
  start_hosting();
  host("123", "Pictures", "N", "N", "N");
  new_fdl();
  EXPECT_EQ(net_lines("FDL.CFG"), (std::vector<std::string>{kHostedLine, kNewLine}));
  EXPECT_TRUE(fs::exists(bbs_->net_file("F123.NET")));
  EXPECT_TRUE(packets().empty());
  EXPECT_EQ(screens_with(kManually), 1);
  EXPECT_EQ(screens_with("You Are Now Hosting FDL 123 (Pictures)!"), 1);
}

TEST_F(FdlHostingTest, AnnouncementCutsTheDescriptionToFifty) {
  start_hosting();
  // 60 characters go in; the digits mark the ten that have to be gone, from the mail and from this
  // string too.
  std::string description = std::string(50, 'D') + "0123456789";
  EXPECT_EQ(send_new_fdl_info(123, description, false, true), 0);
  EXPECT_EQ(description, std::string(50, 'D'));
  const auto mails = packets();
  ASSERT_EQ(mails.size(), 1U);
  EXPECT_EQ(mail_lines(mails[0])[6], " 123     4567    .P..    " + std::string(50, 'D'));
}

TEST_F(FdlHostingTest, LongestConfirmationIsCutToTheScreen) {
  start_hosting();
  // The menu the operation runs from.
  wopen(10, 29, 17, 50, kit::kBoxDouble, 0x1C, 0x1B);
  wprints(0, 0, 0x1B, "MENU");
  const std::string description(49, 'W');
  host("-32768", description.c_str(), "N", "N", "N");
  new_fdl();
  // The text is 83 characters: 24 up to the number, 6 for -32768, 2 for the blank and bracket, 49
  // for the description and 2 at the end. The box keeps 78, so 46 of the W remain, and with its
  // two borders it fills all 80 columns.
  const std::string text = "You Are Now Hosting FDL -32768 (" + description + ")!";
  const auto& shots = kit::key_wait_screens();
  EXPECT_TRUE(std::any_of(shots.begin(), shots.end(), [&](const kit::ScreenShot& s) {
    return s.text(9) == std::string("\xBA") + text.substr(0, 78) + "\xBA";
  })) << "the box spans the screen";
  EXPECT_EQ(net_lines("FDL.CFG").back(), "-32768 GENERAL C:\\BBS\\FILES\\GENERAL\\");
  EXPECT_TRUE(kit::screen().contains("MENU")) << "the menu stays open";
}

TEST_F(FdlHostingTest, ExistingSubscriberListIsEmptiedOnlyWhenTheSysopGoesOn) {
  struct Case {
    const char* answer;
    bool hosted;
  };
  for (const Case c : {Case{"N", false}, Case{"Y", true}}) {
    SCOPED_TRACE(c.answer);
    start_hosting();
    write_net_lines("F123.NET", {"12"});
    type_line("123");
    // The warning follows the number directly, so its answer is queued ahead of the description.
    // After N the hosting is over, and no more answers are queued.
    kit::push_text(c.answer);
    if (c.hosted) {
      type_line("Pictures");
      kit::push_text("NN");
      type_line("1");
      kit::push_text("N");
    }
    new_fdl();
    EXPECT_EQ(screens_with("Warning!  F123.NET Already Exists!  Continue?"), 1);
    EXPECT_EQ(net_lines("F123.NET"),
              c.hosted ? std::vector<std::string>{} : std::vector<std::string>{"12"});
    EXPECT_EQ(net_lines("FDL.CFG").size(), c.hosted ? 2U : 1U);
    TearDown();
    SetUp();
  }
}

TEST_F(FdlHostingTest, ExistingFdlCfgLineIsReplacedOnlyWhenAsked) {
  // FDL 123 stands on both sides of another list's line, which shows that only its first line
  // changes and that the order is kept.
  const std::vector<std::string> lines = {"123 OLD C:\\OLD\\", kHostedLine,
                                          "123 OLDER C:\\OLDER\\"};
  struct Case {
    const char* answer;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"N", lines},
      {"Y", {kNewLine, kHostedLine, "123 OLDER C:\\OLDER\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    start_hosting();
    write_net_lines("FDL.CFG", lines);
    // No key is queued for the question here. Keeping the old line is not a failure, so the result
    // is still 0.
    EXPECT_EQ(add_new_fdl_line(123, "GENERAL", "C:\\BBS\\FILES\\GENERAL\\"), 0);
    EXPECT_EQ(net_lines("FDL.CFG"), lines) << "no answer keeps the line";
    // Starts the screens and keys afresh, so that the counts of 1 below belong to the second call
    // alone.
    kit::use_test_backend();
    kit::push_text(c.answer);
    EXPECT_EQ(add_new_fdl_line(123, "GENERAL", "C:\\BBS\\FILES\\GENERAL\\"), 0);
    EXPECT_EQ(net_lines("FDL.CFG"), c.expected);
    EXPECT_EQ(screens_with("Entry Already Exists in FDL.CFG!"), 1);
    EXPECT_EQ(screens_with("Replace? "), 1);
    EXPECT_EQ(screens_with("123 OLD C:\\OLD\\"), 1);
    TearDown();
    SetUp();
  }
}

TEST_F(FdlHostingTest, FirstHostedFdlMakesFdlCfg) {
  start_hosting();
  fs::remove(bbs_->net_file("FDL.CFG"));
  // The file was removed behind the platform layer's back, so the names it remembers have to be
  // dropped before the next lookup.
  platform::forget_cached_names();
  EXPECT_EQ(add_new_fdl_line(123, "GENERAL", "C:\\BBS\\FILES\\GENERAL\\"), 0);
  // Compared as bytes because the CR LF at the end is part of what is checked.
  EXPECT_EQ(net_bytes("FDL.CFG"), std::string(kNewLine) + "\r\n");
}

TEST_F(FdlHostingTest, HostingLeftOnTheWayWritesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    const char* questions;
    const char* message;
  };
  // Each case leaves the dialogue one step later than the one before, from the number to the
  // directory. None may leave a trace, so nothing can be written until the last of these answers
  // is accepted.
  const Case cases[] = {
      {"blank number", {""}, "", nullptr},
      {"blank description", {"123", ""}, "", nullptr},
      {"Q at the first question", {"123", "Pictures"}, "Q", nullptr},
      {"q at the second question", {"123", "Pictures"}, "Yq", nullptr},
      {"directory beyond the table", {"123", "Pictures", "4"}, "NN", "Invalid Directory Number!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_hosting();
    type_line(c.lines[0]);
    if (c.lines.size() > 1) {
      type_line(c.lines[1]);
    }
    // The two questions lie between the description and the directory number, hence the push at
    // this point. "Yq" answers the first with Y and leaves at the second.
    kit::push_text(c.questions);
    if (c.lines.size() > 2) {
      type_line(c.lines[2]);
    }
    new_fdl();
    EXPECT_EQ(net_lines("FDL.CFG"), std::vector<std::string>{kHostedLine});
    EXPECT_FALSE(fs::exists(bbs_->net_file("F123.NET")));
    EXPECT_TRUE(packets().empty());
    if (c.message != nullptr) {
      EXPECT_EQ(screens_with(c.message), 1);
    }
    TearDown();
    SetUp();
  }
}

} // namespace

namespace {

// An FDL.CFG that cannot be rewritten (here one that exists but is held locked by another
// program) stops the hosting: the FDL is not hosted here, so no subscriber list is made, no
// announcement goes out and no confirmation claims it.
TEST_F(FdlHostingTest, AnFdlCfgThatCannotBeWrittenStopsTheHosting) {
  start_hosting();
  const std::string before = net_bytes("FDL.CFG");
  const fixture::HeldLock lock(bbs_->net_file("FDL.CFG"));
  // Without a lock really held, the hosting would simply succeed and the checks below would fail
  // for the wrong reason.
  ASSERT_TRUE(lock.held());
  // The answer to the mail question is queued as well, so its absence from the screens shows that
  // the hosting stopped before it.
  host("123", "Pictures", "Y", "N", "Y");
  new_fdl();
  EXPECT_EQ(screens_with("Error Writing FDL.CFG!"), 1);
  EXPECT_EQ(screens_with("You Are Now Hosting FDL"), 0);
  EXPECT_EQ(screens_with("Send FDL Add Info To FDL Coordinator?"), 0);
  EXPECT_FALSE(fs::exists(bbs_->net_file("F123.NET")));
  EXPECT_TRUE(packets().empty());
  EXPECT_EQ(net_bytes("FDL.CFG"), before);
}

} // namespace

} // namespace fdl
