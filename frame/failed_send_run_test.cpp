// Whole runs of the orb binary whose sender does not send: HERALD.EXE ends with a failing
// status, a signal ends it, or the job file cannot be written on a full disk. The hosted
// FDL's date mark stays where it was, so that its new files go out at the next processing
// with a working sender; the run says that they were not sent and that the mark was kept,
// nothing claims they were sent, and the run's status is 3.
#include "fixture/full_directory.h"
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;

using fixture::count;
using fixture::has;
using OrbRun = fixture::LoggedRun;

// Ten digits, so that even a full disk lets the mark be written in place: only the failed
// send keeps it.
constexpr std::uint32_t kMark = 1'000'000'000;
constexpr const char* kMarkText = "1000000000";

// The standard BBS whose hosted FDL 300 (subscribers 12 and 312) has two files uploaded
// after its mark, both on disk: ORB128.ZIP (uploaded by node 12, so only for 312) and
// SHELF.ARJ.
fixture::BbsPlan two_new_files() {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.allow = std::vector<std::string>{};
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.number == 300) {
      fdl.mark = kMark;
    }
  }
  for (fixture::FilePlan& file : plan.directories.at(2).files) {
    file.on_disk = true;
    file.upload_time = kMark + 86'400;
  }
  return plan;
}

std::string mark(const fixture::FixtureBbs& bbs) {
  return fixture::text_if_there(bbs.net_file("FDL300.MRK"));
}

// The files of the sender's jobs from the job on, in order.
std::vector<std::string> sent_names(const fixture::FixtureBbs& bbs, std::size_t from = 0) {
  std::vector<std::string> names;
  const auto jobs = bbs.herald_jobs();
  for (std::size_t i = from; i < jobs.size(); ++i) {
    const auto job = jobs[i].job();
    names.push_back(job ? job->record.file_name : "");
  }
  return names;
}

// What a processing of FDL 300 whose files did not go must leave: its mark as it was, the
// failure said on the console and in ORB.LOG, no line that says a file was sent, status 3.
void expect_not_sent_and_mark_kept(const fixture::FixtureBbs& bbs, const OrbRun& run,
                                   const std::string& cause) {
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  EXPECT_EQ(mark(bbs), kMarkText) << "the mark is kept\n" << fixture::context(run);
  const std::string told = "FDL 300: 2 Files Not Sent!  Mark Kept For The Next Processing!";
  EXPECT_EQ(count(run.output, told), 1) << fixture::context(run);
  EXPECT_TRUE(has(run.output, "FDL 300 Mark Kept!\n0 files to 0 subscribers\n"))
      << fixture::context(run);
  EXPECT_TRUE(has(run.log, "!! " + told + "  0 files to 0 subscribers\r\n"))
      << fixture::context(run);
  EXPECT_TRUE(has(run.log, cause)) << cause << "\n" << fixture::context(run);
  EXPECT_FALSE(has(run.output, "Sent to")) << fixture::context(run);
  EXPECT_FALSE(has(run.output, "Processed!")) << fixture::context(run);
  EXPECT_FALSE(has(run.log, "Processed!")) << fixture::context(run);
}

// With the sender working again, the next processing sends the files the failed one kept,
// and moves the mark.
void expect_sent_by_the_next_processing(const fixture::FixtureBbs& bbs) {
  const std::size_t before = bbs.herald_jobs().size();
  const std::time_t started = std::time(nullptr);
  const OrbRun next = fixture::run_orb_logged(bbs, {"/F300"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(next, 0));
  EXPECT_EQ(sent_names(bbs, before), (std::vector<std::string>{"ORB128.ZIP", "SHELF.ARJ"}))
      << fixture::context(next);
  EXPECT_TRUE(has(next.output, "FDL 300 Processed!\n2 files to 2 subscribers\n"))
      << fixture::context(next);
  EXPECT_GE(std::stoll(mark(bbs)), static_cast<long long>(started)) << mark(bbs);
}

// Rewrites the stand-in sender to end with `ending` (shell lines) instead of "exit 0",
// after it has recorded its job.
void end_herald_with(const fixture::FixtureBbs& bbs, const std::string& ending) {
  std::string script = fixture::herald_script(bbs.net_file("HERALD.EXE"), bbs.herald_jobs_dir(), 0);
  const std::string exit_line = "exit 0\n";
  ASSERT_TRUE(script.ends_with(exit_line));
  script.replace(script.size() - exit_line.size(), exit_line.size(), ending);
  fixture::write_bytes(bbs.net_file("HERALD.EXE"), script);
}

TEST(FailedSendRun, SenderEndingWithAFailingStatusKeepsTheMark) {
  fixture::BbsPlan plan = two_new_files();
  plan.herald_exit_code = 7;
  fixture::FixtureBbs bbs(plan);
  const OrbRun run = fixture::run_orb_logged(bbs, {"/F300"});
  ASSERT_NO_FATAL_FAILURE(expect_not_sent_and_mark_kept(
      bbs, run, "!! HERALD.EXE Failed Sending C:\\BBS\\FILES\\KESTREL\\SHELF.ARJ!  Error Code 7!"));
  EXPECT_EQ(count(run.output, "Error Sending Files!  Error Code [7]!"), 2) << fixture::context(run);
  EXPECT_EQ(count(run.output, "File Not Sent!"), 2) << fixture::context(run);
  EXPECT_EQ(sent_names(bbs), (std::vector<std::string>{"ORB128.ZIP", "SHELF.ARJ"}));

  bbs.set_herald_exit_code(0);
  expect_sent_by_the_next_processing(bbs);
}

TEST(FailedSendRun, SenderEndedByASignalKeepsTheMark) {
  fixture::FixtureBbs bbs(two_new_files());
  // The stand-in records its job, then is killed instead of exiting.
  ASSERT_NO_FATAL_FAILURE(end_herald_with(bbs, "kill -KILL $$\n"));

  const OrbRun run = fixture::run_orb_logged(bbs, {"/F"});
  ASSERT_NO_FATAL_FAILURE(expect_not_sent_and_mark_kept(
      bbs, run,
      "!! HERALD.EXE Failed Sending C:\\BBS\\FILES\\KESTREL\\ORB128.ZIP!  Error Code -1!"));
  EXPECT_EQ(count(run.output, "Error Sending Files!  Error Code [-1]!"), 2)
      << fixture::context(run);

  bbs.set_herald_exit_code(0);
  expect_sent_by_the_next_processing(bbs);
}

TEST(FailedSendRun, JobFileOnAFullDiskKeepsTheMark) {
  fixture::FixtureBbs bbs(two_new_files());
  {
    fixture::FullDirectory network(bbs.net_dir());
    if (!network.mounted()) {
      GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    }
    network.fill();
    const OrbRun run = fixture::run_orb_logged(bbs, {"/F300"});
    ASSERT_NO_FATAL_FAILURE(expect_not_sent_and_mark_kept(
        bbs, run,
        "!! Couldn't write C:\\BBS\\KESTREL\\ORB$$$$$.TMP!  Not sent: "
        "C:\\BBS\\FILES\\KESTREL\\ORB128.ZIP (" +
            bbs.net_file("ORB$$$$$.TMP").string() + ": No space left on device)\r\n"));
    EXPECT_EQ(count(run.output, "Error Creating C:\\BBS\\KESTREL\\ORB$$$$$.TMP"), 2)
        << fixture::context(run);
    EXPECT_TRUE(bbs.herald_jobs().empty()) << fixture::context(run);
  }
  // The disk has room again (and the network directory is as it was before the run).
  expect_sent_by_the_next_processing(bbs);
}

// An FDL whose files all went is processed as before, beside one whose send failed.
TEST(FailedSendRun, OnlyTheFdlWhoseSendFailedKeepsItsMark) {
  fixture::BbsPlan plan = two_new_files();
  fixture::FdlPlan more;
  more.number = 350;
  more.name = "More Files";
  more.hosted = true;
  more.subscribers = {"45"};
  more.mark = kMark;
  more.dir_file = "GENERAL";
  more.dir_path = "C:\\BBS\\FILES\\GENERAL\\";
  plan.fdls.push_back(more);
  for (fixture::FilePlan& file : plan.directories.at(1).files) {
    file.on_disk = true;
    file.upload_time = kMark + 100;
  }
  // HERALD.EXE fails for every file of FDL 300's directory C:\BBS\FILES\KESTREL\ and sends
  // those of FDL 350's.
  fixture::FixtureBbs bbs(plan);
  ASSERT_NO_FATAL_FAILURE(
      end_herald_with(bbs, "case \"$1\" in *KESTREL*) exit 7 ;; esac\nexit 0\n"));

  const std::time_t started = std::time(nullptr);
  const OrbRun run = fixture::run_orb_logged(bbs, {"/F"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  EXPECT_EQ(mark(bbs), kMarkText) << fixture::context(run);
  EXPECT_TRUE(has(run.log, "!! FDL 300: 2 Files Not Sent!  Mark Kept For The Next Processing!  "
                           "0 files to 0 subscribers\r\n"))
      << fixture::context(run);
  EXPECT_FALSE(has(run.output, "FDL 300 Processed!")) << fixture::context(run);
  EXPECT_TRUE(has(run.log, "\xFE FDL 350 Processed!  3 files to 1 subscriber\r\n"))
      << fixture::context(run);
  EXPECT_EQ(count(run.output, "File Sent to 1 Systems!"), 3) << fixture::context(run);
  EXPECT_EQ(count(run.output, "File Not Sent!"), 2) << fixture::context(run);
  EXPECT_GE(std::stoll(fixture::read_text(bbs.net_file("FDL350.MRK"))),
            static_cast<long long>(started));
}

} // namespace

} // namespace frame
