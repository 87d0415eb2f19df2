// Whole runs of the orb binary with standard output and standard error caught apart, as cron
// sees them with ">/dev/null": every error line goes to standard error once, progress and
// confirmations stay on standard output.
#include "fixture/other_process.h"
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;

using fixture::count;
using fixture::has;
using OrbRun = fixture::LoggedRun;

// Splits at "\n" and drops it. A last line without a newline still counts, and empty lines are
// kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// No error line on standard output, and no line of standard error there too.
void expect_errors_apart(const OrbRun& run) {
  // Catches error lines that no case lists, by the words they use. A progress line must therefore
  // avoid these words, since "Error" or "Can't" anywhere in it fails the check.
  for (const std::string& line : lines_of(run.output)) {
    EXPECT_FALSE(line.starts_with("!! ") || line.starts_with("[ Error ]") || has(line, "Error") ||
                 has(line, "Can't") || has(line, "FAILURE") || has(line, "Couldn't") ||
                 has(line, "Not Sent"))
        << "an error line on standard output: " << line << '\n'
        << context(run);
  }
  for (const std::string& line : lines_of(run.errors)) {
    // An empty line says nothing about the stream it belongs to, so it is not looked for in the
    // other one.
    if (line.empty()) {
      continue;
    }
    // Looks for the line anywhere in the output, so it also fails when an error text is only part
    // of a longer progress line.
    EXPECT_FALSE(has(run.output, line)) << "on both streams: " << line << '\n' << context(run);
  }
}

// A std::string and not a literal, so that "/S" + kFoo + "@12" can be joined with +.
const std::string kFoo = "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP";

// A node list file that names no node.
void write_empty_list(const fixture::FixtureBbs& bbs) {
  // The list exists and can be read but has only an empty line, which sets it apart from the case
  // of a missing list.
  fixture::write_bytes(bbs.net_file("EMPTY.LST"), "\r\n");
}

// Each case breaks one thing in a fresh BBS, runs orb and compares both streams with the texts the
// case lists. The check at the end of the loop then covers the lines that no case lists.
TEST(ErrorStreamRun, EveryErrorLineGoesToStandardErrorOnce) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    // These are parts of lines. Many stop at "(" because the reason after it contains a host path
    // that changes with the tree.
    std::vector<std::string> errors;   // each on standard error (once, when once) and only there
    std::vector<std::string> progress; // each on standard output
    // Changes the plan from which the BBS is built, while change_tree below damages the files of
    // the finished BBS before the run.
    std::function<void(fixture::BbsPlan&)> change_plan = nullptr;
    std::function<void(const fixture::FixtureBbs&)> change_tree = nullptr;
    bool once = true; // false where the run meets the same failure more than once
    // For messages that would be a wrong conclusion, such as calling an FDL unknown when the
    // catalogue could not be read at all.
    std::vector<std::string> absent = {}; // on neither stream
    // Held by another program while the run lasts.
    std::function<std::unique_ptr<fixture::HeldLock>(const fixture::FixtureBbs&)> hold = nullptr;
    // 3 is the status for a run in which a command failed. The status 1 of a start-up that stops
    // is tested separately below.
    int exit_code = 3; // 0 where what went wrong did not fail the command
  };
  // The fields are filled by position, so a case that sets a late field has to write out those
  // before it: "true, {}, nullptr, 0" is there to reach exit_code.
  const std::vector<Case> cases = {
      {"a bad node, a missing file and the FDLs processed after them",
       {"/Q", "/L99999", "/SC:\\NOWHERE\\NOTHERE.ZIP@344", "/F"},
       {"!! Error!  Bad Node Number in /L99999 (1 to 65535)!  Nothing Sent.",
        "Error!  Can't find C:\\NOWHERE\\NOTHERE.ZIP!  File Sending Aborted! ("},
       {"Processing FDL 300", "FDL 300 Processed!", "2 files to 2 subscribers"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); }},
      {"a missing mail file",
       {"/MC:\\BBS\\NONE.TXT@12", "/L12"},
       {"!! Error!  File C:\\BBS\\NONE.TXT Does Not Exist! ("},
       {"File List Request Sent To @12!"}},
      {"the sender failing",
       {"/S" + kFoo + "@12"},
       {"FAILURE! Error Code 5!"},
       {"Sending file " + kFoo + " to @12..."},
       [](fixture::BbsPlan& plan) { plan.herald_exit_code = 5; }},
      {"the sender failing for an FDL",
       {"/F300"},
       {"[ Error ] ", "File Not Sent!"},
       {"Processing FDL 300"},
       [](fixture::BbsPlan& plan) {
         // Replaces the whole plan, so the exit code of the sender has to be set after it or it
         // would be lost.
         plan = fixture::hosting_bbs();
         plan.herald_exit_code = 7;
       },
       nullptr,
       false},
      {"a date mark that cannot be written",
       {"/F300"},
       {"Couldn't write C:\\BBS\\KESTREL\\FDL300.MRK! (", "FDL 300 Mark Not Written!"},
       {"Processing FDL 300"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       [](const fixture::FixtureBbs& bbs) {
         // The mark has to go first, because a directory cannot be created over a file. A
         // directory under that name then makes the write fail whatever the user's rights are,
         // which removing write permission would not do for root. The cases of the job file and
         // the packet file use the same means.
         fs::remove(bbs.net_file("FDL300.MRK"));
         fs::create_directory(bbs.net_file("FDL300.MRK"));
       }},
      {"the job file that cannot be written",
       {"/S" + kFoo + "@12"},
       {"[ Error ] Error Creating C:\\BBS\\KESTREL\\ORB$$$$$.TMP", "ORB$$$$$.TMP: Is a directory)"},
       {},
       nullptr,
       [](const fixture::FixtureBbs& bbs) { fs::create_directory(bbs.net_file("ORB$$$$$.TMP")); }},
      {"the packet file that cannot be written",
       {"/L12"},
       {"Error Writing C:\\BBS\\KESTREL\\P-ORB-1.NET! ("},
       {},
       nullptr,
       [](const fixture::FixtureBbs& bbs) { fs::create_directory(bbs.net_file("P-ORB-1.NET")); }},
      {"a node list that is not there",
       {"/S" + kFoo + "@&NONE.LST"},
       {"Error reading C:\\BBS\\KESTREL\\NONE.LST.  Aborting. ("},
       {}},
      {"an FDL not hosted here and one not in the catalogue",
       {"/F999", "/A999"},
       {"FDL 999 Is Not Hosted Here!", "FDL 999 Is Not In FDLDATA.FDL!"},
       {}},
      {"a file name that does not fit 8.3",
       {"/RLONGFILENAME.ZIP@45", "/RABCDEFGH.ZIP@46"},
       {"!! Error!  File Name 'LONGFILENAME.ZIP' Does Not Fit 8.3!  Nothing Requested."},
       {"File Request Sent To @46"}},
      // Failures that the screen tells in no message of their own: line mode says on
      // standard error what ORB.LOG says.
      {"a node list without a node, for a send",
       {"/S" + kFoo + "@&EMPTY.LST"},
       {"No Node In C:\\BBS\\KESTREL\\EMPTY.LST!"},
       {"Sending file " + kFoo},
       nullptr,
       write_empty_list},
      {"a node list without a node, for a mail",
       {"/MC:\\BBS\\NOTE.TXT@&EMPTY.LST"},
       {"No Node In C:\\BBS\\KESTREL\\EMPTY.LST!"},
       {},
       nullptr,
       [](const fixture::FixtureBbs& bbs) {
         write_empty_list(bbs);
         // The mail file has to exist, so that the empty node list is the only thing wrong in this
         // run.
         fixture::write_bytes(bbs.main_file("NOTE.TXT"), "Hello\r\n");
       }},
      {"an FDL's subscriber list that cannot be read, for a post",
       {"/P" + kFoo + "#300"},
       {"Error Reading C:\\BBS\\KESTREL\\F300.NET! ("},
       {},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       [](const fixture::FixtureBbs& bbs) { fs::remove(bbs.net_file("F300.NET")); }},
      {"an FDL's subscriber list that cannot be read, for processing",
       {"/F300"},
       {"Error Reading C:\\BBS\\KESTREL\\F300.NET! (",
        "[ Error ] FDL 300: 2 Files Not Sent!  Mark Kept For The Next Processing!"},
       {"Processing FDL 300"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       [](const fixture::FixtureBbs& bbs) { fs::remove(bbs.net_file("F300.NET")); },
       false},
      {"no FDL.CFG line for the FDL",
       {"/F300"},
       {"No Line For FDL 300 In FDL.CFG: Nothing Sent",
        "[ Error ] FDL 300: Files Not Sent!  Mark Kept For The Next Processing!"},
       {"Processing FDL 300"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       [](const fixture::FixtureBbs& bbs) {
         // FDL.CFG stays readable but describes only FDL 301, so the run fails on the missing line
         // for 300 and not on the file. The next case removes the file itself.
         fixture::write_bytes(bbs.net_file("FDL.CFG"),
                              "301 KESTFILE C:\\BBS\\FILES\\KESTREL\\\r\n");
       }},
      {"no FDL.CFG at all",
       {"/F300"},
       {"[ Error ] Error Opening FDL.CFG", "FDL.CFG: No such file or directory)"},
       {"Processing FDL 300"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       [](const fixture::FixtureBbs& bbs) { fs::remove(bbs.net_file("FDL.CFG")); }},
      {"the FDL's directory database that cannot be read",
       {"/F300"},
       {"Error Reading C:\\BBS\\DATA\\KESTFILE.DIR: Nothing Sent For FDL 300 ("},
       {"Processing FDL 300"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       [](const fixture::FixtureBbs& bbs) { fs::remove(bbs.data_file("KESTFILE.DIR")); }},
      {"a date mark held by another program",
       {"/F300"},
       {"Couldn't read C:\\BBS\\KESTREL\\FDL300.MRK: FDL 300 skipped, nothing sent (",
        "FDL 300 Mark Unreadable!"},
       {"Processing FDL 300"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       nullptr,
       true,
       {},
       [](const fixture::FixtureBbs& bbs) {
         // Handed back as a pointer so that the loop can keep the lock for as long as the run
         // lasts.
         return std::make_unique<fixture::HeldLock>(bbs.net_file("FDL300.MRK"));
       }},
      {"no FDL hosted here",
       {"/F"},
       {"[ Error ] No FDL's Hosted"},
       {},
       [](fixture::BbsPlan& plan) {
         // The FDLs stay in the plan and only lose their host, so /F finds nothing to process.
         for (fixture::FdlPlan& fdl : plan.fdls) {
           fdl.hosted = false;
         }
       }},
      {"an FDL catalogue that cannot be read",
       {"/A100"},
       {"[ Error ] Error Reading FDLDATA.FDL", "FDLDATA.FDL: No such file or directory)"},
       {},
       nullptr,
       [](const fixture::FixtureBbs& bbs) { fs::remove(bbs.net_file("FDLDATA.FDL")); },
       true,
       {"Is Not In FDLDATA.FDL"}},
      // What went wrong without failing the command is an error line all the same.
      {"a date mark that holds no time",
       {"/F300"},
       {"FDL300.MRK holds no time: marked anew, nothing sent"},
       {"FDL 300 Processed!"},
       [](fixture::BbsPlan& plan) { plan = fixture::hosting_bbs(); },
       [](const fixture::FixtureBbs& bbs) {
         // The mark can be read but holds no time. The run writes a new one and ends with 0, yet
         // what happened still belongs on standard error.
         fixture::write_bytes(bbs.net_file("FDL300.MRK"), "yesterday");
       },
       true,
       {},
       nullptr,
       0},
      {"a network log entry that cannot be written",
       {"/L5"},
       {"C:\\BBS\\KESTREL\\KESTREL.$$$ was no regular file: removed",
        "Couldn't write C:\\BBS\\KESTREL\\KESTREL.$$$!  Lost: "},
       {"File List Request Sent To @5!"},
       nullptr,
       [](const fixture::FixtureBbs& bbs) { fs::create_directory(bbs.net_file("KESTREL.$$$")); },
       true,
       {},
       nullptr,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new BBS for each case, as the runs and change_tree leave altered files behind.
    const fixture::FixtureBbs bbs = fixture::changed_standard_bbs(c.change_plan, c.change_tree);
    // Declared after bbs and so destroyed before it: the lock is released while the tree still
    // stands. Without a hold function there is no lock to keep.
    const std::unique_ptr<fixture::HeldLock> held = c.hold ? c.hold(bbs) : nullptr;
    // If the lock was not obtained, the run would meet a free file and the case would test
    // nothing.
    ASSERT_TRUE(held == nullptr || held->held());
    // The streams have to be split here, since every check below depends on knowing which one a
    // line came from.
    const OrbRun run = fixture::run_orb_logged(bbs, c.arguments, std::chrono::seconds(10),
                                               fixture::Streams::split);
    // A fatal failure inside expect_exit leaves only that function. The macro ends this test too,
    // so that the texts of a run that went wrong are not compared.
    ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, c.exit_code));
    for (const std::string& error : c.errors) {
      // At least once for every case. The exact count below is left out where the same failure is
      // met repeatedly, for instance with a sender that fails during the processing of an FDL.
      EXPECT_GE(count(run.errors, error), 1) << error << '\n' << context(run);
      if (c.once) {
        EXPECT_EQ(count(run.errors, error), 1) << error << '\n' << context(run);
      }
      // Finding the text on standard error is not enough, as it could have been written to both
      // streams.
      EXPECT_FALSE(has(run.output, error)) << error << '\n' << context(run);
    }
    for (const std::string& text : c.absent) {
      EXPECT_FALSE(has(run.output + run.errors, text)) << text << '\n' << context(run);
    }
    for (const std::string& line : c.progress) {
      EXPECT_TRUE(has(run.output, line)) << line << '\n' << context(run);
      // Progress must stay off standard error, or cron would send mail about runs that went well.
      EXPECT_FALSE(has(run.errors, line)) << line << '\n' << context(run);
    }
    expect_errors_apart(run);
  }
}

// The counterpart of the table above: a request, a send and the processing of an FDL in one run,
// all of them successful.
TEST(ErrorStreamRun, ARunThatDidItsWorkWritesNothingOnStandardError) {
  fixture::FixtureBbs bbs(fixture::hosting_bbs());
  const OrbRun run = fixture::run_orb_logged(bbs, {"/L5", "/S" + kFoo + "@12", "/F300"},
                                             std::chrono::seconds(10), fixture::Streams::split);
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  // Compared with an empty text and not searched for error words, so that a harmless extra line
  // fails too.
  EXPECT_EQ(run.errors, "") << context(run);
  for (const char* line : {"File List Request Sent To @5!", "SUCCESS!  File Sent!",
                           "FDL 300 Processed!", "2 files to 2 subscribers"}) {
    EXPECT_TRUE(has(run.output, line)) << line << '\n' << context(run);
  }
}

// A start-up that cannot go on says why on standard error alone.
TEST(ErrorStreamRun, StartUpErrorsGoToStandardError) {
  // Both passes share this BBS. The first starts orb in a directory without configuration, the
  // second in the main directory after NETWORKS.DAT was overwritten.
  fixture::FixtureBbs bbs;
  const fs::path elsewhere = bbs.root() / "ELSEWHERE";
  fs::create_directories(elsewhere);
  for (const bool configuration : {false, true}) {
    SCOPED_TRACE(configuration ? "KESTREL missing" : "no configuration");
    if (configuration) {
      // The change stays in the tree, but the pass that runs from ELSEWHERE is over by then.
      fixture::write_bytes(bbs.data_file("NETWORKS.DAT"), std::string_view());
    }
    const fixture::OrbRun run =
        fixture::run_orb(configuration ? bbs.main_dir() : elsewhere, bbs.root(), {"/L5"},
                         std::chrono::seconds(10), fixture::Streams::split);
    // Checked first, since a run that was stopped for taking too long has no exit code worth
    // comparing.
    ASSERT_FALSE(run.timed_out);
    // 1 means that orb stopped before it reached the command, whereas 3 would mean that /L5 was
    // tried and failed.
    EXPECT_EQ(run.exit_code, 1) << run.output << run.errors;
    // Standard output has to stay wholly empty, so not even a progress line may come before the
    // start-up error.
    EXPECT_EQ(run.output, "") << run.errors;
    EXPECT_TRUE(has(run.errors, "NOT FOUND!")) << run.errors;
  }
}

} // namespace

} // namespace frame
