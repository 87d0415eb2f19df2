// Whole runs of the orb binary with a command line it does not understand: a typing error in
// a cron line must run nothing, write nothing but ORB.LOG and end with exit code 1, naming
// each bad argument on standard error.
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;

using fixture::count;
using fixture::has;
using OrbRun = fixture::LoggedRun;

// Every entry of the tree but ORB.LOG, files with their bytes: a run that writes, makes or
// removes anything else changes it.
std::map<fs::path, std::string> tree_files(const fs::path& root) {
  std::map<fs::path, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path() != root / "ORB.LOG") {
      files[entry.path()] = fixture::read_text(entry.path());
    } else if (entry.is_directory()) {
      files[entry.path()] = "(directory)";
    }
  }
  return files;
}

const std::string kUsage = "Usage: orb [/Q] COMMAND...";

TEST(RefusedArgumentsRun, ACommandLineNotUnderstoodRunsNothingAndSaysWhatIsWrong) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> refused; // the arguments named, in order
    const char* why;                  // a part of the first one's reason
  };
  const Case cases[] = {
      {{"--bogus"}, {"--bogus"}, "unknown option"},
      {{"/X123"}, {"/X123"}, "unknown command /X"},
      {{"L344"}, {"L344"}, "not a command"},
      {{"-v"}, {"-v"}, "unknown command -v"},
      {{"/Q", "/F", "250"}, {"250"}, "as /F250"},
      {{"/L5", "/F300", "--bogus"}, {"--bogus"}, "unknown option"},
      {{"/L5", "stray", "/F"}, {"stray"}, "not a command"},
      {{"/L5", "--check"}, {"--check"}, "first argument"},
      {{"/Qx", "/L5"}, {"/Qx"}, "/Q stands alone"},
      {{"/F300", "ORB128.ZIP/L5"}, {"ORB128.ZIP/L5"}, "not a command"},
      {{"", "/L5"}, {""}, "an empty argument"},
      {{"/?", "7"}, {"7"}, "not a command"},
      {{"--bogus", "/X1", "42", "/L5"}, {"--bogus", "/X1", "42"}, "unknown option"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& argument : c.arguments) {
      shown += "[" + argument + "] ";
    }
    SCOPED_TRACE(shown);
    fixture::FixtureBbs bbs(fixture::hosting_bbs());
    const auto before = tree_files(bbs.root());
    const OrbRun run = fixture::run_orb_logged(bbs, c.arguments, std::chrono::seconds(10),
                                               fixture::Streams::split);
    ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 1));
    EXPECT_EQ(run.output, "") << "no menu, no help, no command\n" << context(run);
    EXPECT_TRUE(tree_files(bbs.root()) == before) << "no packet, no job, no mark, no network log\n"
                                                  << context(run);
    EXPECT_TRUE(bbs.herald_jobs().empty()) << context(run);
    EXPECT_FALSE(has(run.log, "Command : ")) << context(run);
    std::size_t at = 0;
    for (const std::string& argument : c.refused) {
      const std::string line = "orb: " + (argument.empty() ? "\"\"" : argument) + ": ";
      at = run.errors.find(line, at);
      ASSERT_NE(at, std::string::npos) << line << '\n' << context(run);
      EXPECT_TRUE(has(run.log, "!! Error!  Argument Not Understood: " +
                                   (argument.empty() ? "\"\"" : argument) + " ("))
          << context(run);
    }
    EXPECT_EQ(count("\n" + run.errors, "\norb: "), static_cast<int>(c.refused.size()))
        << "one line for each bad argument\n"
        << context(run);
    EXPECT_TRUE(has(run.errors.substr(0, run.errors.find('\n')), c.why)) << context(run);
    EXPECT_EQ(count(run.errors, kUsage), 1) << context(run);
    EXPECT_EQ(count(run.log, "!! Error!  Argument Not Understood: "),
              static_cast<int>(c.refused.size()))
        << context(run);
    EXPECT_EQ(count(run.log, "\xAF ORB ended @ "), 1) << context(run);
  }
}

// The forms the command line knows still pass: "-" for "/", either case, "/Q" anywhere,
// "/!" and "?" where they do nothing, commands on files with slashes and hyphens.
TEST(RefusedArgumentsRun, EveryFormTheCommandLineKnowsStillRuns) {
  fixture::FixtureBbs bbs(fixture::hosting_bbs());
  fixture::write_bytes(bbs.root() / "srv/f-d/b-a.zip", "file bytes");
  const OrbRun run = fixture::run_orb_logged(
      bbs, {"-q", "-l5", "/!", "?", "-!", "/k46", "-s/srv/f-d/b-a.zip@45", "/F300"},
      std::chrono::seconds(10), fixture::Streams::split);
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  EXPECT_EQ(run.errors, "") << context(run);
  EXPECT_EQ(fixture::packet_destinations(bbs), (std::vector<std::uint16_t>{5, 46})) << context(run);
  EXPECT_EQ(bbs.herald_jobs().size(), 3u) << "the send and FDL 300's two files\n" << context(run);
  EXPECT_TRUE(has(run.output, "FDL 300 Processed!")) << context(run);
}

// Help and the version are taken before the check: they run nothing either way.
TEST(RefusedArgumentsRun, HelpIsStillShownWhereverItIsAsked) {
  fixture::FixtureBbs bbs(fixture::hosting_bbs());
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"/?", "/L5"}, {"--help", "--bogus"}, {"L344", "-h"}}) {
    const OrbRun run =
        fixture::run_orb_logged(bbs, arguments, std::chrono::seconds(10), fixture::Streams::split);
    ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
    EXPECT_TRUE(has(run.output, "/L<node>")) << context(run);
    EXPECT_EQ(run.errors, "") << context(run);
  }
  EXPECT_TRUE(fixture::packet_destinations(bbs).empty());
}

// Without ZENDAR.CFG in the network directory a run writes the default one; a refused run
// takes the defaults without writing them, whether start-up found the configuration through
// CONFIG.DAT or through a ZENDAR.CFG in the start directory.
TEST(RefusedArgumentsRun, ARefusedRunWritesNoDefaultHandlerConfiguration) {
  for (const bool zendar_in_start_directory : {false, true}) {
    SCOPED_TRACE(zendar_in_start_directory ? "ZENDAR.CFG in the start directory"
                                           : "CONFIG.DAT in the start directory");
    fixture::BbsPlan plan = fixture::hosting_bbs();
    plan.zendar_cfg = false;
    fixture::FixtureBbs bbs(plan);
    if (zendar_in_start_directory) {
      fixture::write_bytes(bbs.main_file("ZENDAR.CFG"), "MAIN_BBS C:\\BBS\\\r\n");
    }
    const auto before = tree_files(bbs.root());
    const OrbRun run = fixture::run_orb_logged(bbs, {"/L5", "--bogus"}, std::chrono::seconds(10),
                                               fixture::Streams::split);
    ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 1));
    EXPECT_FALSE(fs::exists(bbs.net_file("ZENDAR.CFG"))) << context(run);
    EXPECT_TRUE(tree_files(bbs.root()) == before) << context(run);
    EXPECT_FALSE(has(run.errors, "creating")) << context(run);
    EXPECT_EQ(count(run.log, "!! Error!  Argument Not Understood: --bogus ("), 1) << context(run);

    // The same tree with a command line understood gets its default file.
    const OrbRun understood =
        fixture::run_orb_logged(bbs, {"/L5"}, std::chrono::seconds(10), fixture::Streams::split);
    ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(understood, 0));
    EXPECT_TRUE(fs::exists(bbs.net_file("ZENDAR.CFG"))) << context(understood);
  }
}

// A start-up that cannot go on after the configuration was found still logs the refusal.
TEST(RefusedArgumentsRun, TheRefusalIsLoggedWhenStartUpThenCannotGoOn) {
  struct Case {
    const char* what;
    std::function<void(fixture::BbsPlan&)> change;
    const char* told; // on standard error
  };
  const Case cases[] = {
      {"no HERALD.EXE", [](fixture::BbsPlan& plan) { plan.herald = false; }, "HERALD.EXE"},
      {"no KESTREL", [](fixture::BbsPlan& plan) { plan.network_name = "BAYNET"; },
       "KESTREL NOT FOUND!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::FixtureBbs bbs = fixture::changed_standard_bbs(c.change, nullptr);
    const OrbRun run = fixture::run_orb_logged(bbs, {"/L5", "--bogus"}, std::chrono::seconds(10),
                                               fixture::Streams::split);
    ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 1));
    EXPECT_TRUE(has(run.errors, "orb: --bogus: unknown option")) << context(run);
    EXPECT_TRUE(has(run.errors, c.told)) << context(run);
    EXPECT_EQ(count(run.log, "!! Error!  Argument Not Understood: --bogus ("), 1) << context(run);
    EXPECT_FALSE(has(run.log, "Command : ")) << context(run);
  }
}

// Where there is no BBS the bad argument is still named, and the run ends as start-up ends it.
TEST(RefusedArgumentsRun, ABadArgumentIsNamedEvenWhereNoConfigurationLies) {
  fixture::FixtureBbs bbs(fixture::hosting_bbs());
  const fs::path elsewhere = bbs.root() / "ELSEWHERE";
  fs::create_directories(elsewhere);
  const fixture::OrbRun run = fixture::run_orb(elsewhere, bbs.root(), {"/X5"},
                                               std::chrono::seconds(10), fixture::Streams::split);
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_code, 1) << run.output << run.errors;
  EXPECT_TRUE(has(run.errors, "orb: /X5: unknown command /X")) << run.errors;
}

} // namespace

} // namespace frame
