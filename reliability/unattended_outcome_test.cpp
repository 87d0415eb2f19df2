// Whole runs of the orb binary as cron runs it, for what a script reads from a run: the exit
// status (0 every command did its work, 3 at least one failed, the later ones still running),
// error lines in ORB.LOG that name the host path and the system's reason, where ORB.LOG lies
// (ORB_LOG, never "/" for a run that found no BBS), a program log that cannot be written told
// once on standard error, and the counts of FDL processing.
#include "reliability/child_process.h"

#include "fixture/other_process.h"
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace reliability {
namespace {

using fixture::count;
using fixture::has;

std::string program_log(const fixture::FixtureBbs& bbs) {
  return fixture::text_if_there(bbs.root() / "ORB.LOG");
}

std::string context(const ChildResult& result, const std::string& log) {
  return describe(result) + "\nORB.LOG:\n" + log;
}

ChildPlan orb_plan(const fixture::FixtureBbs& bbs, const std::vector<std::string>& arguments) {
  return plan_in(bbs.main_dir(), bbs.root(), orb_program(), arguments);
}

// FDL 300 (hosted here, subscribers 12 and 312) with a mark before every upload, so that
// processing sends the files of its directory.
fixture::BbsPlan with_fdl_300_due() {
  fixture::BbsPlan plan = fixture::standard_bbs();
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.number == 300) {
      fdl.mark = 0;
    }
  }
  return plan;
}

// Every file of the FDL's directory on disk.
void shelf_on_disk(const fixture::FixtureBbs& bbs) {
  fixture::write_bytes(bbs.directory(2) / "SHELF.ARJ", std::string_view("arj"));
}

TEST(UnattendedOutcome, ExitStatusTellsWhetherEveryCommandDidItsWork) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int exit_code;
    const char* log_line; // a line ORB.LOG must hold ("<root>" stands for the tree's root)
    std::function<void(fixture::BbsPlan&)> change_plan = nullptr;
    std::function<void(const fixture::FixtureBbs&)> change_tree = nullptr;
  };
  const std::vector<Case> cases = {
      {"a request", {"/L12"}, 0, "\xFE Command : /L12"},
      {"a file the BBS has, not requested by the default answer",
       {"/RFOO.ZIP@12"},
       0,
       "\xFE Command : /RFOO.ZIP@12",
       [](fixture::BbsPlan& plan) { plan.allow = std::vector<std::string>{"FOO.ZIP"}; }},
      {"a file sent",
       {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
       0,
       "\xFE Command : /SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
      {"all hosted FDLs processed",
       {"/F"},
       0,
       "\xFE FDL 300 Processed!  2 files to 2 subscribers",
       [](fixture::BbsPlan& plan) { plan = with_fdl_300_due(); },
       shelf_on_disk},
      {"an FDL the catalogue does not hold, refused",
       {"/A999", "/L12"},
       3,
       "!! FDL 999 Is Not In FDLDATA.FDL!"},
      {"an FDL not hosted here, refused", {"/F999"}, 3, "!! FDL 999 Is Not Hosted Here!"},
      {"a missing file, and the request after it still sent",
       {"/SC:\\NOWHERE\\GONE.ZIP@12", "/L312"},
       3,
       "!! Error!  Can't find C:\\NOWHERE\\GONE.ZIP!  File Sending Aborted! "
       "(<root>/NOWHERE/GONE.ZIP: No such file or directory)"},
      {"a missing mail file",
       {"/MC:\\BBS\\NONE.TXT@12"},
       3,
       "!! Error!  File C:\\BBS\\NONE.TXT Does Not Exist! "
       "(<root>/BBS/NONE.TXT: No such file or directory)"},
      {"the sender failing",
       {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
       3,
       "!! HERALD.EXE Failed Sending C:\\BBS\\FILES\\GENERAL\\FOO.ZIP!  Error Code 5!",
       [](fixture::BbsPlan& plan) { plan.herald_exit_code = 5; }},
      {"a sender that cannot be started",
       {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
       3,
       "!! HERALD.EXE Failed Sending C:\\BBS\\FILES\\GENERAL\\FOO.ZIP!  Error Code -1! "
       "(<root>/BBS/KESTREL/HERALD.EXE: Permission denied)",
       nullptr,
       [](const fixture::FixtureBbs& bbs) {
         fs::permissions(bbs.net_file("HERALD.EXE"),
                         fs::perms::owner_read | fs::perms::owner_write);
       }},
      {"a database entry whose file is gone, the others still sent",
       {"/F300"},
       3,
       "!! FDL 300: SHELF.ARJ is not in C:\\BBS\\FILES\\KESTREL\\, not sent "
       "(<root>/BBS/FILES/KESTREL/SHELF.ARJ: No such file or directory)",
       [](fixture::BbsPlan& plan) { plan = with_fdl_300_due(); }},
      {"a date mark that cannot be written",
       {"/F300"},
       3,
       "!! Couldn't write C:\\BBS\\KESTREL\\FDL300.MRK! (<root>/BBS/KESTREL/FDL300.MRK: Is a "
       "directory)",
       nullptr,
       [](const fixture::FixtureBbs& bbs) { fs::create_directory(bbs.net_file("FDL300.MRK")); }},
      {"the job file that cannot be written",
       {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
       3,
       "!! Couldn't write C:\\BBS\\KESTREL\\ORB$$$$$.TMP!  Not sent: "
       "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP "
       "(<root>/BBS/KESTREL/ORB$$$$$.TMP: Is a "
       "directory)",
       nullptr,
       [](const fixture::FixtureBbs& bbs) { fs::create_directory(bbs.net_file("ORB$$$$$.TMP")); }},
  };
  for (const Case& c : cases) {
    const fixture::FixtureBbs bbs = fixture::changed_standard_bbs(c.change_plan, c.change_tree);
    const ChildResult result = run_child(orb_plan(bbs, c.arguments));
    const std::string log = program_log(bbs);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.what << "\n" << context(result, log);
    std::string line = c.log_line;
    if (const std::size_t at = line.find("<root>"); at != std::string::npos) {
      line.replace(at, 6, bbs.root().string());
    }
    EXPECT_TRUE(has(log, line + "\r\n")) << c.what << ": " << line << "\n" << context(result, log);
    EXPECT_EQ(count(log, "\xAF ORB ended @ "), 1) << c.what << "\n" << context(result, log);
  }
}

TEST(UnattendedOutcome, LaterCommandsRunAfterAFailedOne) {
  fixture::FixtureBbs bbs;
  const ChildResult result =
      run_child(orb_plan(bbs, {"/SC:\\NOWHERE\\GONE.ZIP@12", "/L312", "/A999", "/K12"}));
  EXPECT_EQ(result.exit_code, 3) << describe(result);
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets.has_value());
  std::vector<std::uint16_t> nodes;
  for (const fixture::Packet& packet : *packets) {
    nodes.push_back(packet.header.to_node);
  }
  EXPECT_EQ(nodes, (std::vector<std::uint16_t>{312, 12})) << describe(result);
  EXPECT_TRUE(has(result.output, "File List Request Sent To @312!")) << describe(result);
  EXPECT_TRUE(has(result.output, "PGP Key Request Sent To @12!")) << describe(result);
}

TEST(UnattendedOutcome, AnUnwritablePacketFileSaysWhereAndWhy) {
  fixture::FixtureBbs bbs;
  // The tree is the running user's but for the packet file, which it may only read (root
  // writes every file, so the run is another user's then).
  const fixture::Identity user = fixture::unprivileged_identity();
  fixture::give_tree_to(bbs.root(), user);
  const fs::path packets = bbs.net_file("P-ORB-1.NET");
  fixture::write_bytes(packets, std::string_view());
  ASSERT_EQ(chmod(packets.c_str(), 0444), 0);
  ASSERT_EQ(chown(packets.c_str(), geteuid(), getegid()), 0);
  const fixture::OrbRun run =
      fixture::run_orb_as(user, bbs.main_dir(), bbs.root(), {"/L12", "/K312"});
  if (run.exit_code == 125) {
    GTEST_SKIP() << "cannot run as another user here";
  }
  const std::string log = program_log(bbs);
  const std::string context = run.output + "\nORB.LOG:\n" + log;
  EXPECT_EQ(run.exit_code, 3) << context;
  const std::string message = "Error Writing C:\\BBS\\KESTREL\\P-ORB-1.NET!";
  const std::string reason = " (" + packets.string() + ": Permission denied)";
  // Both commands failed; each says so on the console and in ORB.LOG, with the reason.
  EXPECT_EQ(count(run.output, message + reason + "\n"), 2) << context;
  EXPECT_EQ(count(log, "!! " + message + reason + "\r\n"), 2) << context;
  EXPECT_FALSE(has(run.output, "Request Sent To")) << context;
}

TEST(UnattendedOutcome, FdlProcessingCountsFilesAndSubscribers) {
  fixture::FixtureBbs bbs(with_fdl_300_due());
  shelf_on_disk(bbs);
  const ChildResult result = run_child(orb_plan(bbs, {"/F"}));
  const std::string log = program_log(bbs);
  EXPECT_EQ(result.exit_code, 0) << context(result, log);
  // ORB128.ZIP leaves out node 12, its uploader; SHELF.ARJ goes to both subscribers.
  EXPECT_TRUE(has(result.output, "FDL 300 Processed!\n2 files to 2 subscribers\n"))
      << context(result, log);
  EXPECT_TRUE(has(log, "\xFE FDL 300 Processed!  2 files to 2 subscribers\r\n"))
      << context(result, log);
  EXPECT_EQ(bbs.herald_jobs().size(), 2u) << context(result, log);

  // The next processing finds nothing newer than its mark.
  const ChildResult again = run_child(orb_plan(bbs, {"/F300"}));
  EXPECT_EQ(again.exit_code, 0) << describe(again);
  EXPECT_TRUE(has(again.output, "FDL 300 Processed!\n0 files to 0 subscribers\n"))
      << describe(again);
}

TEST(UnattendedOutcome, OrbLogMovesTheProgramLog) {
  fixture::FixtureBbs bbs;
  const fs::path elsewhere = bbs.root() / "var" / "log" / "orb.log";
  fs::create_directories(elsewhere.parent_path());
  ChildPlan plan = orb_plan(bbs, {"/L12", "/SC:\\NOWHERE\\GONE.ZIP@12"});
  plan.environment = {{"ORB_LOG", elsewhere.string()}};
  const ChildResult result = run_child(plan);
  EXPECT_EQ(result.exit_code, 3) << describe(result);
  EXPECT_FALSE(fs::exists(bbs.root() / "ORB.LOG")) << describe(result);
  ASSERT_TRUE(fs::exists(elsewhere)) << describe(result);
  const std::string log = fixture::read_text(elsewhere);
  // The same lines, with the same CR LF line ends, as at the root of drive C:.
  EXPECT_TRUE(log.starts_with("\r\r\n\xAF ORB Started @ ")) << log;
  EXPECT_TRUE(has(log, "\xFE Command : /L12\r\n")) << log;
  EXPECT_TRUE(has(log, "!! Error!  Can't find C:\\NOWHERE\\GONE.ZIP!")) << log;
  EXPECT_EQ(count(log, "\xAF ORB ended @ "), 1) << log;

  // A value that is no absolute path is passed over, and the log says so.
  plan.environment = {{"ORB_LOG", "orb.log"}};
  const ChildResult relative = run_child(plan);
  EXPECT_FALSE(fs::exists(bbs.main_file("orb.log"))) << describe(relative);
  EXPECT_TRUE(has(program_log(bbs), "\xFE ORB_LOG=orb.log ignored: not an absolute path\r\n"))
      << program_log(bbs);
}

TEST(UnattendedOutcome, AProgramLogThatCannotBeWrittenIsToldOnceAndTheRunGoesOn) {
  fixture::FixtureBbs bbs;
  fs::create_directory(bbs.root() / "ORB.LOG");
  const ChildResult result = run_child(orb_plan(bbs, {"/L12", "/K312", "/SC:\\NOWHERE\\X.ZIP@1"}));
  EXPECT_EQ(result.exit_code, 3) << describe(result);
  const std::string told = "orb: cannot write the program log ORB.LOG (" +
                           (bbs.root() / "ORB.LOG").string() +
                           ": Is a directory); going on without it\n";
  EXPECT_EQ(count(result.output, told), 1) << describe(result);
  EXPECT_TRUE(has(result.output, "File List Request Sent To @12!")) << describe(result);
  EXPECT_TRUE(has(result.output, "PGP Key Request Sent To @312!")) << describe(result);

  // Started on no mapped drive, there is no root for it.
  fixture::TempTree outside;
  ChildPlan elsewhere = orb_plan(bbs, {"/L12"});
  elsewhere.directory = outside.root();
  const ChildResult lost = run_child(elsewhere);
  EXPECT_EQ(lost.exit_code, 1) << describe(lost);
  EXPECT_EQ(count(lost.output, "orb: cannot write the program log ORB.LOG (\\ORB.LOG: the current "
                               "directory lies on no mapped drive); going on without it\n"),
            1)
      << describe(lost);
}

// Runs orb in a mount namespace of its own whose "/" is read-only, so that a log written at
// the root fails (and says so) instead of landing on the real root; `writable` (the
// fixture's tree) stays writable. No drive is mapped unless the environment maps one.
ChildResult
run_with_read_only_root(const fs::path& directory, const std::vector<std::string>& arguments,
                        const fs::path& writable = {},
                        const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  ChildPlan plan;
  plan.arguments = {
      "/usr/bin/unshare",
      "--mount",
      "--propagation",
      "private",
      "/bin/sh",
      "-c",
      "w=$1; shift; if [ -n \"$w\" ]; then mount --bind \"$w\" \"$w\" || exit 99; fi; "
      "mount -o remount,bind,ro / || exit 99; "
      "if [ -n \"$w\" ]; then mount -o remount,bind,rw \"$w\" || exit 99; fi; "
      "exec \"$@\"",
      "sh",
      writable.string(),
      orb_program()};
  plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
  plan.directory = directory;
  plan.environment = environment;
  return run_child(plan);
}

TEST(UnattendedOutcome, ARunWithoutBbsAndWithoutMappedDriveWritesNoLogAtTheRoot) {
  if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) {
    GTEST_SKIP() << "needs root and unshare for a private mount namespace";
  }
  fixture::TempTree empty;
  const ChildResult result = run_with_read_only_root(empty.root(), {"/L12"}, empty.root());
  if (result.exit_code == 99 || has(result.output, "unshare:")) {
    GTEST_SKIP() << "no private mount namespace here: " << describe(result);
  }
  EXPECT_EQ(result.exit_code, 1) << describe(result);
  EXPECT_TRUE(has(result.output, "CONFIG FILES NOT FOUND!")) << describe(result);
  EXPECT_FALSE(has(result.output, "cannot write the program log")) << describe(result);
  EXPECT_TRUE(fs::is_empty(empty.root()));

  // A run that finds a BBS writes its log beside CONFIG.DAT, never at the root.
  fixture::write_bytes(empty.root() / "CONFIG.DAT", std::string_view("x"));
  const ChildResult found = run_with_read_only_root(empty.root(), {"/L12"}, empty.root());
  EXPECT_FALSE(has(found.output, "cannot write the program log")) << describe(found);
  EXPECT_TRUE(has(fixture::text_if_there(empty.root() / "ORB.LOG"),
                  "\xFE CONFIG.DAT Found In Starting Directory!\r\n"))
      << describe(found);
}

// The files of every ORB.LOG under a tree.
std::vector<fs::path> program_logs_under(const fs::path& root) {
  std::vector<fs::path> logs;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.path().filename() == "ORB.LOG") {
      logs.push_back(entry.path());
    }
  }
  return logs;
}

// A BBS whose files hold Linux paths, run without a drive map, keeps ORB.LOG beside its
// CONFIG.DAT (from either start directory) or where ORB_LOG says; a drive variable that is
// empty or relative is refused before anything is written. Nothing lands at "/" (the root
// is read-only in the run's namespace, so a write there would fail and say so).
TEST(UnattendedOutcome, WithoutAMappedDriveTheLogLiesBesideConfigDatAndNeverAtTheRoot) {
  if (geteuid() != 0 || access("/usr/bin/unshare", X_OK) != 0) {
    FAIL() << "needs root and unshare for a private mount namespace";
  }
  const bool root_log_before = fs::exists("/ORB.LOG");
  struct Case {
    const char* what;
    bool host_paths; // a tree of Linux paths, no drive mapped; else DOS paths
    bool from_network;
    std::vector<std::pair<std::string, std::string>> environment;
    int exit_code;
    const char* told; // on the output
    const char* log;  // the ORB.LOG expected (below the tree), or "" for none
  };
  const std::vector<Case> cases = {
      {"host paths, from the main BBS directory",
       true,
       false,
       {},
       0,
       "File List Request Sent",
       "BBS/ORB.LOG"},
      {"host paths, from the network directory",
       true,
       true,
       {},
       0,
       "File List Request Sent",
       "BBS/ORB.LOG"},
      {"host paths, ORB_LOG",
       true,
       false,
       {{"ORB_LOG", "<tree>/var/ORB.LOG"}},
       0,
       "File List Request Sent",
       "var/ORB.LOG"},
      {"ORB_DRIVE_C empty",
       false,
       false,
       {{"ORB_DRIVE_C", ""}},
       1,
       "orb: ORB_DRIVE_C is empty: give it the host directory that is the drive's root",
       ""},
      {"ORB_DRIVE_C relative",
       false,
       false,
       {{"ORB_DRIVE_C", "srv/bbs"}},
       1,
       "orb: ORB_DRIVE_C=srv/bbs is not an absolute path",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempTree tree;
    fs::create_directories(tree.root() / "var");
    fixture::BbsPlan plan = fixture::standard_bbs();
    if (c.host_paths) {
      plan = fixture::write_bbs_with_host_paths(plan, tree.root());
    } else {
      fixture::write_bbs(plan, tree.root());
    }
    const fs::path main_dir = fixture::host_path(c.host_paths ? "/" : tree.root(), plan.main_dir);
    const fs::path net_dir = fixture::host_path(c.host_paths ? "/" : tree.root(), plan.net_dir);
    std::vector<std::pair<std::string, std::string>> environment = c.environment;
    for (auto& [name, value] : environment) {
      if (value.starts_with("<tree>")) {
        value = tree.root().string() + value.substr(6);
      }
    }
    const ChildResult result = run_with_read_only_root(c.from_network ? net_dir : main_dir,
                                                       {"/L12"}, tree.root(), environment);
    ASSERT_NE(result.exit_code, 99) << "no private mount namespace: " << describe(result);
    EXPECT_EQ(result.exit_code, c.exit_code) << describe(result);
    EXPECT_TRUE(has(result.output, c.told)) << describe(result);
    EXPECT_FALSE(has(result.output, "cannot write the program log")) << describe(result);
    const std::vector<fs::path> logs = program_logs_under(tree.root());
    if (*c.log == '\0') {
      EXPECT_TRUE(logs.empty()) << "no log at all\n" << describe(result);
      EXPECT_FALSE(fs::exists(net_dir / "P-ORB-1.NET")) << "nothing ran";
      continue;
    }
    ASSERT_EQ(logs.size(), 1u) << describe(result);
    EXPECT_EQ(logs[0], tree.root() / c.log) << describe(result);
    const std::string log = fixture::read_text(logs[0]);
    EXPECT_TRUE(log.starts_with("\r\r\n\xAF ORB Started @ ")) << log;
    EXPECT_TRUE(has(log, "\xFE Command : /L12\r\n")) << log;
    EXPECT_EQ(count(log, "\xAF ORB ended @ "), 1) << log;
  }
  EXPECT_EQ(fs::exists("/ORB.LOG"), root_log_before) << "nothing appeared at /";
}

} // namespace
} // namespace reliability
