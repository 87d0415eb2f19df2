/*
 * Drives send_file against a BBS built on disk, whose HERALD.EXE leaves a record of the arguments,
 * directory and job file of its runs. A SenderHandoff test calls start() first, because that
 * builds the BBS and sets the shared settings and orb state; it then fills in the orb fields the
 * send reads and calls send_file. Results are checked in ORB$$$$$.TMP, the recorded runs, the logs
 * and the console. Expected job images come from byte offsets written out here, not from
 * encode_sender_job, so an encoding mistake cannot cancel itself out. The SenderNames tests need
 * no BBS and call the helpers directly.
 */
#include "outbound/sender_handoff.h"

#include "fixture/active_bbs.h"
#include "fixture/record_bytes.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/system_clock.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>

namespace outbound {

namespace fs = std::filesystem;

namespace {

// Fixed so that the time in the header can be predicted: job_bytes splits it into the low word
// 17344 at offset 14 and the high word 13046 at offset 16 (13046 * 65536 + 17344 = 855000000).
constexpr std::time_t kNow = 855'000'000;
constexpr const char* kFooPath = "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP";

// A job file image written by hand from the layout: the 24-byte header, the nodes, the
// 208-byte record of a file hand-off.
struct JobLayout {
  // Kept apart from record_to_node because a list send addresses the two differently: the header
  // goes to node 0 while the record carries orb.targsys. A single send has the same node in both.
  std::uint16_t header_to_node = 0;
  std::vector<std::uint16_t> nodes;
  std::string name;
  std::string description;
  std::uint16_t record_to_node = 0;
  std::uint16_t record_to_user = 0;
};

using fixture::Bytes;

// The record follows the nodes directly, so its place moves with the list: offset 24 without
// nodes, 28 with two. The offsets used on r count from the record's own start.
std::vector<std::uint8_t> job_bytes(const JobLayout& job) {
  Bytes b(24 + 2 * job.nodes.size());
  b.u16(0, job.header_to_node);
  b.u16(4, 1234); // origin node
  b.u16(6, 1);    // origin user
  b.u16(8, 15);   // main type
  b.u16(12, static_cast<std::uint16_t>(job.nodes.size()));
  b.u16(14, static_cast<std::uint16_t>(kNow & 0xFFFF));
  b.u16(16, static_cast<std::uint16_t>(kNow >> 16));
  b.u16(22, 601); // handler
  for (std::size_t i = 0; i < job.nodes.size(); ++i) {
    b.u16(24 + 2 * i, job.nodes[i]);
  }
  Bytes r(208);
  r.text(0, job.name);
  r.text(17, job.description);
  r.u16(80, 9);
  // FDL -1 as 16 bits, which a send other than a posting writes.
  r.u16(82, 0xFFFF);
  r.text(88, "Kestrel Test BBS");
  r.text(148, "KESTREL");
  r.u16(164, job.record_to_node);
  r.u16(166, job.record_to_user);
  r.text(168, "KESTREL");
  r.u16(184, 1234);
  r.u16(186, 1);
  std::vector<std::uint8_t> bytes = b.get();
  bytes.insert(bytes.end(), r.get().begin(), r.get().end());
  return bytes;
}

class SenderHandoff : public ::testing::Test {
protected:
  void SetUp() override { platform::set_active_clock(&clock_); }
  // The platform layer was given the address of clock_, so it has to let go of it before the
  // fixture is destroyed.
  void TearDown() override {
    platform::set_active_clock(nullptr);
    bbs_.reset();
  }

  // May run several times in one test: emplace destroys the previous BBS and builds another, which
  // gives each case of a table its own directories and sender. LOG_PATH must be the network
  // directory, since log_lines looks for KESTREL.LOG there.
  void start(fixture::BbsPlan plan = fixture::standard_bbs()) {
    bbs_.emplace(std::move(plan));
    fixture::set_system_state(bbs_->plan());
    settings.LOG_PATH = bbs_->plan().net_dir;
    settings.MAX_LOG = 500;
    kit::use_test_backend();
  }

  // Needs start() to have run, as the list is written into the BBS's network directory.
  // destination_node selects the list send; targsys and targuser end up in the request record.
  void list_send(const std::vector<std::string>& lines) {
    fixture::write_lines(bbs_->net_file("NODES.LST"), lines);
    orb.destination_node = services::kNodeListSend;
    orb.targsys = services::kNodeListSend;
    orb.targuser = 1;
    orb.node_list = "NODES.LST";
  }

  // A log that was never created counts as empty, so a test can assert that nothing was logged.
  std::vector<std::string> log_lines() const {
    if (!fs::exists(bbs_->net_file("KESTREL.LOG"))) {
      return {};
    }
    return fixture::read_lines(bbs_->net_file("KESTREL.LOG"));
  }

  std::vector<std::uint8_t> job_file() const {
    return fixture::read_bytes(bbs_->net_file("ORB$$$$$.TMP"));
  }

  platform::FakeClock clock_{kNow};
  std::optional<fixture::ActiveBbs> bbs_;
};

TEST_F(SenderHandoff, SingleSendWritesTheJobAndRunsTheSenderInTheNetworkDirectory) {
  start();
  orb.command_line = 1;
  orb.targsys = 1200;
  orb.targuser = 5;
  // The percent sign shows that the description reaches the record as plain text and is not taken
  // for a format.
  orb.description = "100% Foo utilities";

  EXPECT_EQ(send_file(kFooPath), 0);

  const auto want = job_bytes({1200, {}, "FOO.ZIP", "100% Foo utilities", 1200, 5});
  EXPECT_EQ(job_file(), want);
  const auto jobs = bbs_->herald_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The recorded arguments leave out the blank first element of the sender's argument vector.
  EXPECT_EQ(jobs[0].arguments, (std::vector<std::string>{kFooPath, "C:\\BBS\\KESTREL\\"}));
  EXPECT_EQ(jobs[0].directory, fs::canonical(bbs_->net_dir()));
  // This is the job as the sender found it when it ran, so it proves the file was complete before
  // the start; job_file() above only shows what remained afterwards.
  EXPECT_EQ(jobs[0].job_file, want);
  EXPECT_EQ(fs::current_path(), fs::canonical(bbs_->main_dir()));
  EXPECT_TRUE(log_lines().empty()) << "a single send leaves the log to its caller";
  EXPECT_EQ(kit::printed_lines(),
            (std::vector<std::string>{"Sending file C:\\BBS\\FILES\\GENERAL\\FOO.ZIP to "
                                      "@1200...SUCCESS!  File Sent!"}));
}

TEST_F(SenderHandoff, ListSendSkipsLinesWithoutANumberAndLogsEachDestination) {
  start();
  orb.command_line = 1;
  // The middle three lines hold no number and read as 0, which is not sent to; leading blanks and
  // trailing words do not spoil 456.
  list_send({"123", "", "letters", "\x01\x02\xFF\x7F", "  456 trailing words"});

  EXPECT_EQ(send_file(kFooPath), 0);

  EXPECT_EQ(job_file(), job_bytes({0, {123, 456}, "FOO.ZIP", "", services::kNodeListSend, 1}));
  const auto log = log_lines();
  ASSERT_EQ(log.size(), 2u);
  // The log shows the later destination first, so 456 stands above 123.
  EXPECT_TRUE(log[0].ends_with("  \xFE SENT C:\\BBS\\FILES\\GENERAL\\FOO.ZIP To @456  (ORB)"))
      << log[0];
  EXPECT_TRUE(log[1].ends_with("  \xFE SENT C:\\BBS\\FILES\\GENERAL\\FOO.ZIP To @123  (ORB)"))
      << log[1];
  const kit::ScreenShot screen = kit::screen();
  EXPECT_TRUE(screen.contains("Sending file C:\\BBS\\FILES\\GENERAL\\FOO.ZIP to @123, 456..."));
}

TEST_F(SenderHandoff, ListWithoutAnyNodeStillRunsTheSenderOnce) {
  start();
  // Each of these lines reads as node 0, "-0" included, so the list ends up empty and one job with
  // list length 0 still goes out.
  list_send({"0", "abc", "", "-0"});

  EXPECT_EQ(send_file(kFooPath), 0);

  EXPECT_EQ(job_file(), job_bytes({0, {}, "FOO.ZIP", "", services::kNodeListSend, 1}));
  EXPECT_EQ(bbs_->herald_jobs().size(), 1u);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(SenderHandoff, MoreThanAHundredDestinationsGoOutInJobsOfAHundred) {
  start();
  std::vector<std::string> lines;
  for (int node = 1; node <= 250; ++node) {
    lines.push_back(std::to_string(node));
  }
  list_send(lines);

  EXPECT_EQ(send_file(kFooPath), 0);

  const auto jobs = bbs_->herald_jobs();
  ASSERT_EQ(jobs.size(), 3u);
  // Counts on across the jobs, so a node lost, repeated or out of order where one batch ends and
  // the next begins would fail here.
  std::uint16_t next = 1;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto job = jobs[i].job();
    ASSERT_TRUE(job) << "job " << i;
    const std::size_t want = i < 2 ? 100 : 50;
    ASSERT_EQ(job->header.list_length, want) << "job " << i;
    ASSERT_EQ(job->nodes.size(), want) << "job " << i;
    for (std::uint16_t node : job->nodes) {
      EXPECT_EQ(node, next++) << "job " << i;
    }
    EXPECT_EQ(job->record.file_name, "FOO.ZIP");
  }
  EXPECT_EQ(log_lines().size(), 250u);
}

TEST_F(SenderHandoff, AnOlderLongerJobFileIsOverwrittenFromItsStartWithoutBeingCut) {
  start();
  list_send({"7", "8", "9"});
  const std::vector<std::uint8_t> old(1000, 0xAA);
  fixture::write_bytes(bbs_->net_file("ORB$$$$$.TMP"), old);

  EXPECT_EQ(send_file(kFooPath), 0);

  // The new job takes 24 + 3 * 2 + 208 = 238 bytes; the other 762 of the old 1000 must still be
  // 0xAA.
  auto want = job_bytes({0, {7, 8, 9}, "FOO.ZIP", "", services::kNodeListSend, 1});
  want.insert(want.end(), old.begin() + static_cast<std::ptrdiff_t>(want.size()), old.end());
  EXPECT_EQ(job_file(), want);
}

// The sender is given where the file was found, from the root of its drive; the record
// names the file as passed.
TEST_F(SenderHandoff, APathFoundOnlyUnderTheNetworkDirectoryIsPassedAsItsWholePath) {
  start();
  fixture::write_bytes(bbs_->net_file("L1234.FTS"), std::string_view("KESTREL"));
  orb.targsys = 12;
  orb.targuser = 1;

  EXPECT_EQ(send_file("l1234.fts"), 0);

  const auto jobs = bbs_->herald_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // The file on disk is L1234.FTS: the name is found regardless of case, yet passed on spelled as
  // the caller gave it.
  EXPECT_EQ(jobs[0].arguments[0], "C:\\BBS\\KESTREL\\l1234.fts");
  EXPECT_EQ(job_file(), job_bytes({12, {}, "l1234.fts", "", 12, 1}));
}

// A nonzero exit code comes back unchanged and without a reason, while a sender that cannot be
// started gives -1 and the system's reason after its host path.
TEST_F(SenderHandoff, TheSendersStatusIsTheResultAndAFailedStartSaysWhy) {
  struct Case {
    const char* what;
    bool herald;
    int exit_code;
    bool executable;
    int result;
    const char* why; // the reason the line shows after the failure, "" for none
  };
  const Case cases[] = {
      {"exit code 3", true, 3, true, 3, ""},
      {"missing sender", false, 0, true, -1, "No such file or directory"},
      {"sender not executable", true, 0, false, -1, "Permission denied"},
  };
  for (const Case& c : cases) {
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.herald = c.herald;
    plan.herald_exit_code = c.exit_code;
    start(plan);
    if (!c.executable) {
      fs::permissions(bbs_->net_file("HERALD.EXE"), fs::perms::owner_read | fs::perms::owner_write);
    }
    orb.command_line = 1;
    orb.targsys = 12;

    EXPECT_EQ(send_file(kFooPath), c.result) << c.what;

    std::string failure = "FAILURE! Error Code " + std::to_string(c.result) + "!";
    if (*c.why != '\0') {
      failure += " (" + bbs_->net_file("HERALD.EXE").string() + ": " + c.why + ")";
    }
    EXPECT_EQ(orb.command_failed, 1) << c.what;
    // The progress on standard output, the failure a line of its own on standard error.
    ASSERT_EQ(kit::printed_lines().size(), 2u) << c.what;
    EXPECT_TRUE(kit::printed_lines()[0].ends_with("@12...")) << c.what;
    EXPECT_EQ(kit::printed_error_lines(), std::vector<std::string>{failure}) << c.what;
    EXPECT_EQ(fs::current_path(), fs::canonical(bbs_->main_dir())) << c.what;
  }
}

// Each case must return 1 without running the sender. With command_line set, message and reason
// share one console line; otherwise the error box leaves the reason out and the line printed last
// gives it.
TEST_F(SenderHandoff, FailuresBeforeTheSenderRunsGiveOneRunNothingAndSayWhy) {
  struct Case {
    const char* what;
    std::int16_t command_line;
    const char* path;
    bool list;
    bool job_blocked;
    const char* shown; // printed on the console, or the error box's text
    const char* host;  // the host path of the reason, below the drive's root ("" for none)
    const char* why;
  };
  const Case cases[] = {
      {"missing file, command line", 1, "C:\\BBS\\NONE.ZIP", false, false,
       "Error!  Can't find C:\\BBS\\NONE.ZIP!  File Sending Aborted!", "BBS/NONE.ZIP",
       "No such file or directory"},
      {"missing file, interactive", 0, "C:\\BBS\\NONE.ZIP", false, false,
       "\xFE Bad or Missing File. No File Processed.", "BBS/NONE.ZIP", "No such file or directory"},
      {"a wildcard names no file", 0, "C:\\BBS\\FILES\\GENERAL\\*.ZIP", false, false,
       "\xFE Bad or Missing File. No File Processed.", "", "No such file or directory"},
      {"node list missing", 1, kFooPath, true, false,
       "Error reading C:\\BBS\\KESTREL\\NOLIST.LST.  Aborting.", "BBS/KESTREL/NOLIST.LST",
       "No such file or directory"},
      {"job file cannot be created", 0, kFooPath, false, true,
       "Error Creating C:\\BBS\\KESTREL\\ORB$$$$$.TMP", "BBS/KESTREL/ORB$$$$$.TMP",
       "Is a directory"},
  };
  for (const Case& c : cases) {
    start();
    orb.command_line = c.command_line;
    orb.targsys = 12;
    if (c.list) {
      orb.destination_node = services::kNodeListSend;
      orb.node_list = "NOLIST.LST";
    }
    if (c.job_blocked) {
      // A directory at the job file's name makes opening it for writing fail, even for a user whom
      // permissions would not stop.
      fs::create_directory(bbs_->net_file("ORB$$$$$.TMP"));
    }
    const std::string host = *c.host != '\0' ? (bbs_->root() / c.host).string() + ": " : "";
    const std::string reason = " (" + host + c.why + ")";

    EXPECT_EQ(send_file(c.path), 1) << c.what;

    EXPECT_TRUE(bbs_->herald_jobs().empty()) << c.what;
    EXPECT_EQ(orb.command_failed, 1) << c.what;
    // Including the line end in the search checks that the reason closes its line in ORB.LOG.
    EXPECT_NE(fixture::read_text(bbs_->root() / "ORB.LOG").find(reason + "\r\n"), std::string::npos)
        << c.what;
    if (c.command_line != 0) {
      EXPECT_EQ(kit::printed_lines(), std::vector<std::string>{c.shown + reason}) << c.what;
    } else {
      bool boxed = false;
      for (const kit::ScreenShot& s : kit::key_wait_screens()) {
        boxed = boxed || (s.contains(c.shown) && !s.contains(c.why));
      }
      EXPECT_TRUE(boxed) << c.what;
      // Line mode shows the reason on the line after the box's text.
      EXPECT_EQ(kit::printed_lines().back(), reason.substr(1)) << c.what;
    }
  }
}

TEST_F(SenderHandoff, FileAndNodeListNamesStayData) {
  start();
  // Were the path ever passed through a shell, the semicolon would end the command and the
  // substitution would create a file X. Both the sender's directory and the main directory are
  // searched for it below.
  const std::string name = "A;B $(touch X).ZIP";
  fixture::write_bytes(bbs_->directory(1) / name, std::string_view("x"));
  const std::string path = "C:\\BBS\\FILES\\GENERAL\\" + name;
  orb.targsys = 12;

  EXPECT_EQ(send_file(path.c_str()), 0);

  const auto jobs = bbs_->herald_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].arguments[0], path);
  EXPECT_FALSE(fs::exists(bbs_->net_file("X")));
  EXPECT_FALSE(fs::exists(bbs_->main_file("X")));
}

// Only the low 16 bits count: 70000 - 65536 = 4464, 65536 becomes 0 and -1 becomes 0xFFFF. "- 5"
// gives 0 because the digits must follow the sign directly.
TEST(SenderNames, NodeNumbersAreReadAsTextToLongTakenAsSixteenBits) {
  struct Case {
    const char* line;
    std::uint16_t node;
  };
  const Case cases[] = {
      {"123", 123},    {"  42abc", 42}, {"\t9\n", 9}, {"+7", 7},  {"-1", 0xFFFF}, {"65536", 0},
      {"70000", 4464}, {"abc", 0},      {"", 0},      {"- 5", 0}, {"0012", 12},   {"12 34", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(node_number_of(c.line), c.node) << '"' << c.line << '"';
  }
}

// A colon does not separate, so "C:FOO.ZIP" keeps its drive; a path ending in a backslash leaves
// an empty name.
TEST(SenderNames, TheRecordNamesWhatFollowsTheLastSeparator) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\BBS\\FILES\\FOO.ZIP", "FOO.ZIP"}, {"C:FOO.ZIP", "C:FOO.ZIP"}, {"FOO.ZIP", "FOO.ZIP"},
      {"files/foo.zip", "foo.zip"},           {"C:\\BBS\\", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sent_file_name(c.path), c.name) << c.path;
  }
}

// The 16-character name is cut to 12 and the 70-character description to 58. Reading both back as
// C strings also checks that a zero byte ends each field.
TEST(SenderNames, ALongNameAndDescriptionAreCutToTheirFields) {
  SenderJob job;
  job.record.file_name = "C:LONGNAME12.ZIP";
  job.record.description = std::string(70, 'd');
  job.destinations = {1, 2};
  const auto bytes = encode_sender_job(job);
  ASSERT_EQ(bytes.size(), 24u + 4u + 208u);
  EXPECT_EQ(bytes[12], 2);
  // The 24-byte header and two 2-byte nodes come before the record.
  const std::size_t record = 28;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[record])), "C:LONGNAME12");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[record + 17])), std::string(58, 'd'));
}

} // namespace

} // namespace outbound
