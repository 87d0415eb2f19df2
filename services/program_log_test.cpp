/*
 * Runs the log writers and the fatal box against a temporary tree mapped as drive C: and compares
 * the exact bytes they leave on disk. A fixed clock makes the network log's time stamps
 * predictable, and the fixture resets the shared state, so a test may change settings or orb
 * freely. Code that ends the process, and copies that compete for the log, run in child processes;
 * these work in the same tree, so the parent reads their files afterwards.
 */
#include "fixture/fixture_files.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "platform/shared_file_access.h"
#include "platform/system_clock.h"
#include "services/fatal_box.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace services {

namespace fs = std::filesystem;

namespace {

// A temporary drive C: that is also the current directory, with the clock at
// 18 February 1997 14:05:09 UTC.
class LogTest : public testing::Test {
protected:
  // UTC is set as the local zone so that the stamps do not depend on the machine's zone.
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    // The system reports the current directory with links resolved, so the mapped root must be
    // resolved too, or the directory would not lie below it.
    root_ = fs::canonical(tree_.root());
    platform::DriveMap map;
    // Drives count from 0 for A:, so 2 is C:.
    map.set_root(2, root_.string());
    platform::set_drive_map(map);
    fs::current_path(root_);
    fixture::reset_all_state();
    platform::set_active_clock(&clock_);
    kit::use_test_backend();
  }
  // clock_ and tree_ die with the fixture: the platform must let go of the clock first, and the
  // process must leave the tree.
  void TearDown() override {
    platform::set_active_clock(nullptr);
    fs::current_path(fs::temp_directory_path());
  }

  // Reads in binary so that CR LF and Ctrl-Z arrive unchanged. A missing file reads as an empty
  // string, so a test that cares about the difference asks fs::exists.
  static std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // The old log of `count` lines "old N", newest (N = 1) first, CR LF ends.
  static std::string old_lines(int count) {
    std::string text;
    for (int n = 1; n <= count; ++n) {
      text += "old " + std::to_string(n) + "\r\n";
    }
    return text;
  }

  fixture::TempTree tree_;
  fs::path root_;
  platform::FakeClock clock_{856274709}; // 1997-02-18 14:05:09 UTC
};

// The line log_it makes at the fixture's clock from the text "? Requested list from 42"; the tests
// below must pass exactly that text.
constexpr const char* kNewLine = "02/18/97 - 14:05:09  ? Requested list from 42\r\n";

TEST_F(LogTest, WriteLogAppendsToTheRootOfTheCurrentDrive) {
  // The current directory lies below the root, so a log written relative to it would land in BBS
  // and be noticed.
  fs::create_directories(root_ / "BBS");
  fs::current_path(root_ / "BBS");
  write_log("\xFE one\n");
  write_log("two\n");
  EXPECT_EQ(read_file(root_ / "ORB.LOG"), "\xFE one\r\ntwo\r\n");
  EXPECT_FALSE(fs::exists(root_ / "BBS" / "ORB.LOG"));
}

TEST_F(LogTest, NetworkLogKeepsTheNewestLines) {
  const std::string line79(79, 'x');
  const std::string line80(80, 'y');
  struct Case {
    const char* name;
    int max_log;
    std::string old_log; // empty: no old log at all
    std::string expected_after_new_line;
  };
  // The new line uses one of the MAX_LOG places, and the old log is counted in pieces of at most
  // 80 characters. With MAX_LOG 3 two places remain: 79 characters and their line end fit one
  // piece, so "old 2" still follows; 80 characters leave the line end to a second piece, so "old
  // 2" is dropped. With MAX_LOG 2 the 80 characters take the only place left, and their line must
  // be ended all the same.
  const std::vector<Case> cases = {
      {"ten lines, MAX_LOG 3", 3, old_lines(10), "old 1\r\nold 2\r\n"},
      {"missing log", 3, "", ""},
      {"MAX_LOG 1", 1, old_lines(10), ""},
      {"MAX_LOG 0", 0, old_lines(10), ""},
      {"MAX_LOG above the lines", 100, old_lines(4), old_lines(4)},
      {"79 characters count once", 3, line79 + "\r\nold 2\r\nold 3\r\n", line79 + "\r\nold 2\r\n"},
      {"80 characters count twice", 3, line80 + "\r\nold 2\r\nold 3\r\n", line80 + "\r\n"},
      {"a long line cut at the limit still ends", 2, line80 + "\r\nold 2\r\n", line80 + "\r\n"},
      // The old log is read as a DOS text stream gives it, and written as one.
      {"LF ends become CR LF", 100, "a\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
      {"a lone CR stays", 100, "a\rb\r\n\r\r\n", "a\rb\r\n\r\r\n"},
      {"a Ctrl-Z ends the old log", 100,
       "a\r\n\x1A"
       "b\r\n",
       "a\r\n"},
      {"a NUL loses the rest of its piece", 100, std::string("a\0b\r\nc\r\n", 8), "ac\r\n"},
      {"a CR at the very end is a character", 100, "a\r\nb\r", "a\r\nb\r\r\n"},
      {"a CR LF after 80 characters", 100, line80 + "\r\n" + line79 + "\r\r\n",
       line80 + "\r\n" + line79 + "\r\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the log of the case before, or "missing log" would find one.
    fs::remove(root_ / "KESTREL.LOG");
    if (!c.old_log.empty()) {
      write_file(root_ / "KESTREL.LOG", c.old_log);
    }
    settings.MAX_LOG = static_cast<std::int16_t>(c.max_log);
    log_it("? Requested list from 42");
    EXPECT_EQ(read_file(root_ / "KESTREL.LOG"), kNewLine + c.expected_after_new_line);
    // The twin becomes the log by a rename, so none may remain.
    EXPECT_FALSE(fs::exists(root_ / "KESTREL.$$$"));
  }
}

TEST_F(LogTest, NetworkLogLiesInLogPath) {
  // The directory is made through its host path, while the setting names it in DOS form; the log
  // has to pass through the drive map to get there.
  fs::create_directories(root_ / "NET");
  settings.LOG_PATH = "C:\\NET\\";
  write_file(root_ / "NET" / "KESTREL.LOG", "old 1\r\n");
  log_it("? Requested list from 42");
  EXPECT_EQ(read_file(root_ / "NET" / "KESTREL.LOG"), std::string(kNewLine) + "old 1\r\n");
  EXPECT_FALSE(fs::exists(root_ / "KESTREL.LOG"));
  EXPECT_EQ(network_log_path(), "C:\\NET\\KESTREL.LOG");
  EXPECT_EQ(network_log_temp_path(), "C:\\NET\\KESTREL.$$$");
}

TEST_F(LogTest, StaleTwinIsNotCopiedIntoTheLog) {
  write_file(root_ / "KESTREL.LOG", "old 1\r\n");
  write_file(root_ / "KESTREL.$$$", "left by a crash\r\n");
  log_it("? Requested list from 42");
  EXPECT_EQ(read_file(root_ / "KESTREL.LOG"), std::string(kNewLine) + "old 1\r\n");
}

TEST_F(LogTest, OldLogSurvivesWhenTheTwinCannotBeWritten) {
  write_file(root_ / "KESTREL.LOG", old_lines(3));
  // A directory in the twin's place makes the writing fail before any rename, so all three old
  // lines must still be there.
  fs::create_directory(root_ / "KESTREL.$$$"); // nothing can create a file of that name
  log_it("? Requested list from 42");
  EXPECT_EQ(read_file(root_ / "KESTREL.LOG"), old_lines(3));
  EXPECT_NE(read_file(root_ / "ORB.LOG").find("!! Couldn't write KESTREL.$$$!"), std::string::npos)
      << read_file(root_ / "ORB.LOG");
}

TEST_F(LogTest, NetworkLogWaitsForNoOtherTrimmer) {
  write_file(root_ / "KESTREL.LOG", old_lines(2));
  // This handle plays a second copy of the program that is busy trimming. It stays open across
  // log_it and is closed before the checks.
  const int held = sh_open("KESTREL.LCK", kOpenReadWrite | kOpenCreate | kOpenBinary,
                           kPermitRead | kPermitWrite);
  // Without the lock in hand log_it would simply succeed and the test would show nothing about
  // waiting.
  ASSERT_NE(held, -1);
  log_it("? Requested list from 42");
  sh_close(held);
  EXPECT_EQ(read_file(root_ / "KESTREL.LOG"), old_lines(2)) << "no trimming under a held lock";
  // The "?" after "Lost:" is the first character of the entry, which shows that its text reaches
  // ORB.LOG.
  EXPECT_NE(read_file(root_ / "ORB.LOG").find("!! Couldn't lock KESTREL.LCK!  Lost: ?"),
            std::string::npos);
}

TEST_F(LogTest, ConcurrentCopiesLoseNoLine) {
  constexpr int kCopies = 4;
  constexpr int kEntries = 15;
  // The 4 copies write 60 lines in all, far below 1000, so a line that is absent was lost in the
  // competition and not trimmed.
  settings.MAX_LOG = 1000;
  std::vector<pid_t> children;
  for (int copy = 0; copy < kCopies; ++copy) {
    const pid_t pid = fork();
    ASSERT_NE(pid, -1);
    if (pid == 0) {
      platform::set_active_clock(nullptr); // the lock's retries really wait
      for (int entry = 0; entry < kEntries; ++entry) {
        log_it(("entry " + std::to_string(copy) + "/" + std::to_string(entry)).c_str());
      }
      // _exit skips the destructors and the test framework's own ending, which belong to the
      // parent; the child must not clean up the shared tree.
      _exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string log = read_file(root_ / "KESTREL.LOG");
  for (int copy = 0; copy < kCopies; ++copy) {
    for (int entry = 0; entry < kEntries; ++entry) {
      // The line end is part of the search, so "entry 1/1" is not taken as found in "entry 1/10".
      const std::string text =
          "  entry " + std::to_string(copy) + "/" + std::to_string(entry) + "\r\n";
      EXPECT_NE(log.find(text), std::string::npos) << text;
    }
  }
  // An entry that could not be logged is reported in ORB.LOG, so its absence shows that no copy
  // gave up on the lock.
  EXPECT_FALSE(fs::exists(root_ / "ORB.LOG")) << read_file(root_ / "ORB.LOG");
}

TEST_F(LogTest, EndLineIsWrittenOnOrderlyExitsOnly) {
  // The clock may pass a minute while the child runs: the line names either moment.
  const std::string before = "\xAF ORB ended @ " + sysdate(3) + " " + systime(3) + "\r\n";
  EXPECT_EXIT(
      {
        platform::clear_exit_hooks();
        install_end_line_hook();
        platform::end_process(0);
      },
      testing::ExitedWithCode(0), "");
  const std::string after_orderly = read_file(root_ / "ORB.LOG");
  const std::string after = "\xAF ORB ended @ " + sysdate(3) + " " + systime(3) + "\r\n";
  EXPECT_TRUE(after_orderly == before || after_orderly == after) << after_orderly;
  EXPECT_EXIT(
      {
        platform::clear_exit_hooks();
        install_end_line_hook();
        platform::end_process(2, platform::ExitKind::abrupt);
      },
      testing::ExitedWithCode(2), "");
  // The abrupt exit must add nothing, so the file is compared with its earlier content and not
  // with the clock.
  EXPECT_EQ(read_file(root_ / "ORB.LOG"), after_orderly);
}

TEST_F(LogTest, FatalBoxShowsItsTextsRingsTwiceAndEndsWithCodeOne) {
  // The null second text must be skipped without harm to the other two.
  show_fatal_box("FIRST", nullptr, "THIRD", 1000, 2000);
  EXPECT_EQ(kit::bell_count(), 2);
  // The printed lines outlast the box, so the texts can be checked after it has closed; the screen
  // itself must no longer show them.
  const auto& lines = kit::printed_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "FIRST"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "THIRD"), lines.end());
  EXPECT_FALSE(kit::screen().contains("FIRST")) << "the box closes again";
  EXPECT_TRUE(kit::screen().cursor_shown);

  // A new backend starts the bell count at 0 again, so the two rings above do not spoil the quiet
  // case.
  kit::use_test_backend();
  orb.quiet = 1;
  show_fatal_box("FIRST", "SECOND", "THIRD", 1000, 1000);
  EXPECT_EQ(kit::bell_count(), 0);

  EXPECT_EXIT(
      {
        platform::clear_exit_hooks();
        install_end_line_hook();
        fatal_box_exit("CONFIG FILES NOT FOUND!", "", "", 1000, 1000);
      },
      testing::ExitedWithCode(1), "");
  // fatal_box_exit must leave by the orderly way despite its exit code 1, since the end line is
  // written on no other.
  EXPECT_NE(read_file(root_ / "ORB.LOG").find("\xAF ORB ended @ "), std::string::npos);
}

} // namespace

} // namespace services
