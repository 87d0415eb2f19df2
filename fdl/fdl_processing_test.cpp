/*
 * Runs the processing of hosted FDLs end to end on a fixture BBS. A test shapes a plan with
 * hosting(), lays it down with start(), runs process_fdl() or update_fdl_date(), then compares the
 * jobs the sender received, the bytes of the mark file and the screens seen at key waits. The
 * clock stands at 855000000, so that number in FDL300.MRK proves the mark moved, while kMark
 * proves it was left alone. Tests that loop over cases call TearDown() and SetUp() between them,
 * so that no case inherits the jobs, screens or files of the one before.
 */
#include "fdl/fdl_processing.h"

#include "fixture/fdl_test_bbs.h"
#include "requests/list_records.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fdl {

namespace {

using namespace fdl_test;

// The mark lies 100,000 seconds after the fixture's clock, so a moved mark cannot be mistaken for
// the old one. Upload times count against the mark alone: a file dated after the current time is
// still expected to go out.
constexpr std::uint32_t kMark = 855'100'000;
constexpr const char* kFdlDir = "C:\\BBS\\FILES\\FDL\\";

// An excluded node of 0 leaves nobody out, so such a file goes to both subscribers.
fixture::FilePlan file(const char* name, std::uint32_t uploaded, std::uint16_t excluded = 0) {
  return {name, std::string("About ") + name, 100, true, uploaded, excluded};
}

// The standard BBS whose hosted FDL 300 takes its files from a directory of these files,
// with this mark (none: the FDL was never processed).
fixture::BbsPlan hosting(std::vector<fixture::FilePlan> files,
                         std::optional<std::uint32_t> mark = kMark) {
  // Only FDL 300 is redirected to the new directory and given the mark; its subscribers, 12 and
  // 312, come from the standard plan, and the other FDLs keep what that plan gives them.
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.directories.push_back(
      {"FDL Files", "FDLFILES", kFdlDir, 0, fixture::DirClass::regular, std::move(files), true});
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.number == 300) {
      fdl.dir_file = "FDLFILES";
      fdl.dir_path = kFdlDir;
      fdl.mark = mark;
    }
  }
  return plan;
}

// The entries surround the mark of 855100000: 855099900 and 855100000 stay behind, 855100001 goes
// to 12 and 312, and 855100005 goes to 12 alone because its excluded node is 312.
const std::vector<fixture::FilePlan> kFiles = {
    file("OLD.ZIP", kMark - 100),
    file("AT.ZIP", kMark),
    file("AFTER.ZIP", kMark + 1),
    file("EXCL.ZIP", kMark + 5, 312),
};

// Adds a comparable form of the sender's jobs and a way to start processing without the FDL
// prompt.
class FdlProcessingTest : public FdlTest {
protected:
  // Each job the sender ran: the file it was given and the destinations.
  std::vector<std::pair<std::string, std::vector<std::uint16_t>>> sent() const {
    std::vector<std::pair<std::string, std::vector<std::uint16_t>>> jobs;
    for (const auto& job : bbs_->herald_jobs()) {
      const auto decoded = job.job();
      // A job without arguments or with an unreadable job file is kept with an empty name or node
      // list instead of being skipped, so the number of sender runs stays right and the comparison
      // fails visibly.
      jobs.emplace_back(job.arguments.empty() ? "" : job.arguments.front(),
                        decoded ? decoded->nodes : std::vector<std::uint16_t>{});
    }
    return jobs;
  }

  void process_from_command_line(std::int16_t fdl) {
    // With the command line flag set, process_fdl() takes the choice from orb.thisfdl; without it
    // the prompt would wait for keys the test has not pushed.
    orb.command_line = 1;
    orb.thisfdl = fdl;
    process_fdl();
  }
};

using Sent = std::vector<std::pair<std::string, std::vector<std::uint16_t>>>;

TEST_F(FdlProcessingTest, FirstProcessingOnlyCreatesTheMark) {
  // Two of these files are later than kMark, but without a mark there is nothing to compare them
  // with, so the whole directory counts as already handled.
  start(hosting(kFiles, std::nullopt));
  process_from_command_line(0);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(net_bytes("FDL300.MRK"), "855000000");
}

TEST_F(FdlProcessingTest, FilesAfterTheMarkGoToTheSubscribersAndTheMarkMoves) {
  start(hosting(kFiles));
  process_from_command_line(0);
  EXPECT_EQ(sent(), (Sent{{"C:\\BBS\\FILES\\FDL\\AFTER.ZIP", {12, 312}},
                          {"C:\\BBS\\FILES\\FDL\\EXCL.ZIP", {12}}}))
      << "the same second as the mark is not later; the excluded node is left out";
  // The mark takes the time of the processing, not the newest upload time, which would be
  // 855100005.
  EXPECT_EQ(net_bytes("FDL300.MRK"), "855000000");
  EXPECT_GT(screens_with("Processing FDL 300"), 0) << "shown under the hand-offs";
  EXPECT_EQ(screens_with("FDL 300 Processed!"), 1);
}

TEST_F(FdlProcessingTest, OnlyTheFirstWellFormedLineOfTheFdlCounts) {
  start(hosting(kFiles));
  // The first three lines lack a number, a database or a directory, and the fourth belongs to FDL
  // 200. The fifth is the first complete line for 300, so the GENERAL line after it is ignored.
  // Its lower-case path is expected in upper case in the jobs.
  write_net_lines("FDL.CFG", {
                                 "a line of garbage",
                                 "300",
                                 "300 FDLFILES",
                                 "200 GENERAL C:\\BBS\\FILES\\GENERAL\\",
                                 "300 fdlfiles c:\\bbs\\files\\fdl\\",
                                 "300 GENERAL C:\\BBS\\FILES\\GENERAL\\",
                             });
  process_from_command_line(300);
  EXPECT_EQ(sent(), (Sent{{"C:\\BBS\\FILES\\FDL\\AFTER.ZIP", {12, 312}},
                          {"C:\\BBS\\FILES\\FDL\\EXCL.ZIP", {12}}}));
}

TEST_F(FdlProcessingTest, HostedFdlsAreProcessedInCatalogueOrder) {
  fixture::BbsPlan plan = hosting(kFiles);
  plan.directories.push_back({"More FDL Files",
                              "MOREFDL",
                              "C:\\BBS\\FILES\\MORE\\",
                              0,
                              fixture::DirClass::regular,
                              {file("MORE.ZIP", kMark + 9)},
                              true});
  fixture::FdlPlan more;
  more.number = 350;
  more.name = "More Files";
  more.hosted = true;
  more.subscribers = {"45"};
  more.mark = kMark;
  more.dir_file = "MOREFDL";
  more.dir_path = "C:\\BBS\\FILES\\MORE\\";
  // FDL 350 goes in front of 300, so catalogue order and numeric order differ and a table sorted
  // by number would fail the checks below.
  plan.fdls.insert(plan.fdls.begin(), more);
  start(plan);

  process_from_command_line(0);
  ASSERT_EQ(fdl_state.mark, 2);
  EXPECT_EQ(fdl_state.fdlmark[0], 350);
  EXPECT_EQ(fdl_state.fdlmark[1], 300);
  // One FDL is finished before the next begins: the file of 350 comes first although its upload
  // time, kMark + 9, is the latest of all.
  EXPECT_EQ(sent(), (Sent{{"C:\\BBS\\FILES\\MORE\\MORE.ZIP", {45}},
                          {"C:\\BBS\\FILES\\FDL\\AFTER.ZIP", {12, 312}},
                          {"C:\\BBS\\FILES\\FDL\\EXCL.ZIP", {12}}}));
}

TEST_F(FdlProcessingTest, FdlNotHostedHereProcessesNothing) {
  start(hosting(kFiles));
  process_from_command_line(200);
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(net_bytes("FDL300.MRK"), std::to_string(kMark));
  // Choosing an FDL outside the hosted table must not create a mark for it, nor may it fall back
  // to processing the hosted 300.
  EXPECT_FALSE(fs::exists(bbs_->net_file("FDL200.MRK")));
  EXPECT_EQ(screens_with("Processing FDL"), 0);
}

TEST_F(FdlProcessingTest, MarkWithoutANumberIsWrittenAnewAndNothingSent) {
  // The contents cover an empty file, a word, a negative number, a value above the 32-bit limit of
  // 4294967295, and blanks with a line end. None may be taken as mark 0, which would send the
  // whole directory.
  for (const char* content : {"", "garbage", "-5", "99999999999", " \r\n"}) {
    SCOPED_TRACE(content);
    start(hosting(kFiles));
    write_net_bytes("FDL300.MRK", content);
    process_from_command_line(0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(net_bytes("FDL300.MRK"), "855000000");
    EXPECT_NE(program_log().find("!! FDL300.MRK holds no time: marked anew, nothing sent\r\n"),
              std::string::npos);
    // TearDown() has to come before SetUp(): it puts the real clock back, which a second SetUp()
    // alone would lose by saving the fake one as the previous clock. The last SetUp() leaves a
    // state that the test framework's own TearDown() can take down.
    TearDown();
    SetUp();
  }
}

TEST_F(FdlProcessingTest, EntryCountBeyondTheRecordsStopsAtTheLastWholeOne) {
  auto& bbs = start(hosting({file("ONE.ZIP", kMark + 1), file("TWO.ZIP", kMark + 2)}));
  std::vector<std::uint8_t> dir = fixture::read_bytes(bbs.data_file("FDLFILES.DIR"));
  // Two files make three records because the header occupies the first one.
  ASSERT_EQ(dir.size(), 3 * requests::DirEntryRecord::kSize);
  // The header now claims 40 entries where two stand, and the 50 bytes added below are too few for
  // another record. Reading has to end after TWO.ZIP without using that tail.
  dir[140] = 40; // entry_count
  dir.resize(dir.size() + 50, 0x41);
  fixture::write_bytes(bbs.data_file("FDLFILES.DIR"), dir);

  process_from_command_line(300);
  EXPECT_EQ(sent(), (Sent{{"C:\\BBS\\FILES\\FDL\\ONE.ZIP", {12, 312}},
                          {"C:\\BBS\\FILES\\FDL\\TWO.ZIP", {12, 312}}}));
}

TEST_F(FdlProcessingTest, ALargeDatabaseSendsEachNewerEntryOnceInItsOrder) {
  // Databases of several reads, with newer entries at the edges of the reads. The header's
  // count is in its lower half; the upper half may be set and is no part of it. A count
  // beyond the records present ends at the last whole one.
  constexpr int kBlock = static_cast<int>(kDirEntriesPerRead);
  struct Case {
    const char* what;
    int entries;            // in the database
    int count;              // in its header
    std::uint8_t upper;     // the third byte of the count field
    std::size_t torn;       // bytes cut from the end of the last entry
    std::vector<int> newer; // the entries uploaded after the mark
  };
  const Case cases[] = {
      {"1,300 entries, 1,250 counted beneath a set upper half",
       1300,
       1250,
       0x01,
       0,
       {0, 255, 256, 511, 512, 1023, 1024, 1249, 1250, 1299}},
      {"three blocks and a torn tail",
       3 * kBlock + 10,
       3 * kBlock + 10,
       0,
       72,
       {0, kBlock - 1, kBlock, 2 * kBlock - 1, 2 * kBlock, 3 * kBlock - 1, 3 * kBlock,
        3 * kBlock + 8, 3 * kBlock + 9}},
      {"a torn entry alone in the last block",
       2 * kBlock + 1,
       2 * kBlock + 1,
       0,
       44,
       {kBlock - 1, kBlock, 2 * kBlock - 1, 2 * kBlock}},
      {"the file ends on a block boundary before the count",
       2 * kBlock,
       2 * kBlock + 40,
       0,
       0,
       {0, 2 * kBlock - 1}},
      {"the count ends on a block boundary before the file",
       2 * kBlock + 5,
       2 * kBlock,
       0,
       0,
       {kBlock, 2 * kBlock - 1, 2 * kBlock, 2 * kBlock + 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<fixture::FilePlan> files;
    for (int i = 0; i < c.entries; ++i) {
      const bool is_newer = std::find(c.newer.begin(), c.newer.end(), i) != c.newer.end();
      // Each newer entry gets its own second after the mark, kMark + 1 for entry 0 and kMark + 2
      // for entry 1, while the others lie one second before it.
      fixture::FilePlan f = file(fixture::printf_text("F%04d.ZIP", i).c_str(),
                                 is_newer ? kMark + 1 + static_cast<std::uint32_t>(i) : kMark - 1);
      // An older entry needs no file, since the mark already rules it out. Newer entries beyond
      // the count do get one, so reading too far shows up as an extra job instead of being passed
      // over as a missing file.
      f.on_disk = is_newer;
      files.push_back(f);
    }
    auto& bbs = start(hosting(files));
    std::vector<std::uint8_t> dir = fixture::read_bytes(bbs.data_file("FDLFILES.DIR"));
    ASSERT_EQ(dir.size(),
              (static_cast<std::size_t>(c.entries) + 1) * requests::DirEntryRecord::kSize);
    const std::size_t count_at = 140; // entry_count
    // The count is stored low byte first: 1250 becomes 0xE2, 0x04. With 0x01 in the third byte, a
    // four-byte reading would give 66786 and wrongly send entries 1250 and 1299.
    dir[count_at] = static_cast<std::uint8_t>(c.count & 0xFF);
    dir[count_at + 1] = static_cast<std::uint8_t>(c.count >> 8);
    dir[count_at + 2] = c.upper;
    dir.resize(dir.size() - c.torn);
    fixture::write_bytes(bbs.data_file("FDLFILES.DIR"), dir);

    process_from_command_line(300);
    // The cut is shorter than a record, so it costs exactly the last entry. With 3 * kBlock + 10
    // entries, number 3 * kBlock + 8 is still sent and 3 * kBlock + 9 is not.
    const int whole = c.entries - (c.torn > 0 ? 1 : 0);
    Sent want;
    for (const int i : c.newer) {
      if (i < c.count && i < whole) {
        want.push_back({fixture::printf_text("C:\\BBS\\FILES\\FDL\\F%04d.ZIP", i), {12, 312}});
      }
    }
    EXPECT_EQ(sent(), want);
    TearDown();
    SetUp();
  }
}

// Without FDL.CFG, the FDL's line in it or the directory's database the new files cannot
// be found: nothing is sent and the mark stays, so that they go out once it is back.
TEST_F(FdlProcessingTest, NewFilesThatCannotBeLookedForKeepTheMark) {
  struct Case {
    const char* what;
    const char* removed; // null: FDL.CFG holds only another FDL's line
    const char* message;
  };
  const Case cases[] = {
      {"no FDL.CFG", "FDL.CFG", "Error Opening FDL.CFG"},
      {"no line in FDL.CFG", nullptr, nullptr},
      {"no file database", "FDLFILES.DIR", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto& bbs = start(hosting(kFiles));
    if (c.removed != nullptr) {
      // The name is removed from both directories because the cases differ in where their file
      // lives; removing a file that is not there does nothing.
      fs::remove(bbs.net_file(c.removed));
      fs::remove(bbs.data_file(c.removed));
    } else {
      write_net_lines("FDL.CFG", {"200 GENERAL C:\\BBS\\FILES\\GENERAL\\"});
    }
    // The files vanished without the path lookup knowing, so its remembered names must be dropped
    // or a removed file could still seem to exist.
    platform::forget_cached_names();
    process_from_command_line(0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(net_bytes("FDL300.MRK"), std::to_string(kMark));
    if (c.message != nullptr) {
      EXPECT_EQ(screens_with(c.message), 1);
    }
    // The message carries no number because no file was found to count; after failed sends it
    // reads "2 Files Not Sent!" instead.
    EXPECT_EQ(screens_with("FDL 300: Files Not Sent!  Mark Kept For The Next Processing!"), 1);
    EXPECT_EQ(screens_with("FDL 300 Mark Kept!"), 1);
    EXPECT_EQ(screens_with("FDL 300 Processed!"), 0);
    TearDown();
    SetUp();
  }
}

// A failing sender leaves the mark as it was; the next processing with a working sender
// sends the same files.
TEST_F(FdlProcessingTest, FailedSendKeepsTheMarkForTheNextProcessing) {
  auto& bbs = start(hosting(kFiles));
  bbs.set_herald_exit_code(7);
  process_from_command_line(300);
  // The first failure does not stop the run: the second file is still handed over, and both count
  // as not sent.
  EXPECT_EQ(sent().size(), 2U);
  EXPECT_EQ(net_bytes("FDL300.MRK"), std::to_string(kMark));
  EXPECT_EQ(screens_with("FDL 300: 2 Files Not Sent!  Mark Kept For The Next Processing!"), 1);
  EXPECT_EQ(screens_with("File Sent to"), 0);

  bbs.set_herald_exit_code(0);
  process_from_command_line(300);
  const Sent jobs = sent();
  ASSERT_EQ(jobs.size(), 4U);
  // The job list goes on growing across both runs, so the repeated files are entries 2 and 3 of
  // four.
  EXPECT_EQ(Sent(jobs.begin() + 2, jobs.end()), (Sent{{"C:\\BBS\\FILES\\FDL\\AFTER.ZIP", {12, 312}},
                                                      {"C:\\BBS\\FILES\\FDL\\EXCL.ZIP", {12}}}));
  EXPECT_EQ(net_bytes("FDL300.MRK"), "855000000");
}

TEST_F(FdlProcessingTest, WithoutHostedFdlsNothingIsProcessed) {
  struct Case {
    const char* what;
    bool catalogue;
    const char* message;
  };
  const Case cases[] = {
      {"none hosted", true, "No FDL's Hosted"},
      {"no catalogue", false, "\xFE Error Reading FDLDATA.FDL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::BbsPlan plan = fixture::standard_bbs();
    for (fixture::FdlPlan& fdl : plan.fdls) {
      // The catalogue keeps its records but none names this system as host, which is a different
      // path from the missing catalogue of the second case.
      fdl.hosted = false;
    }
    auto& bbs = start(plan);
    if (!c.catalogue) {
      fs::remove(bbs.net_file("FDLDATA.FDL"));
      platform::forget_cached_names();
    }
    process_from_command_line(0);
    EXPECT_EQ(get_fdl2(), 0);
    // The message is expected twice, once from process_fdl() and once from the direct call of
    // get_fdl2() above.
    EXPECT_EQ(screens_with(c.message), 2);
    EXPECT_TRUE(sent().empty());
    TearDown();
    SetUp();
  }
}

TEST_F(FdlProcessingTest, InteractiveProcessingAsksForTheFdl) {
  start(hosting(kFiles));
  type_line("300");
  process_fdl();
  EXPECT_EQ(sent().size(), 2U);
  EXPECT_EQ(fdl_state.listmode, 1) << "F1 lists the hosted FDLs";
  // The counts stand in the bottom border of the processing window, under its outcome.
  bool counted = false;
  for (const kit::ScreenShot& shot : kit::key_wait_screens()) {
    counted = counted ||
              (shot.contains("FDL 300 Processed!") &&
               shot.trimmed(7).find("\xCD 2 files to 2 subscribers \xCD") != std::string::npos);
  }
  EXPECT_TRUE(counted);

  kit::use_test_backend();
  kit::push_keys({kit::kKeyEsc});
  process_fdl();
  // Esc chooses no FDL, so the job count below stays at the two of the first run.
  EXPECT_EQ(orb.thisfdl, -1);
  EXPECT_EQ(sent().size(), 2U);
}

TEST_F(FdlProcessingTest, UpdatingTheMarksSendsNothing) {
  start(hosting(kFiles));
  // A blank entry chooses all hosted FDLs.
  type_line("");
  update_fdl_date();
  EXPECT_TRUE(sent().empty());
  EXPECT_EQ(net_bytes("FDL300.MRK"), "855000000");
  EXPECT_EQ(screens_with("FDL Date Marks Processed!"), 1);

  // The clock moves on by a minute so that a mark written despite Esc would read 855000060 and be
  // noticed.
  clock_.set(kNow + 60);
  kit::use_test_backend();
  kit::push_keys({kit::kKeyEsc});
  update_fdl_date();
  EXPECT_EQ(net_bytes("FDL300.MRK"), "855000000") << "Esc leaves the marks";
}

} // namespace

} // namespace fdl
