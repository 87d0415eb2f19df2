/*
 * Runs file postings on a test BBS and checks the jobs the sender receives, the screens shown and
 * the counters left behind. Job contents are compared byte for byte with a job built by fdl_job,
 * or by their decoded destination list alone. The call to start() comes first in the tests, since
 * it returns the BBS object that gives access to the directories and the recorded jobs. Keys for
 * the interactive form are queued before send_to_fdl is called, because the form reads them during
 * that call. Loops over cases share one BBS, so recorded jobs add up, while the test backend is
 * renewed where screens are counted.
 */
#include "fdl/fdl_posting.h"

#include "fixture/fdl_test_bbs.h"
#include "services/drive_table.h"

#include <gtest/gtest.h>

namespace fdl {

namespace {

using namespace fdl_test;

constexpr const char* kKestrelDir = "C:\\BBS\\FILES\\KESTREL\\";
constexpr const char* kOrbZip = "C:\\BBS\\FILES\\KESTREL\\ORB128.ZIP";

// An FDL job from node 1234: the header, the destinations, the request record.
std::vector<std::uint8_t> fdl_job(const std::vector<std::uint16_t>& nodes, std::string_view name,
                                  std::string_view description, std::int16_t fdl) {
  const std::size_t n = nodes.size();
  // The size depends on the node count: two destinations give 24 + 4 + 208 = 236 bytes.
  Bytes b(24 + 2 * n + 208);
  b.u16(0, 0).u16(2, 1).u16(4, 1234).u16(6, 1).u16(8, 15).u16(10, 0);
  b.u16(12, static_cast<std::uint16_t>(n)).u32(14, static_cast<std::uint32_t>(kNow));
  b.u32(18, 0).u16(22, 601);
  for (std::size_t i = 0; i < n; ++i) {
    b.u16(24 + 2 * i, nodes[i]);
  }
  // The request record starts right behind the node list, so its offsets shift by two bytes per
  // destination. With two nodes r is 28, which puts the description at 45 and the FDL number at
  // 110.
  const std::size_t r = 24 + 2 * n;
  b.text(r, name).text(r + 17, description).u16(r + 80, 1);
  b.u16(r + 82, static_cast<std::uint16_t>(fdl)).text(r + 88, "Kestrel Test BBS");
  b.text(r + 148, "KESTREL").u16(r + 164, 0).u16(r + 166, 1).text(r + 168, "KESTREL");
  b.u16(r + 184, 1234).u16(r + 186, 1);
  return b.get();
}

// The job the sender was given, cut to the length of the expected one: the job file is
// rewritten in place and never shortened.
std::vector<std::uint8_t> job_bytes(const fixture::HeraldJob& job, std::size_t size) {
  // A missing or too short job file gives an empty vector, so the comparison with the expected
  // bytes fails instead of reading past the end.
  if (!job.job_file || job.job_file->size() < size) {
    return {};
  }
  return {job.job_file->begin(), job.job_file->begin() + static_cast<std::ptrdiff_t>(size)};
}

class FdlPostingTest : public FdlTest {
protected:
  // A job that cannot be decoded gives an empty list, the same as a job without destinations;
  // callers therefore assert the number of jobs first.
  std::vector<std::uint16_t> destinations_of(const fixture::HeraldJob& job) const {
    const auto decoded = job.job();
    return decoded ? decoded->nodes : std::vector<std::uint16_t>{};
  }
};

TEST_F(FdlPostingTest, JobNamesTheFileTheSubscribersAndTheFdl) {
  auto& bbs = start();
  // The blanks inside the name must be gone in the job and in the path. The percent sign and the
  // apostrophe must arrive unchanged, so the description may not be used as a format string on its
  // way.
  EXPECT_EQ(send_file2("ORB128  .ZIP", kKestrelDir, 300, 0, "100% ORB, the sysop's friend"), 0);

  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 1U);
  const auto expected = fdl_job({12, 312}, "ORB128.ZIP", "100% ORB, the sysop's friend", 300);
  EXPECT_EQ(job_bytes(jobs[0], expected.size()), expected);
  // The sender gets the file's whole path first and the network directory second, and it must also
  // be started in that directory.
  EXPECT_EQ(jobs[0].arguments, (std::vector<std::string>{kOrbZip, "C:\\BBS\\KESTREL\\"}));
  EXPECT_EQ(jobs[0].directory, fs::canonical(bbs.net_dir()));
  EXPECT_EQ(screens_with("FDL 300 - Sending ORB128.ZIP"), 2);
  EXPECT_EQ(screens_with("Sending To @12"), 1);
  EXPECT_EQ(screens_with("Sending To @312"), 1);
  EXPECT_EQ(screens_with("File Sent to 2 Systems!"), 1);
  EXPECT_TRUE(network_log().empty()) << "a posting is not logged";
}

TEST_F(FdlPostingTest, SubscriberListGivesTheDestinations) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::uint16_t excluded;
    std::vector<std::uint16_t> nodes;
  };
  const Case cases[] = {
      {"a node listed twice is sent to twice", {"12", "312", "12"}, 0, {12, 312, 12}},
      {"blank, zero and words give none", {"", "0", " ", "none", "-"}, 0, {}},
      {"the excluded node is left out", {"12", "312", "45", "312"}, 312, {12, 45}},
      {"what follows the digits is ignored, however long the line",
       {"12abc", "  7", "x12", "5" + std::string(100, ' ') + "7"},
       0,
       {12, 7, 5}},
  };
  auto& bbs = start();
  std::size_t jobs_so_far = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new backend makes the screen count belong to this case alone: the first and the last case
    // both end with "File Sent to 3 Systems!", and each expects to find it once.
    kit::use_test_backend();
    write_net_lines("F300.NET", c.lines);
    EXPECT_EQ(send_file2("ORB128.ZIP", kKestrelDir, 300, c.excluded, "d"), 0);
    const auto jobs = bbs.herald_jobs();
    // Recorded jobs are not cleared between cases, so the expected total rises by one per round
    // and the newest job is the last.
    ASSERT_EQ(jobs.size(), ++jobs_so_far) << "the sender runs also for no destination";
    EXPECT_EQ(destinations_of(jobs.back()), c.nodes);
    EXPECT_EQ(screens_with("File Sent to " + std::to_string(c.nodes.size()) + " Systems!"), 1);
  }
}

TEST_F(FdlPostingTest, MoreThanAHundredSubscribersGoOutInJobsOfAHundred) {
  auto& bbs = start();
  std::vector<std::string> lines;
  std::vector<std::uint16_t> all;
  // Nodes 1001 to 1250 are 250 subscribers, which must be split into jobs of 100, 100 and 50.
  for (std::uint16_t node = 1001; node <= 1250; ++node) {
    lines.push_back(std::to_string(node));
    all.push_back(node);
  }
  write_net_lines("F300.NET", lines);
  EXPECT_EQ(send_file2("ORB128.ZIP", kKestrelDir, 300, 0, "d"), 0);

  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 3U);
  std::vector<std::uint16_t> sent;
  for (const auto& job : jobs) {
    const auto nodes = destinations_of(job);
    EXPECT_LE(nodes.size(), 100U);
    sent.insert(sent.end(), nodes.begin(), nodes.end());
  }
  // Joining the jobs' lists in order must give back the whole list, which shows that no node is
  // lost, repeated or moved where one job ends and the next begins.
  EXPECT_EQ(sent, all);
  EXPECT_EQ(screens_with("File Sent to 250 Systems!"), 1);
}

TEST_F(FdlPostingTest, FileIsLookedForBelowTheMainDirectoryThenInTheNetworkDirectory) {
  auto& bbs = start();
  fixture::write_bytes(bbs.main_dir() / "FILES" / "KESTREL" / "MAIN.ZIP", "main");
  fixture::write_bytes(bbs.net_file("NETONLY.ZIP"), "net");
  // The two files were written directly to disk, so cached directory names are dropped before the
  // lookups; otherwise a name remembered from before could hide them.
  platform::forget_cached_names();
  struct Case {
    const char* name;
    const char* directory;
    const char* sent;
  };
  // MAIN.ZIP is found relative to the main directory with or without a closing backslash.
  // NETONLY.ZIP is not in the directory given, so the search has to go on to the network
  // directory.
  const Case cases[] = {
      {"MAIN.ZIP", "FILES\\KESTREL\\", "C:\\BBS\\FILES\\KESTREL\\MAIN.ZIP"},
      {"MAIN.ZIP", "FILES\\KESTREL", "C:\\BBS\\FILES\\KESTREL\\MAIN.ZIP"},
      {"NETONLY.ZIP", "", "C:\\BBS\\KESTREL\\NETONLY.ZIP"},
      {"NETONLY.ZIP", kKestrelDir, "C:\\BBS\\KESTREL\\NETONLY.ZIP"},
  };
  std::size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory) + c.name);
    EXPECT_EQ(send_file2(c.name, c.directory, 300, 0, "d"), 0);
    const auto jobs = bbs.herald_jobs();
    ASSERT_EQ(jobs.size(), ++count);
    EXPECT_EQ(jobs.back().arguments.front(), c.sent);
  }
}

TEST_F(FdlPostingTest, NothingIsSentWithoutTheFileOrTheSubscriberList) {
  struct Case {
    const char* what;
    const char* name;
    std::int16_t fdl;
    bool message;
  };
  // The first three cases fail on the file itself and show the message. The last names a file that
  // exists, so the missing list for FDL 200 ends the posting with 1 but without that message.
  const Case cases[] = {
      {"missing in both places", "NOSUCH.ZIP", 300, true},
      {"a name that climbs out of the directory", "..\\..\\BBS\\DATA\\CONFIG.DAT", 300, true},
      {"a pattern", "*.ZIP", 300, true},
      {"no subscriber list here", "ORB128.ZIP", 200, false},
  };
  auto& bbs = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    EXPECT_EQ(send_file2(c.name, kKestrelDir, c.fdl, 0, "d"), 1);
    EXPECT_EQ(screens_with("\xFE Bad or Missing File. No File Processed."), c.message ? 1 : 0);
    EXPECT_EQ(screens_with("File Sent to"), 0);
  }
  EXPECT_TRUE(bbs.herald_jobs().empty());
}

// A failed job is no send: the error box, then "File Not Sent!" where a send says to how
// many systems the file went, and the file counted as not sent.
TEST_F(FdlPostingTest, FailingSenderIsReportedAndNothingSaysTheFileWent) {
  auto& bbs = start();
  bbs.set_herald_exit_code(3);
  // The counters are shared state that send_file2 adds to, so they start from zero here to make
  // the final 0 and 1 exact.
  fdl_state.files_sent = 0;
  fdl_state.files_not_sent = 0;
  EXPECT_EQ(send_file2("ORB128.ZIP", kKestrelDir, 300, 0, "d"), 3);
  // The sender did run once; the failure comes from its exit status 3, which send_file2 hands back
  // as its own result.
  EXPECT_EQ(bbs.herald_jobs().size(), 1U);
  EXPECT_EQ(screens_with("Error Sending Files!  Error Code [3]!"), 1);
  EXPECT_EQ(screens_with("File Not Sent!"), 1);
  // The shorter text matches both "File Sent to" and "File Not Sent to", so neither form may
  // appear when the only job failed.
  EXPECT_EQ(screens_with("Sent to"), 0);
  EXPECT_EQ(fdl_state.files_sent, 0);
  EXPECT_EQ(fdl_state.files_not_sent, 1);
}

TEST_F(FdlPostingTest, CommandLinePostsTheCommandsFileWithTheDefaultDescription) {
  auto& bbs = start();
  // With command_line set nothing is asked for, so no keys are queued; the file and the FDL come
  // from orb.
  orb.command_line = 1;
  orb.cmd_file = kOrbZip;
  orb.thisfdl = 300;
  send_to_fdl();
  orb.thisfdl = 200;
  send_to_fdl();

  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 1U) << "FDL 200 has no subscriber list here";
  const auto expected = fdl_job({12, 312}, "ORB128.ZIP", "File from @1234.KESTREL", 300);
  EXPECT_EQ(job_bytes(jobs[0], expected.size()), expected);
}

TEST_F(FdlPostingTest, PostingFormSendsTheTypedFile) {
  auto& bbs = start();
  // The lines answer the prompts in order: FDL, file, description. The blank last one selects the
  // default description, which the form also leaves in orb.description.
  type_line("300");
  type_line(kOrbZip);
  type_line("");
  send_to_fdl();

  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 1U);
  const auto expected = fdl_job({12, 312}, "ORB128.ZIP", "File from @1234.KESTREL", 300);
  EXPECT_EQ(job_bytes(jobs[0], expected.size()), expected);
  EXPECT_EQ(orb.description, "File from @1234.KESTREL");
}

TEST_F(FdlPostingTest, PostingFormLeftEarlySendsNothing) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    const char* message;
  };
  // The second case types 300 and Enter, then Enter alone at the file prompt.
  const Case cases[] = {
      {"Esc at the FDL prompt", {kit::kKeyEsc}, "Aborted!"},
      {"blank file name",
       {kit::key_for('3'), kit::key_for('0'), kit::key_for('0'), kit::kKeyEnter, kit::kKeyEnter},
       "Aborted"},
  };
  auto& bbs = start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    send_to_fdl();
    EXPECT_EQ(screens_with(c.message), 1);
  }
  EXPECT_TRUE(bbs.herald_jobs().empty());
}

TEST_F(FdlPostingTest, PostingFormBrowsesForTheFileDriveByDrive) {
  auto& bbs = start();
  fixture::ScopedEnvironment drive_d;
  drive_d.set("ORB_DRIVE_D", bbs.directory(2).string());
  // The drive map is read from the environment, so it is rebuilt after the variable is set and
  // before the drive list is made from it; in another order drive D would not be offered.
  platform::set_drive_map(platform::DriveMap::from_environment());
  make_drive_list();
  const int entry_drive = platform::current_drive();

  type_line("300");
  type_line("?");
  kit::push_text("D");
  kit::push_keys({kit::kKeyEsc}); // leaves the picker: the drive is asked for again
  kit::push_text("D");
  kit::push_keys({kit::kKeyEnter}); // picks the first file, ORB128.ZIP
  type_line("Picked");
  send_to_fdl();

  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].arguments.front(), "D:\\ORB128.ZIP");
  const auto expected = fdl_job({12, 312}, "ORB128.ZIP", "Picked", 300);
  EXPECT_EQ(job_bytes(jobs[0], expected.size()), expected);
  // The drive choice appears once at first and once more after Esc leaves the picker.
  EXPECT_EQ(screens_with("Availible Drives"), 2);
  // Browsing on D must not leave the program there: the drive current at entry is restored.
  EXPECT_EQ(platform::current_drive(), entry_drive);
}

TEST_F(FdlPostingTest, LeavingTheDriveChoiceSendsNothing) {
  auto& bbs = start();
  make_drive_list();
  const int entry_drive = platform::current_drive();
  type_line("300");
  type_line("?");
  // A blank at the drive choice leaves it without a drive, which ends the whole form.
  kit::push_text(" ");
  send_to_fdl();
  EXPECT_TRUE(bbs.herald_jobs().empty());
  EXPECT_EQ(screens_with("Aborted"), 1);
  EXPECT_EQ(platform::current_drive(), entry_drive);
}

} // namespace

} // namespace fdl
