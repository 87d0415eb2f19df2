// What a sysop new to ORB tries first: --help, -h and --version from any directory, and the
// lines of ORB.LOG that tell where the drives and the BBS's directories lie on the host.
#include "e2e/orb_in_terminal.h"
#include "e2e/time_limited_run.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;

// An unset variable becomes an empty string, because a std::string must not be built from a null
// pointer. SetUp turns the empty string into a failure with a reason.
std::string binary() {
  const char* value = std::getenv("ORB_BINARY");
  return value == nullptr ? "" : value;
}

// orb with the arguments in the directory, standard output a pipe, drive C: mapped to
// drive_c and the other drive variables as given.
e2e::ProgramRun run_orb(const fs::path& directory, const fs::path& drive_c,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& more_environment = {}) {
  // The program is run through env, which changes the directory and the environment for this one
  // run only and leaves the test process as it is. Its options must come first, then the
  // assignments, then the program.
  std::vector<std::string> argv = {"env", "-C", directory.string()};
  // Drive variables set in the shell of whoever runs the tests would otherwise show up as extra
  // drives in orb and in its log, so all 26 are removed first.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    argv.push_back("-u");
    argv.push_back(std::string("ORB_DRIVE_") + letter);
  }
  argv.push_back("-u");
  argv.push_back("WWIV_INSTANCE");
  // The removals are applied before the assignments, so C: is set although it was removed above.
  argv.push_back("ORB_DRIVE_C=" + drive_c.string());
  argv.insert(argv.end(), more_environment.begin(), more_environment.end());
  // The first word that is neither an option nor an assignment ends the arguments of env.
  // Everything after it goes to orb.
  argv.push_back(binary());
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return e2e::run_program(argv);
}

// The lines of ORB.LOG without their line ends, empty lines left out.
std::vector<std::string> log_lines(const fs::path& log) {
  std::vector<std::string> lines;
  // A log that was never written gives no lines, so the test reports each expected line as
  // missing, together with the output of the run.
  if (!fs::exists(log)) {
    return lines;
  }
  for (const std::string& line : fixture::read_lines(log)) {
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

class LinuxConventionsTest : public ::testing::Test {
protected:
  // A fatal failure in SetUp keeps the test body from running, so no test tries to start a program
  // without a name.
  void SetUp() override { ASSERT_FALSE(binary().empty()) << "ORB_BINARY names the orb to test"; }
};

TEST_F(LinuxConventionsTest, HelpAndVersionNeedNoConfigurationAndWriteNoLog) {
  struct Case {
    std::vector<std::string> arguments;
    const char* expected; // the whole output for the version, a line of it for the help
    bool whole;
  };
  // The mixed cases fix which argument wins: --help wins over the command /L12, and of --version
  // and --help the one given first is answered.
  const Case cases[] = {
      {{"--version"}, "ORB Version 1.28-2\n", true},
      {{"--help"}, "    /L<node>                -       Request a file list from NODE\n", false},
      {{"-h"}, "    /P<filepath>#<fdl>      -       Post FILEPATH on FDL\n", false},
      {{"/L12", "--help"}, "Usage: orb ", false},
      {{"/Q", "--version", "--help"}, "ORB Version 1.28-2\n", true},
  };
  // Five cases in two directories make ten runs. The empty directory shows that no configuration
  // is needed, the main directory that an existing one is not acted on.
  for (const bool in_the_bbs : {false, true}) {
    for (const Case& c : cases) {
      std::string name = in_the_bbs ? "in the main BBS directory:" : "in an empty directory:";
      for (const std::string& argument : c.arguments) {
        name += " " + argument;
      }
      SCOPED_TRACE(name);
      // A new BBS for each run, so that a log or packet file left by one run cannot spoil the
      // checks of the next.
      fixture::FixtureBbs bbs;
      const fs::path empty = bbs.root() / "EMPTY";
      fs::create_directories(empty);
      const e2e::ProgramRun run =
          run_orb(in_the_bbs ? bbs.main_dir() : empty, bbs.root(), c.arguments);
      ASSERT_FALSE(run.timed_out) << run.output;
      EXPECT_EQ(run.exit_code, 0) << run.output;
      if (c.whole) {
        EXPECT_EQ(run.output, c.expected);
      } else {
        EXPECT_NE(run.output.find(c.expected), std::string::npos) << run.output;
        // The help names the version too, indented by four spaces, unlike the bare line that
        // --version prints.
        EXPECT_NE(run.output.find("    ORB Version 1.28-2\n"), std::string::npos) << run.output;
      }
      EXPECT_EQ(run.output.find_first_of("\r\x1B"), std::string::npos) << "plain lines only";
      EXPECT_FALSE(fs::exists(bbs.root() / "ORB.LOG")) << "no log line";
      // Requests are written to this file, so its absence shows that /L12 was not carried out
      // beside the help.
      EXPECT_FALSE(fs::exists(bbs.net_file("P-ORB-1.NET"))) << "no command ran";
    }
  }
}

TEST_F(LinuxConventionsTest, HelpInATerminalPrintsPlainLines) {
  if (!e2e::tmux_available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  fixture::FixtureBbs bbs;
  const e2e::OrbInTerminal orb(bbs, {.arguments = {"--help"}});
  ASSERT_TRUE(orb.started());
  const auto status = orb.wait_for_exit();
  // No status means that orb was still running when the wait ended. It must be ruled out before
  // the value is read.
  ASSERT_TRUE(status.has_value()) << e2e::describe_pane(orb.terminal());
  EXPECT_EQ(*status, 0);
  EXPECT_NE(
      orb.terminal().text().find("    /Q                      -       Suppress Program Sounds"),
      std::string::npos)
      << e2e::describe_pane(orb.terminal());
  // Full-screen programs change the terminal's modes. Printing the help must leave them as they
  // were.
  EXPECT_EQ(orb.settings_after(), orb.settings_before());
  // tmux reports 1 here while a pane is on its alternate screen. The help belongs on the normal
  // one, where it stays readable after orb has ended.
  EXPECT_EQ(orb.terminal().format("#{alternate_on}"), "0");
  EXPECT_FALSE(fs::exists(bbs.root() / "ORB.LOG"));
}

TEST_F(LinuxConventionsTest, LogNamesTheDrivesAndTheHostDirectoriesOfTheBbs) {
  fixture::FixtureBbs bbs;
  // The network directory on disk in small letters, as a copy from DOS may leave it;
  // NETWORKS.DAT still names it C:\BBS\KESTREL\.
  fs::rename(bbs.main_dir() / "KESTREL", bbs.main_dir() / "kestrel");
  // Never created, so that drive D: is mapped to a directory that is not there and must be
  // reported as not ready.
  const fs::path missing = bbs.root() / "NO-CDROM";
  // Unlike --help, the form /? goes through the start-up with its configuration and writes the log
  // that is checked here.
  const e2e::ProgramRun run =
      run_orb(bbs.main_dir(), bbs.root(), {"/?"}, {"ORB_DRIVE_D=" + missing.string()});
  const std::vector<std::string> lines = log_lines(bbs.root() / "ORB.LOG");
  const std::string context = run.output + "\nORB.LOG:\n" + joined(lines);
  ASSERT_FALSE(run.timed_out) << context;
  EXPECT_EQ(run.exit_code, 0) << context;
  // The log gives resolved host paths. Without this step the comparison would fail where the
  // temporary directory is reached through a symbolic link.
  const std::string root = fs::canonical(bbs.root()).string();
  // Each line starts with the single byte FE, as the log is not UTF-8. The network line pairs the
  // capitals of the DOS path with the small letters found on disk.
  const std::vector<std::string> expected = {
      "\xFE Starting Directory = C:\\BBS\\",
      "\xFE Drives: C:=" + root + " D:=" + missing.string() + " (not ready)",
      "\xFE CONFIG.DAT Found In Starting Directory!",
      "\xFE Main BBS = C:\\BBS\\ (" + root + "/BBS)",
      "\xFE Network = C:\\BBS\\KESTREL\\ (" + root + "/BBS/kestrel)",
      "\xFE Looking for C:\\BBS\\KESTREL\\ZENDAR.CFG",
      "\xFE Requested Help",
  };
  // The position is kept from one expected line to the next, so the lines must come in this order
  // while others may stand between them. Once a line is missing, the search is at the end and all
  // later ones fail too.
  std::size_t at = 0;
  for (const std::string& line : expected) {
    while (at < lines.size() && lines[at] != line) {
      ++at;
    }
    EXPECT_LT(at, lines.size()) << "missing, or out of order: " << line << "\n" << context;
  }
}

} // namespace
