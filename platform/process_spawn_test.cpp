/*
 * Tests spawn_and_wait with the real /bin/sh and small scripts in a temporary directory. Most
 * scripts record what they saw, such as arguments, directory or open descriptors, in a file, or
 * answer with their exit status. The file can be read straight after the call, because the call
 * returns only when the child has ended.
 */
#include "platform/process_spawn.h"

#include "fixture/platform_test_support.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::spawn_and_wait;
using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

namespace {

// write_file sets no execute permission, so chmod adds it; without it the script could not be
// started by its path.
std::string script(const TempDir& tmp, const std::string& name, const std::string& body) {
  std::string path = tmp / name;
  write_file(path, "#!/bin/sh\n" + body + "\n");
  chmod(path.c_str(), 0755);
  return path;
}

} // namespace

TEST(Spawn, ArgumentZeroIsPassedAsGiven) {
  TempDir tmp;
  // A shell started directly shows its own argument vector in /proc.
  int status = spawn_and_wait("/bin/sh", {" ", "-c", "cat /proc/$$/cmdline > cmdline"}, tmp.path());
  EXPECT_EQ(status, 0);
  std::string cmdline = read_file(tmp / "cmdline");
  // /proc ends each argument with a NUL, so the single blank shows as two bytes; the explicit
  // length keeps that NUL in the expected string.
  EXPECT_EQ(cmdline.substr(0, 2), std::string(" \0", 2));
}

TEST(Spawn, ArgumentsArriveUnchangedAndNothingIsInterpreted) {
  TempDir tmp;
  std::string program =
      script(tmp, "show-args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > args");
  // The entries hold what a shell would split, expand or run, and an empty argument that must not
  // vanish.
  const std::vector<std::string> args = {" ",
                                         "C:\\BBS\\FILES\\A B.ZIP",
                                         "two  blanks",
                                         "\"quoted\"",
                                         "'single'",
                                         "a;touch semicolon",
                                         "$(touch dollar)",
                                         "`touch backtick`",
                                         "",
                                         "*",
                                         "$HOME"};
  EXPECT_EQ(spawn_and_wait(program, args, tmp.path()), 0);
  std::string expected;
  // Starts at 1 because args[0] is not part of "$@".
  for (std::size_t i = 1; i < args.size(); ++i) {
    expected += "[" + args[i] + "]\n";
  }
  EXPECT_EQ(read_file(tmp / "args"), expected);
  // Files that could appear if a shell had interpreted the arguments.
  for (const char* made : {"semicolon", "dollar", "backtick", "touch"}) {
    EXPECT_FALSE(std::filesystem::exists(tmp / made)) << made;
  }
}

TEST(Spawn, TheChildRunsInTheDirectoryAskedForAndOursStays) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "net work");
  std::string program = script(tmp, "where", "pwd > where");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  EXPECT_EQ(spawn_and_wait(program, {" "}, tmp / "net work"), 0);
  // pwd adds the newline; the paths agree because TempDir has already resolved any links in its
  // own.
  EXPECT_EQ(read_file(tmp / "net work/where"), tmp / "net work\n");
  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
}

TEST(Spawn, ARelativeProgramIsTakenFromOurDirectory) {
  TempDir tmp;
  std::filesystem::create_directories(tmp / "elsewhere");
  script(tmp, "here", "exit 4");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);
  // The script lies in our directory and not in elsewhere, so status 4 shows which of the two was
  // searched.
  int status = spawn_and_wait("here", {" "}, tmp / "elsewhere");
  // Goes back before tmp removes the directory we stand in.
  ASSERT_EQ(chdir(before), 0);
  EXPECT_EQ(status, 4);
}

TEST(Spawn, StatusOrMinusOne) {
  TempDir tmp;
  write_file(tmp / "not-executable", "#!/bin/sh\nexit 0\n");
  struct Case {
    std::string name;
    std::string program;
    std::string working_dir;
    int status;
  };
  // Rows are built in order, so the script ok already exists when the row for the missing working
  // directory names it, and that row fails for its directory alone. Status 255 must stay apart
  // from -1.
  const Case cases[] = {
      {"success", script(tmp, "ok", "exit 0"), "", 0},
      {"failure status", script(tmp, "fails", "exit 3"), "", 3},
      {"status 255", script(tmp, "fails255", "exit 255"), "", 255},
      {"ended by a signal", script(tmp, "killed", "kill -9 $$"), "", -1},
      {"missing program", tmp / "HERALD.EXE", "", -1},
      {"not executable", tmp / "not-executable", "", -1},
      {"a directory", tmp.path(), "", -1},
      {"missing working directory", tmp / "ok", tmp / "no-such-dir", -1},
      {"empty program", "", "", -1},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(spawn_and_wait(test.program, {" "}, test.working_dir), test.status) << test.name;
  }
}

// The descriptor handed on is open in the program under its own number; another of ours,
// opened close-on-exec as the platform opens files, is not, and ours keeps its flag.
TEST(Spawn, OnlyTheInheritedDescriptorStaysOpen) {
  TempDir tmp;
  const int kept = ::open((tmp / "kept").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  const int other = ::open((tmp / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(kept, 0);
  ASSERT_GE(other, 0);
  // $$ is the shell running the script, so the loop looks at the descriptors the spawned program
  // itself holds.
  const std::string program = script(
      tmp, "show-fds",
      "for fd in " + std::to_string(kept) + " " + std::to_string(other) +
          "; do if [ -e /proc/$$/fd/$fd ]; then echo \"$fd open\"; else echo \"$fd closed\"; "
          "fi; done > fds");
  EXPECT_EQ(spawn_and_wait(program, {" "}, tmp.path(), kept), 0);
  EXPECT_EQ(read_file(tmp / "fds"),
            std::to_string(kept) + " open\n" + std::to_string(other) + " closed\n");
  EXPECT_EQ(fcntl(kept, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // Without the last argument kept is closed as well, although it was handed on before: its flag
  // was dropped in that child only.
  EXPECT_EQ(spawn_and_wait(program, {" "}, tmp.path()), 0);
  EXPECT_EQ(read_file(tmp / "fds"),
            std::to_string(kept) + " closed\n" + std::to_string(other) + " closed\n");
  ::close(kept);
  ::close(other);
}
