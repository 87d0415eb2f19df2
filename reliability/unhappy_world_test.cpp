// Whole runs of the orb binary in an unhappy world, as a sysop's machine can be: a network
// log that is there but cannot be read, symbolic links at the names the program writes
// under, two copies sending at once, and a file-size limit set from outside (prlimit).
// Nothing of the sysop's may be lost or written through a link, and every run ends
// normally with the failure reported.
#include "reliability/child_process.h"

#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/fixture_packets.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <thread>

namespace reliability {
namespace {

using namespace std::chrono_literals;

constexpr const char* kNobody[] = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups"};

ChildPlan orb_plan(const fixture::FixtureBbs& bbs, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& before = {}) {
  ChildPlan plan;
  plan.arguments = before;
  plan.arguments.push_back(orb_program());
  plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
  plan.directory = bbs.main_dir();
  plan.drive_c = bbs.root();
  return plan;
}

std::string orb_log(const fixture::FixtureBbs& bbs) {
  return fs::exists(bbs.root() / "ORB.LOG") ? fixture::read_text(bbs.root() / "ORB.LOG") : "";
}

// A network log of `count` old entries.
std::vector<std::string> old_log_lines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    lines.push_back(
        fixture::printf_text("12/01/26 - 10:00:%02d  \xFE Old entry %d of the sysop", i % 60, i));
  }
  return lines;
}

// The test process holds a write lock on the whole file while it lives, as a program that
// has the file open with deny-all does.
class HeldLock {
public:
  explicit HeldLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

private:
  int fd_;
  bool held_ = false;
};

// Opens the whole tree to every user, so a run as nobody can write what the program writes.
void open_tree_to_everyone(const fs::path& root) {
  fs::permissions(root, fs::perms::all, fs::perm_options::add);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_symlink()) {
      fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    }
  }
}

bool can_run_as_nobody() {
  if (geteuid() != 0 || access(kNobody[0], X_OK) != 0) {
    return false;
  }
  ChildPlan probe;
  probe.arguments = {kNobody[0], kNobody[1], kNobody[2], kNobody[3], "/bin/true"};
  probe.directory = "/";
  return run_child(probe, 10s).exit_code == 0;
}

// A network log that exists but cannot be opened for reading stays as it is; the entry is
// reported lost in ORB.LOG and the run goes on.
struct UnreadableLogCase {
  const char* name;
  bool as_nobody; // else the test holds a lock on the log
};

void PrintTo(const UnreadableLogCase& run, std::ostream* out) {
  *out << run.name;
}

class UnreadableNetworkLog : public ::testing::TestWithParam<UnreadableLogCase> {};

TEST_P(UnreadableNetworkLog, KeepsTheOldLogAndReportsTheEntry) {
  const UnreadableLogCase& run = GetParam();
  if (run.as_nobody && !can_run_as_nobody()) {
    GTEST_SKIP() << "cannot run a child as user nobody here";
  }
  fixture::FixtureBbs bbs;
  const fs::path log = bbs.net_file("KESTREL.LOG");
  fixture::write_lines(log, old_log_lines(20));
  const auto before = fixture::read_bytes(log);

  std::vector<std::string> before_orb;
  std::optional<HeldLock> lock;
  if (run.as_nobody) {
    open_tree_to_everyone(bbs.root());
    fs::permissions(log, fs::perms::none);
    before_orb.assign(std::begin(kNobody), std::end(kNobody));
  } else {
    lock.emplace(log);
    ASSERT_TRUE(lock->held());
  }
  const ChildResult result = run_child(orb_plan(bbs, {"/L12"}, before_orb), 20s);
  lock.reset();

  EXPECT_EQ(result.exit_code, 0) << describe(result);
  EXPECT_EQ(fixture::read_bytes(log), before) << "the old entries of the network log are gone";
  EXPECT_FALSE(fs::exists(bbs.net_file("KESTREL.$$$")));
  const std::string orb_text = orb_log(bbs);
  EXPECT_NE(orb_text.find("!! Couldn't read C:\\BBS\\KESTREL\\KESTREL.LOG!  Lost: ? REQ  File "
                          "List  From  @12"),
            std::string::npos)
      << orb_text;
  // The request itself went out.
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets.has_value());
  EXPECT_EQ(packets->size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Runs, UnreadableNetworkLog,
                         ::testing::Values(UnreadableLogCase{"HeldLock", false},
                                           UnreadableLogCase{"NoPermission", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A symbolic link at a name the program writes under is never written through: what it
// points to (here the BBS's CONFIG.DAT) stays as it is.
struct LinkCase {
  const char* name;
  const char* link; // in the network directory, pointing to ../CONFIG.DAT
  std::vector<std::string> arguments;
  bool entry_logged; // the run's network log entry reaches KESTREL.LOG
  bool sender_runs;
  const char* reported; // in ORB.LOG
};

void PrintTo(const LinkCase& run, std::ostream* out) {
  *out << run.name;
}

class LinkAtAFixedName : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkAtAFixedName, IsNeverWrittenThrough) {
  const LinkCase& run = GetParam();
  fixture::FixtureBbs bbs;
  const fs::path config = bbs.main_file("CONFIG.DAT");
  const auto config_before = fixture::read_bytes(config);
  fs::create_symlink("../CONFIG.DAT", bbs.net_file(run.link));

  const ChildResult result = run_child(orb_plan(bbs, run.arguments), 20s);

  EXPECT_EQ(result.signal, 0) << describe(result);
  EXPECT_EQ(fixture::read_bytes(config), config_before) << "written through " << run.link;
  EXPECT_EQ(bbs.herald_jobs().size(), run.sender_runs ? 1u : 0u) << describe(result);
  const std::string log_text = fixture::text_if_there(bbs.net_file("KESTREL.LOG"));
  EXPECT_EQ(log_text.find("SENT") != std::string::npos ||
                log_text.find("? REQ") != std::string::npos,
            run.entry_logged)
      << log_text;
  const std::string orb_text = orb_log(bbs);
  EXPECT_NE(orb_text.find(run.reported), std::string::npos) << orb_text;
  EXPECT_FALSE(fs::exists(bbs.net_file("KESTREL.$$$")));
}

INSTANTIATE_TEST_SUITE_P(
    Names, LinkAtAFixedName,
    ::testing::Values(
        // A leftover twin is removed as a link and the log written as always.
        LinkCase{"NetworkLogTwin",
                 "KESTREL.$$$",
                 {"/L12"},
                 true,
                 false,
                 "!! C:\\BBS\\KESTREL\\KESTREL.$$$ was no regular file: removed"},
        LinkCase{"SenderJob",
                 "ORB$$$$$.TMP",
                 {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
                 false,
                 false,
                 "!! Couldn't write C:\\BBS\\KESTREL\\ORB$$$$$.TMP!  Not sent: "},
        LinkCase{"SenderLock",
                 "ORB$$$$$.LCK",
                 {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
                 false,
                 false,
                 "!! Couldn't lock C:\\BBS\\KESTREL\\ORB$$$$$.LCK!  Not sent: "},
        LinkCase{"NetworkLogLock",
                 "KESTREL.LCK",
                 {"/L12"},
                 false,
                 false,
                 "!! Couldn't lock C:\\BBS\\KESTREL\\KESTREL.LCK!  Lost: "}),
    [](const auto& info) { return std::string(info.param.name); });

// The file of the job each sender run read, in the order they ran. The job a run read must
// name the file it was run for.
std::vector<std::string> files_the_senders_read(const fixture::FixtureBbs& bbs) {
  std::vector<std::string> read;
  for (const fixture::HeraldJob& herald_job : bbs.herald_jobs()) {
    const auto job = herald_job.job();
    EXPECT_TRUE(job.has_value());
    EXPECT_FALSE(herald_job.arguments.empty());
    if (!job || herald_job.arguments.empty()) {
      continue;
    }
    EXPECT_NE(herald_job.arguments[0].find(job->record.file_name), std::string::npos)
        << herald_job.arguments[0] << " ran on the job of " << job->record.file_name;
    read.push_back(job->record.file_name);
  }
  return read;
}

// Two copies handing files to the sender at nearly the same time, the sender a stand-in
// that takes a second before it reads its job: each file goes out exactly once, in a job
// of its own, and the second copy says that it waits.
struct TwoSendersCase {
  const char* name;
  std::vector<std::string> first;
  std::vector<std::string> second;
  std::vector<std::string> files; // the record's file names, first copy's first
};

void PrintTo(const TwoSendersCase& run, std::ostream* out) {
  *out << run.name;
}

class TwoSenders : public ::testing::TestWithParam<TwoSendersCase> {};

TEST_P(TwoSenders, EachSendsItsOwnFile) {
  const TwoSendersCase& run = GetParam();
  fixture::BbsPlan plan = fixture::standard_bbs();
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.number == 300) {
      fdl.mark = 0; // processing sends every file of the FDL's directory
    }
  }
  fixture::FixtureBbs bbs(plan);
  const fs::path herald = bbs.net_file("HERALD.EXE");
  fixture::write_bytes(herald,
                       fixture::herald_script(herald, bbs.herald_jobs_dir(), 0, "sleep 1\n"));

  std::optional<Child> first = Child::start(orb_plan(bbs, run.first));
  ASSERT_TRUE(first.has_value());
  std::this_thread::sleep_for(300ms);
  std::optional<Child> second = Child::start(orb_plan(bbs, run.second));
  ASSERT_TRUE(second.has_value());
  const ChildResult first_result = first->finish(20s);
  const ChildResult second_result = second->finish(20s);

  EXPECT_EQ(first_result.signal, 0) << describe(first_result);
  EXPECT_EQ(second_result.signal, 0) << describe(second_result);
  EXPECT_NE(second_result.output.find("Another ORB Is Sending - Waiting For It To Finish..."),
            std::string::npos)
      << describe(second_result);

  const std::vector<std::string> order = files_the_senders_read(bbs);
  std::map<std::string, int> sent;
  for (const std::string& file : order) {
    ++sent[file];
  }
  EXPECT_EQ(order, run.files);
  for (const std::string& file : run.files) {
    EXPECT_EQ(sent[file], 1) << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, TwoSenders,
                         ::testing::Values(TwoSendersCase{"TwoSends",
                                                          {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
                                                          {"/SC:\\BBS\\FILES\\GENERAL\\README@312"},
                                                          {"FOO.ZIP", "README"}},
                                           TwoSendersCase{
                                               "SendThenFdlPosting",
                                               {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
                                               {"/PC:\\BBS\\FILES\\KESTREL\\ORB128.ZIP#300"},
                                               {"FOO.ZIP", "ORB128.ZIP"}},
                                           TwoSendersCase{"FdlProcessingThenSend",
                                                          {"/F300"},
                                                          {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
                                                          {"ORB128.ZIP", "FOO.ZIP"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy killed from outside while its sender runs (a sysop's kill, an OOM kill): the
// sender inherits the sender lock, so a second copy waits until that sender has ended
// instead of writing its job over the one the sender has yet to read.
TEST(KilledSender, ItsLockLastsUntilItsSenderEnds) {
  fixture::FixtureBbs bbs;
  const fs::path herald = bbs.net_file("HERALD.EXE");
  fixture::write_bytes(herald, fixture::herald_script(herald, bbs.herald_jobs_dir(), 0,
                                                      ": > herald-started\nsleep 1\n"));

  std::optional<Child> first =
      Child::start(orb_plan(bbs, {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"}));
  ASSERT_TRUE(first.has_value());
  const fs::path started = bbs.net_file("herald-started");
  for (int i = 0; i < 1000 && !fs::exists(started); ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(fs::exists(started)) << "the first copy's sender never started";
  const ChildResult first_result = first->finish(0ms);
  EXPECT_EQ(first_result.signal, SIGKILL) << describe(first_result);

  std::optional<Child> second =
      Child::start(orb_plan(bbs, {"/SC:\\BBS\\FILES\\GENERAL\\README@312"}));
  ASSERT_TRUE(second.has_value());
  const ChildResult second_result = second->finish(20s);
  EXPECT_EQ(second_result.exit_code, 0) << describe(second_result);
  EXPECT_NE(second_result.output.find("Another ORB Is Sending - Waiting For It To Finish..."),
            std::string::npos)
      << describe(second_result);
  // Without the lock the first sender would still be running: give it its time.
  for (int i = 0; i < 300 && bbs.herald_jobs().size() < 2; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(files_the_senders_read(bbs), (std::vector<std::string>{"FOO.ZIP", "README"}));
}

// Runs under a file-size limit set from outside, as `prlimit --fsize` sets it for a
// nightly run: the writes past it fail, each is cut back and reported, and the run ends
// normally with every file whole.
class FileSizeLimit : public ::testing::Test {
protected:
  static constexpr long kLimit = 5000;

  void SetUp() override {
    if (access("/usr/bin/prlimit", X_OK) != 0) {
      GTEST_SKIP() << "prlimit is not installed";
    }
    // A network log already beyond the limit, so its rewrite fails too.
    fixture::write_lines(bbs_.net_file("KESTREL.LOG"), old_log_lines(120));
    ASSERT_GT(fs::file_size(bbs_.net_file("KESTREL.LOG")), static_cast<std::uintmax_t>(kLimit));
    log_before_ = fixture::read_bytes(bbs_.net_file("KESTREL.LOG"));
  }

  ChildResult limited(const std::vector<std::string>& arguments) {
    return run_child(
        orb_plan(bbs_, arguments, {"/usr/bin/prlimit", "--fsize=" + std::to_string(kLimit)}), 20s);
  }

  // Every file is whole: the packet file parses into `packets` packets, the old network
  // log is kept and no twin of it is left.
  void expect_whole(const ChildResult& result, std::size_t packets) {
    EXPECT_EQ(result.signal, 0) << describe(result);
    const auto read = bbs_.packets();
    ASSERT_TRUE(read.has_value()) << "P-ORB-1.NET holds a part packet";
    EXPECT_EQ(read->size(), packets);
    EXPECT_EQ(fixture::read_bytes(bbs_.net_file("KESTREL.LOG")), log_before_);
    EXPECT_FALSE(fs::exists(bbs_.net_file("KESTREL.$$$")));
  }

  void expect_reported(const std::string& lost_entry) {
    const std::string orb_text = orb_log(bbs_);
    EXPECT_NE(
        orb_text.find("!! Couldn't write C:\\BBS\\KESTREL\\KESTREL.LOG!  Lost: " + lost_entry),
        std::string::npos)
        << orb_text;
  }

  fixture::FixtureBbs bbs_;
  std::vector<std::uint8_t> log_before_;
};

TEST_F(FileSizeLimit, AMailPastTheLimitLeavesThePacketFileWhole) {
  const ChildResult request = limited({"/L12"});
  EXPECT_EQ(request.exit_code, 0) << describe(request);
  expect_whole(request, 1);
  expect_reported("? REQ  File List  From  @12");

  fixture::write_bytes(bbs_.main_file("MAIL.TXT"), std::string(29'000, 'x'));
  const ChildResult mail = limited({"/MC:\\BBS\\MAIL.TXT@12"});
  EXPECT_EQ(mail.exit_code, 1) << describe(mail);
  EXPECT_NE(mail.output.find("File too large"), std::string::npos) << describe(mail);
  expect_whole(mail, 1);

  // A later append lands whole behind the packets already there.
  const ChildResult later = limited({"/K312"});
  EXPECT_EQ(later.exit_code, 0) << describe(later);
  expect_whole(later, 2);
}

TEST_F(FileSizeLimit, ARequestIntoAPacketFileAtTheLimitIsReported) {
  fixture::write_bytes(bbs_.main_file("MAIL.TXT"), std::string(6'000, 'x'));
  ASSERT_EQ(run_child(orb_plan(bbs_, {"/MC:\\BBS\\MAIL.TXT@12"}), 20s).exit_code, 0);
  const auto packets_before = fixture::read_bytes(bbs_.net_file("P-ORB-1.NET"));

  const ChildResult request = limited({"/L12"});
  EXPECT_EQ(request.signal, 0) << describe(request);
  expect_whole(request, 1);
  EXPECT_EQ(fixture::read_bytes(bbs_.net_file("P-ORB-1.NET")), packets_before);
  EXPECT_NE(request.output.find("Error Writing C:\\BBS\\KESTREL\\P-ORB-1.NET!"), std::string::npos)
      << describe(request);
}

TEST_F(FileSizeLimit, AListSendEndsNormallyWithTheLostEntriesReported) {
  fixture::write_lines(bbs_.net_file("NODES.LST"), {"12", "312"});
  const ChildResult send = limited({"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@&NODES.LST"});
  EXPECT_EQ(send.exit_code, 0) << describe(send);
  EXPECT_NE(send.output.find("SUCCESS!"), std::string::npos) << describe(send);
  EXPECT_EQ(bbs_.herald_jobs().size(), 1u);
  EXPECT_EQ(fixture::read_bytes(bbs_.net_file("KESTREL.LOG")), log_before_);
  EXPECT_FALSE(fs::exists(bbs_.net_file("KESTREL.$$$")));
  expect_reported("\xFE SENT C:\\BBS\\FILES\\GENERAL\\FOO.ZIP To @12 ");
  expect_reported("\xFE SENT C:\\BBS\\FILES\\GENERAL\\FOO.ZIP To @312");
}

} // namespace
} // namespace reliability
