// Whole runs of the orb binary on fixture BBS trees, in line mode (standard output is a pipe)
// with standard input on /dev/null, each under a time limit.
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/orb_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;

using RunResult = fixture::OrbRun;

// A missing ORB.LOG leaves its part of the text empty, so a run that ended before writing the log
// can still be reported.
std::string describe(const RunResult& run, const fs::path& log) {
  std::string text = "output:\n" + run.output + "\nORB.LOG:\n";
  if (fs::exists(log)) {
    text += fixture::read_text(log);
  }
  return text;
}

// The lines of ORB.LOG that are not empty (the start line is preceded by an empty line).
std::vector<std::string> log_lines(const fs::path& log) {
  std::vector<std::string> lines;
  // No log gives an empty list, so the checks on its lines fail with their context instead of on a
  // file that cannot be read.
  if (!fs::exists(log)) {
    return lines;
  }
  for (std::string line : fixture::read_lines(log)) {
    // Carriage returns left from DOS line ends are cut first; otherwise a blank line would still
    // hold "\r" and pass the test for emptiness below.
    while (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      lines.push_back(line);
    }
  }
  return lines;
}

bool starts_with(const std::string& text, const std::string& prefix) {
  // compare cuts the range at the end of the text, so a text shorter than the prefix compares as
  // unequal and nothing throws.
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Checks that each expected line prefix appears in the log in this order.
void expect_in_order(const std::vector<std::string>& lines,
                     const std::vector<std::string>& prefixes, const std::string& context) {
  // The position is shared by all prefixes and moves forward only, which is what checks the order.
  // With lines A, B, C the prefixes A, C match at 0 and 2; the prefixes C, A fail, since C moves
  // the position to 3 and nothing is left for A.
  std::size_t at = 0;
  for (const std::string& prefix : prefixes) {
    while (at < lines.size() && !starts_with(lines[at], prefix)) {
      ++at;
    }
    // The search goes on after a failure, but the position is then at the end, so every later
    // prefix fails too. The first one reported is the one to look at.
    EXPECT_LT(at, lines.size()) << "missing, or out of order: \"" << prefix << "\"\n" << context;
    // Stepping past the matched line means that a prefix listed twice needs two lines.
    if (at < lines.size()) {
      ++at;
    }
  }
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  int count = 0;
  for (const std::string& line : lines) {
    count += starts_with(line, prefix) ? 1 : 0;
  }
  return count;
}

// Both constants stop after "@ ", so what the log writes behind it is not compared. The space
// after \xAF also ends the hex escape, which would otherwise take in any hex digit that follows.
const std::string kStarted = "\xAF ORB Started @ ";
const std::string kEnded = "\xAF ORB ended @ ";

// A run of orb and the lines of ORB.LOG it left.
struct StartRun {
  RunResult run;
  std::vector<std::string> lines;
  std::string context; // what a failed check prints
};

// Runs orb with the arguments in a directory, drive C: mapped to the BBS's tree.
StartRun run_orb(const fs::path& cwd, const fixture::FixtureBbs& bbs,
                 const std::vector<std::string>& arguments) {
  // The tree's root stands for C:\, so this is C:\ORB.LOG whatever directory the run starts in.
  const fs::path log = bbs.root() / "ORB.LOG";
  RunResult run = fixture::run_orb(cwd, bbs.root(), arguments);
  // The context has to be built before the next statement moves the run away.
  std::string context = describe(run, log);
  return {std::move(run), log_lines(log), std::move(context)};
}

// The run ended in time with the exit code, its log holding the lines in this order, the
// end line once.
void expect_run(const StartRun& start, int exit_code, const std::vector<std::string>& in_order) {
  // A fatal failure here leaves only this helper, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop their own test as well.
  ASSERT_FALSE(start.run.timed_out) << start.context;
  EXPECT_EQ(start.run.exit_code, exit_code) << start.context;
  expect_in_order(start.lines, in_order, start.context);
  // The check in order would accept a second end line further down, hence the separate count.
  EXPECT_EQ(count_prefix(start.lines, kEnded), 1) << start.context;
}

TEST(OrbRun, WithoutConfigurationShowsTheBoxAndEndsWithOne) {
  fixture::FixtureBbs bbs;
  // A directory with neither CONFIG.DAT nor ZENDAR.CFG, although the complete BBS lies beside it
  // on the same drive.
  const fs::path empty = bbs.root() / "EMPTY";
  fs::create_directories(empty);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"/?"}}) {
    // Both runs share one tree, so the old log goes first and the end line is counted for one run
    // alone. Removing a log that is not there yet is no error.
    fs::remove(bbs.root() / "ORB.LOG");
    const StartRun start = run_orb(empty, bbs, arguments);
    ASSERT_NO_FATAL_FAILURE(expect_run(
        start, 1,
        {kStarted, "\xFE Starting Directory = C:\\EMPTY\\", "!! Config Files Not Found!", kEnded}));
    for (const char* text :
         {"CONFIG FILES NOT FOUND!", "This Program Must Be Run From The Main BBS Directory!",
          "Or Your KESTREL Directory!"}) {
      EXPECT_NE(start.run.output.find(text), std::string::npos) << text << "\n" << start.context;
    }
    EXPECT_EQ(start.run.output.find("ORB Version"), std::string::npos)
        << "no help without a config";
  }
}

TEST(OrbRun, EndsWithOneWhenTheSystemIsNoKestrelMemberOrTheSenderIsMissing) {
  // Each change edits the plan before the tree is written from it. The lambdas capture nothing, so
  // they convert to the plain function pointer.
  struct Case {
    const char* name;
    void (*change)(fixture::BbsPlan&);
    const char* log_line;
    const char* shown;
  };
  const Case cases[] = {
      {"no KESTREL network", [](fixture::BbsPlan& plan) { plan.network_name = "WWIVNET"; },
       "!! Kestrel Is Not A Network On This System", "KESTREL NOT FOUND!"},
      {"no NETWORKS.DAT", [](fixture::BbsPlan& plan) { plan.networks_dat = false; },
       "!! Couldn't open C:\\BBS\\DATA\\NETWORKS.DAT! (", "NETWORKS.DAT NOT FOUND!"},
      {"HERALD.EXE missing", [](fixture::BbsPlan& plan) { plan.herald = false; },
       "\xFE Warning!  HERALD.EXE Needs to be in your KESTREL Directory!",
       "HERALD.EXE Was Not Found in the KESTREL Directory!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::BbsPlan plan = fixture::standard_bbs();
    c.change(plan);
    fixture::FixtureBbs bbs(plan);
    // Help is asked for although it must not come: these checks run before the arguments are acted
    // on, so the run ends with 1 and logs no request for help.
    const StartRun start = run_orb(bbs.main_dir(), bbs, {"/?"});
    ASSERT_NO_FATAL_FAILURE(expect_run(
        start, 1, {kStarted, "\xFE CONFIG.DAT Found In Starting Directory!", c.log_line, kEnded}));
    EXPECT_NE(start.run.output.find(c.shown), std::string::npos) << start.context;
    EXPECT_EQ(count_prefix(start.lines, "\xFE Requested Help"), 0) << start.context;
  }
}

TEST(OrbRun, HelpPrintsTheVersionAndEndsWithZero) {
  for (const char* argument : {"/?", "?", "-?"}) {
    SCOPED_TRACE(argument);
    // A new tree for each spelling keeps the count of start lines below at one.
    fixture::FixtureBbs bbs;
    // The command after the help argument is there to show that it is not carried out.
    const StartRun start = run_orb(bbs.main_dir(), bbs, {argument, "/L12"});
    ASSERT_NO_FATAL_FAILURE(
        expect_run(start, 0,
                   {kStarted, "\xFE Starting Directory = C:\\BBS\\",
                    "\xFE CONFIG.DAT Found In Starting Directory!",
                    "\xFE Looking for C:\\BBS\\CONFIG.DAT", "\xFE Requested Help", kEnded}));
    EXPECT_NE(start.run.output.find("    ORB Version 1.28-2"), std::string::npos) << start.context;
    EXPECT_EQ(count_prefix(start.lines, kStarted), 1) << start.context;
    EXPECT_EQ(count_prefix(start.lines, "\xFE Command"), 0) << "help comes before every command";
    // The run starts in C:\BBS, so a log opened relative to the current directory would turn up
    // here.
    EXPECT_FALSE(fs::exists(bbs.main_file("ORB.LOG"))) << "the log lies at the drive's root";
  }
}

TEST(OrbRun, ZendarCfgInTheStartDirectoryWinsOverConfigDat) {
  fixture::FixtureBbs bbs;
  const fs::path start = bbs.root() / "START";
  fs::create_directories(start);
  // MAIN_BBS names another directory than the start directory. The expected "Looking for
  // C:\BBS\CONFIG.DAT" therefore shows that the path came from this file.
  fixture::write_lines(start / "ZENDAR.CFG", {"BBS_SYSTEM WWIV", "MAIN_BBS C:\\BBS\\"});
  // A CONFIG.DAT that names no data directory: read instead, it would find no KESTREL.
  fixture::write_bytes(start / "CONFIG.DAT", std::string(5660, '\0'));
  const StartRun run = run_orb(start, bbs, {"/?"});
  ASSERT_NO_FATAL_FAILURE(
      expect_run(run, 0,
                 {kStarted, "\xFE Starting Directory = C:\\START\\",
                  "\xFE ZENDAR.CFG Found In Starting Directory!",
                  "\xFE Looking for C:\\BBS\\CONFIG.DAT", "\xFE Requested Help", kEnded}));
  // Extra lines pass the check in order, so the absence of this one needs its own check.
  EXPECT_EQ(count_prefix(run.lines, "\xFE CONFIG.DAT Found"), 0) << run.context;
}

TEST(OrbRun, StartsFromTheNetworkDirectory) {
  fixture::FixtureBbs bbs;
  ASSERT_NO_FATAL_FAILURE(
      expect_run(run_orb(bbs.net_dir(), bbs, {"/?"}), 0,
                 {kStarted, "\xFE Starting Directory = C:\\BBS\\KESTREL\\",
                  "\xFE ZENDAR.CFG Found In Starting Directory!",
                  "\xFE Looking for C:\\BBS\\CONFIG.DAT", "\xFE Requested Help", kEnded}));
}

TEST(OrbRun, InteractiveRoadEndsThroughEndprogram) {
  struct Case {
    std::vector<std::string> arguments;
    bool opening;
  };
  const std::vector<Case> cases = {
      {{}, true}, {{"/!"}, true}, {{"-!"}, true}, {{"/Q"}, false}, {{"/!", "/Q"}, false},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& argument : c.arguments) {
      name += argument + " ";
    }
    SCOPED_TRACE("arguments: " + name);
    fixture::FixtureBbs bbs;
    const StartRun start = run_orb(bbs.main_dir(), bbs, c.arguments);
    ASSERT_NO_FATAL_FAILURE(
        expect_run(start, 0, {kStarted, "\xFE CONFIG.DAT Found In Starting Directory!", kEnded}));
    // Comparing two truth values covers both directions: the text must be there when opening is
    // true and absent when it is false. /Q drops it even when /! is given too.
    EXPECT_EQ(start.run.output.find("Written for KESTREL - Compiled on 02/18/97") !=
                  std::string::npos,
              c.opening)
        << start.context;
    for (const char* text :
         {"Loading File List Data...", "Kestrel Test BBS", "Thanks for using ORB!"}) {
      EXPECT_NE(start.run.output.find(text), std::string::npos) << text << "\n" << start.context;
    }
  }
}

} // namespace

} // namespace frame
