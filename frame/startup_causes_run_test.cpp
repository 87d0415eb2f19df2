// Whole runs of the orb binary on broken set-ups: each start-up message names what is really
// wrong (the file that could not be found or opened, its host path, the system's reason, and
// for a drive map that is off the variable to set and its likely value), and "Join KESTREL"
// is said only when NETWORKS.DAT was read and names no KESTREL network.
#include "bbsdata/bbs_records.h"
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/orb_run.h"
#include "fixture/other_process.h"
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;
using fixture::has;

// "<c>" in a text stands for the host directory of drive C: (the tree's "c"), "<r>" for the
// tree's root, in their canonical forms.
std::string filled(std::string text, const fs::path& root) {
  // The canonical form resolves links, as the expected texts must match the paths the binary
  // prints. The call throws when the root does not exist, so this runs only while the tree is
  // still there.
  const std::string tree = fs::canonical(root).string();
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<c>", tree + "/c"},
                                    std::pair<std::string, std::string>{"<r>", tree}}) {
    // The search goes on behind the inserted value, so a replacement is never scanned again and
    // the loop ends. With the tree at /tmp/x, "<c>/BBS" has its mark at 0, becomes "/tmp/x/c/BBS",
    // and the search resumes at 8.
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  return text;
}

// One broken set-up and what its run must show. The rows of the table fill the fields by position,
// so a new or moved field means changing each row.
struct Case {
  const char* what;
  // Alters the plan before the BBS is written, for files that must be absent or named otherwise;
  // nullptr leaves the standard BBS.
  std::function<void(fixture::BbsPlan&)> change_plan;
  // Damages the finished files, so it runs after the BBS is written; nullptr leaves them alone.
  std::function<void(const fs::path& c)> change_tree; // c: the host directory of drive C:
  // "c" is the right mapping for this tree; "c/BBS" and "." put the root of C: one level too deep
  // or too shallow.
  const char* drive_c;                                // below the tree's root; "" maps none
  const char* start;                                  // below the tree's root
  std::vector<std::string> arguments;
  bool unprivileged; // run as a user who cannot read a file of mode 000
  int exit_code;
  // These texts may hold the marks "<c>" and "<r>", which are filled in before the search.
  std::vector<std::string> told;     // on the output
  // Searched for exactly as written: a mark in here would not be replaced, would match nothing and
  // would make the check pass for the wrong reason.
  std::vector<std::string> not_told; // never on the output
  // The log lies at the root of the drive, so its place follows drive_c: "c" gives c/ORB.LOG,
  // "c/BBS" gives c/BBS/ORB.LOG and "." gives ORB.LOG. With no drive mapped, the lines are held
  // back until CONFIG.DAT is found and go beside it, again c/BBS/ORB.LOG.
  const char* log;                   // ORB.LOG, below the tree's root
  // Marks are filled in here too. Whole lines end in CR LF, as the log is written in text mode.
  std::vector<std::string> logged;   // in ORB.LOG
};

// Takes away every permission bit. The owner is then refused as well, but root is not, so a row
// that uses this must set unprivileged.
void no_permission(const fs::path& file) {
  fs::permissions(file, fs::perms::none);
}

// The advice must match the program's text letter for letter, odd capitals included. It is
// expected only in the row where NETWORKS.DAT was read and names another network; most other rows
// forbid it.
const char* const kJoin = "You Will Have To Join KESTRel First!";

// Builds a fresh BBS for each row, breaks it, runs the binary on it and then compares exit code,
// output and log. Both missing DIRS.DAT and unreadable DIRS.DAT must still end with 0, since the
// run can go on without directories.
TEST(StartupCauses, EachBrokenSetUpIsToldByItsRealCause) {
  const std::vector<Case> cases = {
      {"no NETWORKS.DAT",
       [](fixture::BbsPlan& plan) { plan.networks_dat = false; },
       nullptr,
       "c",
       "c/BBS",
       {"/L12"},
       false,
       1,
       {"NETWORKS.DAT NOT FOUND!\n", "orb: C:\\BBS\\DATA\\NETWORKS.DAT "
                                     "(<c>/BBS/DATA/NETWORKS.DAT): No such file or directory\n"},
       {kJoin, "KESTREL NOT FOUND!", "hint:"},
       "c/ORB.LOG",
       {"!! Couldn't open C:\\BBS\\DATA\\NETWORKS.DAT! (<c>/BBS/DATA/NETWORKS.DAT: No such file "
        "or directory)\r\n"}},
      {"NETWORKS.DAT without KESTREL",
       [](fixture::BbsPlan& plan) { plan.network_name = "WWIVNET"; },
       nullptr,
       "c",
       "c/BBS",
       {"/L12"},
       false,
       1,
       {"KESTREL NOT FOUND!\n", kJoin},
       {"NETWORKS.DAT NOT FOUND!"},
       "c/ORB.LOG",
       {"!! Kestrel Is Not A Network On This System (no KESTREL in C:\\BBS\\DATA\\NETWORKS.DAT, "
        "<c>/BBS/DATA/NETWORKS.DAT)\r\n"}},
      {"NETWORKS.DAT unreadable",
       nullptr,
       [](const fs::path& c) { no_permission(c / "BBS" / "DATA" / "NETWORKS.DAT"); },
       "c",
       "c/BBS",
       {"/L12"},
       true,
       1,
       {"NETWORKS.DAT CANNOT BE OPENED!\n", "\nPermission denied\n",
        "orb: C:\\BBS\\DATA\\NETWORKS.DAT (<c>/BBS/DATA/NETWORKS.DAT): Permission denied\n"},
       {kJoin, "NOT FOUND"},
       "c/ORB.LOG",
       {"!! Couldn't open C:\\BBS\\DATA\\NETWORKS.DAT! (<c>/BBS/DATA/NETWORKS.DAT: Permission "
        "denied)\r\n"}},
      {"no DIRS.DAT: the run goes on without directories",
       [](fixture::BbsPlan& plan) { plan.dirs_dat = false; },
       nullptr,
       "c",
       "c/BBS",
       {"/L12"},
       false,
       0,
       {"C:\\BBS\\DATA\\DIRS.DAT NOT FOUND.\n",
        "orb: C:\\BBS\\DATA\\DIRS.DAT (<c>/BBS/DATA/DIRS.DAT): No such file or directory\n",
        "File List Request Sent To @12!"},
       {"KESTREL NOT FOUND!", "hint:"},
       "c/ORB.LOG",
       {"!! C:\\BBS\\DATA\\DIRS.DAT not found: no directories (<c>/BBS/DATA/DIRS.DAT: No such "
        "file or directory)\r\n"}},
      {"DIRS.DAT unreadable",
       nullptr,
       [](const fs::path& c) { no_permission(c / "BBS" / "DATA" / "DIRS.DAT"); },
       "c",
       "c/BBS",
       {"/L12"},
       true,
       0,
       {"C:\\BBS\\DATA\\DIRS.DAT CANNOT BE OPENED.\n",
        "orb: C:\\BBS\\DATA\\DIRS.DAT (<c>/BBS/DATA/DIRS.DAT): Permission denied\n"},
       {"NOT FOUND"},
       "c/ORB.LOG",
       {"!! C:\\BBS\\DATA\\DIRS.DAT cannot be opened: no directories (<c>/BBS/DATA/DIRS.DAT: "
        "Permission denied)\r\n"}},
      {"ORB_DRIVE_C unset",
       nullptr,
       nullptr,
       "",
       "c/BBS",
       {"/L12"},
       false,
       1,
       {"NETWORKS.DAT NOT FOUND!\n",
        "orb: C:\\BBS\\DATA\\NETWORKS.DAT (/BBS/DATA/NETWORKS.DAT): No such file or directory\n",
        "orb: hint: no ORB_DRIVE_ variable is set, so C: is /, but <c> holds "
        "C:\\BBS\\DATA\\NETWORKS.DAT: set ORB_DRIVE_C=<c>\n"},
       {kJoin},
       "c/BBS/ORB.LOG",
       {"\xFE hint: no ORB_DRIVE_ variable is set, so C: is /, but <c> holds "
        "C:\\BBS\\DATA\\NETWORKS.DAT: set ORB_DRIVE_C=<c>\r\n"}},
      {"drive C: mapped one level too deep",
       nullptr,
       nullptr,
       "c/BBS",
       "c/BBS",
       {"/L12"},
       false,
       1,
       {"NETWORKS.DAT NOT FOUND!\n",
        "orb: C:\\BBS\\DATA\\NETWORKS.DAT (<c>/BBS/BBS/DATA/NETWORKS.DAT): No such file or "
        "directory\n",
        "orb: hint: C: is <c>/BBS, but <c> holds C:\\BBS\\DATA\\NETWORKS.DAT: set "
        "ORB_DRIVE_C=<c>\n"},
       {kJoin},
       "c/BBS/ORB.LOG",
       {}},
      {"drive C: mapped one level too shallow",
       nullptr,
       nullptr,
       ".",
       "c/BBS",
       {"/L12"},
       false,
       1,
       {"orb: hint: C: is <r>, but <c> holds C:\\BBS\\DATA\\NETWORKS.DAT: set ORB_DRIVE_C=<c>\n"},
       {kJoin},
       "ORB.LOG",
       {}},
      {"the data directory on an unmapped drive",
       nullptr,
       [](const fs::path& c) {
         // Only the first record is changed, and the whole list is written back so that any
         // further records survive. at() throws if the file holds none.
         auto config = fixture::read_records<bbsdata::ConfigRecord>(c / "BBS" / "CONFIG.DAT");
         // The files themselves stay in c/BBS/DATA. Mapping D: to c/BBS would therefore make
         // D:\DATA\NETWORKS.DAT exist, which is the value the hint has to work out.
         config.at(0).data_path = "D:\\DATA\\";
         fixture::write_records(c / "BBS" / "CONFIG.DAT", config);
       },
       "c",
       "c/BBS",
       {"/L12"},
       false,
       1,
       {"orb: D:\\DATA\\NETWORKS.DAT lies on no mapped drive\n",
        "orb: hint: D: is not mapped, but <c>/BBS holds D:\\DATA\\NETWORKS.DAT: set "
        "ORB_DRIVE_D=<c>/BBS\n"},
       {kJoin},
       "c/ORB.LOG",
       {}},
      {"CONFIG.DAT unreadable",
       nullptr,
       [](const fs::path& c) { no_permission(c / "BBS" / "CONFIG.DAT"); },
       "c",
       "c/BBS",
       {"/L12"},
       true,
       1,
       {"CONFIG.DAT CANNOT BE OPENED!\n", "C:\\BBS\\CONFIG.DAT\n", "\nPermission denied\n",
        "orb: C:\\BBS\\CONFIG.DAT (<c>/BBS/CONFIG.DAT): Permission denied\n"},
       {"NOT FOUND", "Must Be Run From The Main BBS Directory"},
       "c/ORB.LOG",
       {"!! Error Opening C:\\BBS\\CONFIG.DAT!! (<c>/BBS/CONFIG.DAT: Permission denied)\r\n"}},
      {"MAIN_BBS naming a directory without CONFIG.DAT",
       nullptr,
       [](const fs::path& c) {
         // ZENDAR.CFG in the start directory is looked for before CONFIG.DAT, so its MAIN_BBS
         // decides. Here it names the network directory itself, which holds no CONFIG.DAT, and the
         // run must fail on reading that file.
         fixture::write_lines(c / "BBS" / "KESTREL" / "ZENDAR.CFG",
                              {"BBS_SYSTEM WWIV", "MAIN_BBS C:\\BBS\\KESTREL\\"});
       },
       "c",
       "c/BBS/KESTREL",
       {"/L12"},
       false,
       1,
       {"CONFIG.DAT NOT FOUND!\n", "This Program Must Be Run From The Main BBS Directory!\n",
        "orb: C:\\BBS\\KESTREL\\CONFIG.DAT (<c>/BBS/KESTREL/CONFIG.DAT): No such file or "
        "directory\n"},
       {"hint:"},
       "c/ORB.LOG",
       {"!! Error Opening C:\\BBS\\KESTREL\\CONFIG.DAT!! (<c>/BBS/KESTREL/CONFIG.DAT: No such "
        "file or directory)\r\n"}},
      {"no HERALD.EXE",
       [](fixture::BbsPlan& plan) { plan.herald = false; },
       nullptr,
       "c",
       "c/BBS",
       {"/L12"},
       false,
       1,
       {"HERALD.EXE Was Not Found in the KESTREL Directory!",
        "orb: C:\\BBS\\KESTREL\\HERALD.EXE (<c>/BBS/KESTREL/HERALD.EXE): No such file or "
        "directory\n"},
       {"hint:"},
       "c/ORB.LOG",
       {"\xFE Warning!  HERALD.EXE Needs to be in your KESTREL Directory!\r\n"}},
      {"a mail that cannot be read",
       nullptr,
       [](const fs::path& c) {
         // The mail has to exist with its content before its permissions go: the message must then
         // be "Can't open" and not "Can't find".
         fixture::write_lines(c / "BBS" / "MAIL.TXT", {"Hello"});
         no_permission(c / "BBS" / "MAIL.TXT");
       },
       "c",
       "c/BBS",
       {"/MC:\\BBS\\MAIL.TXT@12"},
       true,
       1,
       {"Can't open C:\\BBS\\MAIL.TXT!! (<c>/BBS/MAIL.TXT: Permission denied)\n"},
       {"Can't find"},
       "c/ORB.LOG",
       {"!! Can't open C:\\BBS\\MAIL.TXT!! (<c>/BBS/MAIL.TXT: Permission denied)\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new tree for each row keeps the damage and the log of one row out of the next.
    fixture::TempTree tree;
    fixture::BbsPlan plan = fixture::standard_bbs();
    // Calling an empty std::function throws, so the rows with nullptr are skipped here and below.
    if (c.change_plan) {
      c.change_plan(plan);
    }
    // The BBS goes below "c" whatever the row maps, so a wrong or missing mapping still leaves a
    // right directory for the hint to find.
    fixture::write_bbs(plan, tree.root() / "c");
    if (c.change_tree) {
      c.change_tree(tree.root() / "c");
    }
    // The empty case needs its own branch: joining "" to the root would give the root with a
    // trailing slash, a real directory, and C: would be mapped after all.
    const fs::path drive_c = *c.drive_c == '\0' ? fs::path() : tree.root() / c.drive_c;
    const fs::path start = tree.root() / c.start;
    fixture::OrbRun run;
    if (c.unprivileged) {
      const fixture::Identity nobody = fixture::unprivileged_identity();
      // Comes after all changes to the tree, so that files made by change_tree are handed over
      // too. The run also has to create its log in there.
      fixture::give_tree_to(tree.root(), nobody);
      run = fixture::run_orb_as(nobody, start, drive_c, c.arguments);
      // Exit code 125 is taken to mean that the switch of user failed, which says nothing about
      // the program. The assertion leaves the whole test, so later rows do not run.
      ASSERT_NE(run.exit_code, 125) << "cannot run as user " << nobody.uid;
    } else {
      run = fixture::run_orb(start, drive_c, c.arguments);
    }
    const std::string log = fixture::text_if_there(tree.root() / c.log);
    // Each check prints the full output and log, as a missing text alone would not show which
    // message came instead.
    const std::string context = "output:\n" + run.output + "\nORB.LOG:\n" + log;
    // Checked before the exit code and texts, because a run that was cut short cannot be judged by
    // them.
    ASSERT_FALSE(run.timed_out) << context;
    EXPECT_EQ(run.exit_code, c.exit_code) << context;
    for (const std::string& text : c.told) {
      EXPECT_TRUE(has(run.output, filled(text, tree.root()))) << text << "\n" << context;
    }
    for (const std::string& text : c.not_told) {
      EXPECT_FALSE(has(run.output, text)) << text << "\n" << context;
    }
    // The exit hook writes this line on orderly ends only, so it must be there even in the rows
    // that fail with 1. It also proves that the log lies where the row says. The search stops
    // before the date and time, which change with each run.
    EXPECT_TRUE(has(log, "\xAF ORB ended @ ")) << c.log << "\n" << context;
    for (const std::string& text : c.logged) {
      EXPECT_TRUE(has(log, filled(text, tree.root()))) << text << "\n" << context;
    }
  }
}

// The tree holds no BBS at all: the help is printed before any configuration is looked for, so the
// run must still end with 0.
TEST(StartupCauses, HelpNamesTheDriveVariable) {
  fixture::TempTree tree;
  const fixture::OrbRun run = fixture::run_orb(tree.root(), tree.root(), {"--help"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(has(run.output, "ORB_DRIVE_C=/srv/bbs makes C:\\ that directory")) << run.output;
}

} // namespace

} // namespace frame
