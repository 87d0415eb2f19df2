// Whole runs of the sysop's tools on fixture trees. orb --check finds the demo BBS without a
// problem and names each problem of a broken copy; orb --dump decodes every binary file of
// the demo and of a run of its commands, its JSON parses, and a torn packet file is
// reported with its offset. Neither changes anything in the tree.
#include "bbsdata/bbs_records.h"
#include "fixture/demo_bbs.h"
#include "fixture/other_process.h"
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace toolbox {

namespace {

namespace fs = std::filesystem;
using fixture::count;
using fixture::has;

// Every file and directory under root with its permissions and content: equal states
// mean nothing was written, created, removed or changed in mode.
std::map<std::string, std::string> tree_state(const fs::path& root) {
  // Keyed by the path below root, so two states compare equal whatever order the iteration has.
  // The value is the mode, a colon and, for a regular file, its whole content; a directory has the
  // mode only. Times are not part of it, so reading a file changes nothing.
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // symlink_status looks at the entry itself and not at what a link points to.
    const auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
    std::string value = std::to_string(mode) + ":";
    if (entry.is_regular_file()) {
      value += fixture::read_text(entry.path());
    }
    state[fs::relative(entry.path(), root).string()] = value;
  }
  return state;
}

// The names --dump knows a format by.
bool is_binary_file_name(const fs::path& file) {
  std::string name = file.filename().string();
  // The character passes through unsigned char because toupper is undefined for negative values
  // other than EOF, which a plain char above 127 can be.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::array<std::string, 8> kNames = {"ORB$$$$$.TMP", "BBSDATA.NET", "BBSDATA.IND",
                                                    "FDLDATA.FDL",  "ALLOW.DAT",   "CONFIG.DAT",
                                                    "NETWORKS.DAT", "DIRS.DAT"};
  // A *.DIR name needs something before the dot: ".DIR" alone has four characters and is not
  // taken.
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end() ||
         name.rfind("P-ORB-", 0) == 0 ||
         (name.size() > 4 && name.substr(name.size() - 4) == ".DIR");
}

std::vector<std::string> binary_files(const fs::path& root) {
  std::vector<std::string> files;
  // Other files are left out, since one that --dump does not know would count as a problem and
  // change the exit code.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && is_binary_file_name(entry.path())) {
      files.push_back(entry.path().string());
    }
  }
  // Directory iteration has no fixed order; sorting gives each run over the same tree the same
  // command line.
  std::sort(files.begin(), files.end());
  return files;
}

// Runs a short Python program on a file of JSON lines (one document per line) and gives
// what it prints, or nullopt when python3 cannot be run.
std::optional<std::string> python_on_json(const fs::path& json_file, const std::string& program) {
  // The program stands between single quotes of the shell, so it must not contain one; the
  // programs here use double quotes. Python's error output is joined to the result, so a document
  // that does not parse shows up in the comparison.
  const std::string command = "python3 -c '" + program + "' '" + json_file.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string out;
  std::array<char, 4096> block{};
  // fread gives 0 at the end of the output or on an error, and that ends the loop. The pipe is
  // read to its end before pclose, which waits for the command.
  while (std::size_t got = std::fread(block.data(), 1, block.size(), pipe)) {
    out.append(block.data(), got);
  }
  const int status = ::pclose(pipe);
  // 127 is what the shell returns when it cannot find the command. The callers then leave out
  // their JSON check; other failures stay in the text and fail the comparison.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return std::nullopt;
  }
  return out;
}

// The demo goes into "c" below the tree's root, so the root can hold a file that is not part of
// the drive, and a test can start orb outside it.
fs::path write_demo(const fixture::TempTree& tree) {
  const fs::path drive_c = tree.root() / "c";
  fixture::write_demo_bbs(drive_c, std::time(nullptr));
  return drive_c;
}

// Each line parsed as one JSON document: the number of documents, of packets and of
// problems, and whether every document ends with its problems.
const std::string kJsonSummary =
    "import json,sys\n"
    "docs=[json.loads(l) for l in open(sys.argv[1], encoding=\"utf-8\")]\n"
    "print(len(docs), sum(len(d.get(\"packets\", [])) for d in docs),"
    " sum(len(d[\"problems\"]) for d in docs), all(list(d)[-1]==\"problems\" for d in docs))\n";

TEST(DumpRun, EveryFileOfTheDemoAndOfItsCommandsDecodesAndNothingChanges) {
  fixture::TempTree tree;
  const fs::path drive_c = write_demo(tree);
  // The text for the /M command below; its first line is looked for in the dump.
  fixture::write_lines(drive_c / "BBS" / "MAIL.TXT", {"Hello from the demo", "Second line"});
  // These commands run first to leave packets and jobs behind. The files are collected only
  // afterwards, so that the dump gets these too and not just what the demo came with.
  const fixture::OrbRun commands = fixture::run_orb(
      drive_c / "BBS", drive_c,
      {"/Q", "/L344", "/K344", "/RFOO.ZIP@344", "/A100", "/D100",
       "/Sc:\\bbs\\files\\comm\\telix322.zip@344",
       "/Sc:\\bbs\\files\\comm\\qmodem5.zip@&friends.lst", "/Mc:\\bbs\\mail.txt@344",
       "/Pc:\\bbs\\files\\comm\\telix322.zip#250", "/F"});
  // If the commands failed there would be little to decode, so the test stops here instead of
  // failing at each later count.
  ASSERT_EQ(commands.exit_code, 0) << commands.output;

  std::vector<std::string> files = binary_files(drive_c);
  // binary_files goes by names and passes these jobs over, so they are added here.
  for (const auto& entry : fs::directory_iterator(drive_c / "herald-jobs")) {
    if (entry.path().extension() == ".job") {
      files.push_back(entry.path().string()); // known by its content only
    }
  }
  // The fixture's own reader counts the packets, which gives a number that does not come from the
  // decoder under test.
  const auto packets = fixture::read_packets(drive_c / "BBS" / "KESTREL" / "P-ORB-1.NET");
  ASSERT_TRUE(packets.has_value());
  ASSERT_GE(packets->size(), 6u);
  // Taken after the commands, which do write; from here on nothing on the drive may change.
  const auto before = tree_state(drive_c);

  std::vector<std::string> arguments = {"--dump"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  // Started in the tree's root, outside the BBS, with the full path of each file.
  const fixture::OrbRun plain = fixture::run_orb(tree.root(), drive_c, arguments);
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_EQ(count(plain.output, "problem:"), 0) << plain.output;
  // The first file's line opens the output and has no newline before it, hence one less: three
  // files give two matches.
  EXPECT_EQ(count(plain.output, "\nfile: "), static_cast<int>(files.size()) - 1);
  EXPECT_EQ(count(plain.output, "format: \"unknown\""), 0) << plain.output;
  // The number comes from P-ORB-1.NET alone, so this holds as long as the demo and its commands
  // put packets in no other file that is dumped.
  EXPECT_EQ(count(plain.output, "\npackets["), static_cast<int>(packets->size()));
  // Each format must turn up at least once, so a demo that loses one of its files fails here
  // instead of quietly testing less.
  for (const char* format :
       {"packets", "sender job", "node list", "node index", "FDL catalogue", "file database",
        "file name table", "system configuration", "network list", "directory list"}) {
    EXPECT_GT(count(plain.output, std::string("format: \"") + format + "\""), 0) << format;
  }
  EXPECT_GT(count(plain.output, "title: \"\\x037[\\x031ORB"), 0) << "the mail's title";
  EXPECT_GT(count(plain.output, "\"Hello from the demo\""), 0) << "the mail's text";

  // --json goes in after --dump, at index 1; the files and their order stay those of the plain
  // run.
  arguments.insert(arguments.begin() + 1, "--json");
  const fixture::OrbRun json = fixture::run_orb(tree.root(), drive_c, arguments);
  EXPECT_EQ(json.exit_code, 0) << json.output;
  // A tree of its own keeps the output file away from the drive whose state is compared.
  fixture::TempTree out;
  fixture::write_bytes(out.root() / "dump.json", json.output);
  const auto summary = python_on_json(out.root() / "dump.json", kJsonSummary);
  if (summary) {
    // Documents, packets, problems and whether "problems" is the last key, in the order the
    // program prints them: 20 files with 9 packets would give "20 9 0 True". Without python3 this
    // check is left out and the rest still counts.
    EXPECT_EQ(*summary,
              std::to_string(files.size()) + " " + std::to_string(packets->size()) + " 0 True\n");
  }

  EXPECT_EQ(tree_state(drive_c), before) << "--dump writes nothing";
}

TEST(DumpRun, TornPacketFileIsReportedWithItsOffset) {
  fixture::FixtureBbs bbs;
  const fixture::OrbRun requests = fixture::run_orb(bbs.main_dir(), bbs.root(), {"/L5", "/L6"});
  ASSERT_EQ(requests.exit_code, 0) << requests.output;
  const fs::path packet_file = bbs.net_file("P-ORB-1.NET");
  // Two packets of 232 bytes. The cut below relies on this size: at 300 the first packet is whole
  // and 68 bytes of the second are left.
  ASSERT_EQ(fs::file_size(packet_file), 464u);
  fs::resize_file(packet_file, 300);
  // Taken after the cut, which is the test's own change.
  const auto before = tree_state(bbs.root());

  // Run in the network directory with a bare file name, so the name is resolved against the
  // current directory.
  const fixture::OrbRun plain =
      fixture::run_orb(bbs.net_dir(), bbs.root(), {"--dump", "P-ORB-1.NET"});
  // 3 tells a torn file from one that cannot be read, which gives 1.
  EXPECT_EQ(plain.exit_code, 3) << plain.output;
  EXPECT_NE(plain.output.find("problem: at offset 232: torn: the packet's header gives 232 "
                              "bytes, 68 bytes remain"),
            std::string::npos)
      << plain.output;
  // The 68 bytes hold the 24 of the header, so the second packet's fields are shown although its
  // record is cut.
  EXPECT_NE(plain.output.find("to_node: 6"), std::string::npos) << "the torn packet's header\n"
                                                                << plain.output;

  const fixture::OrbRun json =
      fixture::run_orb(bbs.net_dir(), bbs.root(), {"--dump", "--json", "P-ORB-1.NET"});
  EXPECT_EQ(json.exit_code, 3) << json.output;
  fixture::TempTree out;
  fixture::write_bytes(out.root() / "dump.json", json.output);
  // There is one document here, so the file is parsed as a whole. The first problem must have the
  // offset the plain lines gave.
  const auto offset = python_on_json(
      out.root() / "dump.json",
      "import "
      "json,sys\nd=json.loads(open(sys.argv[1]).read())\nprint(d[\"problems\"][0][\"offset\"])");
  if (offset) {
    EXPECT_EQ(*offset, "232\n");
  }

  // One torn file and one that cannot be read: the code is 1, not 3, so the unreadable file
  // decides it.
  const fixture::OrbRun missing =
      fixture::run_orb(bbs.net_dir(), bbs.root(), {"--dump", "P-ORB-1.NET", "NO-SUCH.NET"});
  EXPECT_EQ(missing.exit_code, 1) << missing.output;
  EXPECT_NE(missing.output.find("orb: cannot read NO-SUCH.NET"), std::string::npos);
  EXPECT_EQ(tree_state(bbs.root()), before) << "--dump writes nothing";
}

TEST(CheckRun, DemoHasNoProblemFromEitherStartDirectory) {
  fixture::TempTree tree;
  const fs::path drive_c = write_demo(tree);
  const auto before = tree_state(drive_c);
  // orb can be started in the main directory or in the network directory. The two lead to
  // different configuration files, but the findings below must be the same.
  for (const fs::path& start : {drive_c / "BBS", drive_c / "BBS" / "KESTREL"}) {
    SCOPED_TRACE(start.string());
    const fixture::OrbRun run = fixture::run_orb(start, drive_c, {"--check"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_FALSE(has(run.output, "problem:")) << run.output;
    // An entry that ends in a newline must match to the end of its line; one that stops earlier,
    // at an open parenthesis or after a number, leaves the rest of the line open.
    for (const std::string& line : {
             "drive C: " + drive_c.string() + " (ready)\n",
             "main BBS directory: C:\\BBS\\ (" + (drive_c / "BBS").string() + ")\n",
             std::string("network KESTREL: node 1801, directory C:\\BBS\\KESTREL\\ (KESTREL)\n"),
             std::string("setting ALT_PATH: C:\\BBS\\FILES\\SYSOP\\ ("),
             std::string("setting MAX_LOG: 200\n"),
             "HERALD.EXE: " + (drive_c / "BBS" / "KESTREL" / "HERALD.EXE").string() +
                 " (executable)\n",
             std::string("BBSDATA.IND and BBSDATA.NET agree\n"),
             std::string("FDLDATA.FDL: 7 FDLs\n"),
             std::string("hosted FDL 250 "),
             std::string("hosted FDL 260 "),
             std::string("subscribed FDL 100 "),
             std::string("subscribed FDL 110 "),
             std::string("subscribed FDL 310 "),
             std::string("DIRS.DAT: 12 directories, 0 not found\n"),
             std::string("received lists: 8 in C:\\BBS\\FILES\\SYSOP\\: "),
             std::string("packet file: C:\\BBS\\KESTREL\\P-ORB-1.NET ("),
             std::string("no problem found\n"),
         }) {
      EXPECT_TRUE(has(run.output, line)) << "no line " << line << "\n" << run.output;
    }
    // The start directory decides which file is read: ZENDAR.CFG in KESTREL, CONFIG.DAT in BBS.
    EXPECT_TRUE(has(run.output, start.filename() == "KESTREL"
                                    ? "configuration: ZENDAR.CFG in the start directory"
                                    : "configuration: CONFIG.DAT in the start directory"))
        << run.output;
  }
  EXPECT_EQ(tree_state(drive_c), before) << "--check writes nothing, not even ORB.LOG";
}

// Every name of the tree in small letters, as some copying tools leave a DOS tree.
void lower_case_tree(const fs::path& root) {
  // The paths are collected before the first rename, since it is unspecified what an iterator sees
  // of a directory that changes under it.
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.push_back(entry.path());
  }
  // A path sorts before the longer paths that begin with it, so in falling order "c/BBS/DATA" is
  // renamed before "c/BBS". The other way round, the collected path of DATA would no longer exist.
  std::sort(paths.begin(), paths.end(), std::greater<>()); // children before parents
  for (const fs::path& path : paths) {
    std::string name = path.filename().string();
    // As with toupper above, the character must not reach tolower as a negative value.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name != path.filename().string()) {
      // Just the last part of the path changes; its parents still have their old names at this
      // moment.
      fs::rename(path, path.parent_path() / name);
    }
  }
}

TEST(CheckRun, EachProblemOfABrokenCopyIsNamedAndNothingChanges) {
  struct Case {
    const char* label;
    // A plain function pointer is enough because no breakage captures anything. It is called once
    // the demo is written and before the state is taken.
    void (*breakage)(const fs::path& drive_c);
    // In small letters for the copy that was renamed, as Linux tells "BBS" from "bbs".
    const char* start;   // below drive C:
    std::string problem; // the start of the problem line, after "problem: "
  };
  // Each breakage must cause exactly one problem: the count at the end of the loop fails when a
  // second one appears.
  const Case cases[] = {
      {"a directory on an unmapped drive",
       [](const fs::path& c) {
         const fs::path dirs = c / "BBS" / "DATA" / "DIRS.DAT";
         // The records are read, one is changed and all are written back, so the rest of the file
         // stays as it was. at(2) is the third record and the message calls it directory 2:
         // directories are numbered from 0.
         auto records = fixture::read_records<bbsdata::DirsRecord>(dirs);
         // These runs are given a place for drive C: only, so a path on D: leads nowhere.
         records.at(2).path = "D:\\DOSUTIL\\";
         fixture::write_records(dirs, records);
       },
       "BBS",
       "directory 2 \"DOS Utilities\" D:\\DOSUTIL\\ (on no mapped drive) is not a directory"},
      {"a lower-case copy with a missing directory",
       [](const fs::path& c) {
         // The renaming comes first, so the directory to remove already has its small name. The
         // message still gives the DOS path in capitals, since the contents of DIRS.DAT are not
         // changed.
         lower_case_tree(c);
         fs::remove_all(c / "bbs" / "files" / "graphics");
       },
       "bbs", "directory 6 \"Graphics and Fonts\" C:\\BBS\\FILES\\GRAPHICS\\ ("},
      {"HERALD.EXE not executable",
       [](const fs::path& c) {
         // No execute bit is left for anyone. This matters when the tests run as root, who may
         // execute a file only if at least one such bit is set.
         fs::permissions(c / "BBS" / "KESTREL" / "HERALD.EXE",
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
       },
       "BBS", "HERALD.EXE "},
      {"no ZENDAR.CFG in the network directory (none is written)",
       [](const fs::path& c) { fs::remove(c / "BBS" / "KESTREL" / "ZENDAR.CFG"); }, "BBS",
       "no ZENDAR.CFG in the network directory; ORB writes a default one"},
      {"the node index and the node list disagreeing",
       [](const fs::path& c) {
         const fs::path index = c / "BBS" / "KESTREL" / "BBSDATA.IND";
         auto nodes = fixture::read_records<bbsdata::NodeIndexRecord>(index);
         // Two neighbours change places, so entries 3 and 4 are both wrong, yet one problem is
         // expected and it names the first of them. The index keeps its length and its set of
         // nodes, so only a comparison entry by entry finds this.
         std::swap(nodes.at(3), nodes.at(4));
         fixture::write_records(index, nodes);
       },
       "BBS", "BBSDATA.IND and BBSDATA.NET disagree: entry 3 is node "},
  };
  // A new tree for each case, so that the breakages do not add up.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture::TempTree tree;
    const fs::path drive_c = write_demo(tree);
    c.breakage(drive_c);
    // Taken after the breakage, so that a difference can only come from the run.
    const auto before = tree_state(drive_c);
    const fixture::OrbRun run = fixture::run_orb(drive_c / c.start, drive_c, {"--check"});
    EXPECT_EQ(run.exit_code, 3) << run.output;
    EXPECT_TRUE(has(run.output, "\nproblem: " + c.problem)) << run.output;
    // The newline in front makes this the whole line, so no larger number that ends in 1 can
    // match.
    EXPECT_TRUE(has(run.output, "\n1 problem found\n")) << "only this problem\n" << run.output;
    EXPECT_EQ(tree_state(drive_c), before) << "--check writes nothing";
  }
}

// A whole-file write lock on the node list, as the network software holds while it writes
// the list: --check waits its bounded time, names the file and goes on; --dump, which
// takes no lock, still decodes it.
TEST(CheckRun, NodeListHeldByAnotherProgramIsNamed) {
  fixture::TempTree tree;
  const fs::path drive_c = write_demo(tree);
  const fs::path list = drive_c / "BBS" / "KESTREL" / "BBSDATA.NET";
  // A write lock needs a descriptor open for writing, although the test writes nothing.
  const int fd = ::open(list.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_NE(fd, -1);
  // The fields are zeroed, so l_start and l_len are 0 and the lock reaches from the start to the
  // end of the file, whatever its length. F_OFD_SETLK also requires l_pid to be 0.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // The lock belongs to this open file and the call does not wait: it fails at once if another
  // lock is in the way. It lasts until the descriptor is closed, so both runs must come before
  // that.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  const fixture::OrbRun check = fixture::run_orb(drive_c / "BBS", drive_c, {"--check"});
  const fixture::OrbRun dump = fixture::run_orb(drive_c, drive_c, {"--dump", list.string()});
  ::close(fd);
  EXPECT_EQ(check.exit_code, 3) << check.output;
  EXPECT_TRUE(has(check.output, "\nproblem: BBSDATA.NET in the network directory cannot be read "
                                "(another program holds it, or no permission); "))
      << check.output;
  // The list that could not be read is the one problem: what depends on it must not be counted as
  // well.
  EXPECT_TRUE(has(check.output, "\n1 problem found\n")) << check.output;
  EXPECT_EQ(dump.exit_code, 0) << dump.output;
  EXPECT_TRUE(has(dump.output, "format: \"node list\"")) << dump.output;
}

// Run as another user, --check tells what that user may do: a node index it cannot read,
// a network directory and a drive root it cannot write.
TEST(CheckRun, ProblemsAreThoseOfTheUserWhoRunsIt) {
  // This test builds its own command line, so it needs the path of the program itself.
  const char* binary = std::getenv("ORB_BINARY");
  if (::geteuid() != 0 || binary == nullptr || ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root, ORB_BINARY and setpriv to run orb as another user";
  }
  fixture::TempTree tree;
  const fs::path drive_c = write_demo(tree);
  // The other user must pass through the tree's root to reach the BBS, and temporary directories
  // are often closed to others. Others may read and enter it, but get no right to write.
  fs::permissions(tree.root(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  // Only the owner, here root, may read the index now. The drive and network directories are
  // root's as well.
  fs::permissions(drive_c / "BBS" / "KESTREL" / "BBSDATA.IND",
                  fs::perms::owner_read | fs::perms::owner_write);
  const fs::path output = tree.root() / "check.out";
  // The shell, still root, opens the output file; setpriv and what it starts run as 65534. So the
  // file can be in a directory which that user cannot write. Clearing the groups drops root's own,
  // which could otherwise give access.
  const std::string command = "cd '" + (drive_c / "BBS").string() + "' && ORB_DRIVE_C='" +
                              drive_c.string() +
                              "' setpriv --reuid=65534 --regid=65534 --clear-groups '" + binary +
                              "' --check </dev/null >'" + output.string() + "' 2>&1";
  // system returns a wait status and not the exit code. The code can be taken from it only if the
  // shell ended by itself, which is asserted before it is compared.
  const int status = std::system(command.c_str());
  const std::string text = fixture::read_text(output);
  fs::remove(output);
  ASSERT_TRUE(WIFEXITED(status)) << text;
  EXPECT_EQ(WEXITSTATUS(status), 3) << text;
  // One file that cannot be read and two that cannot be written. The total below shows that
  // nothing else is reported.
  for (const char* problem : {
           "problem: BBSDATA.IND in the network directory cannot be read",
           "problem: packet file C:\\BBS\\KESTREL\\P-ORB-1.NET (",
           "problem: program log C:\\ORB.LOG (",
       }) {
    EXPECT_TRUE(has(text, problem)) << problem << "\n" << text;
  }
  EXPECT_TRUE(has(text, "\n3 problems found\n")) << text;
}

TEST(CheckRun, WithoutConfigurationItEndsWithOneAndWritesNothing) {
  fixture::TempTree tree;
  const fs::path drive_c = write_demo(tree);
  const auto before = tree_state(drive_c);
  // Started at the root of the drive, one level above the BBS. Without a configuration there is
  // nothing to check against, so the code is 1 and not the 3 of a check that found problems.
  const fixture::OrbRun run = fixture::run_orb(drive_c, drive_c, {"--check"});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_TRUE(has(run.output, "problem: neither ZENDAR.CFG nor CONFIG.DAT in the start directory"))
      << run.output;
  EXPECT_EQ(tree_state(drive_c), before);
}

// What real systems hold and --check must know: a DOS sender, an index written by the
// network software with 0 for the nodes it has no route to, one main directory spelt two
// ways, directories on an unmapped drive, a database or ORB.LOG that ORB's user cannot use,
// more directories than CONFIG.DAT's max_dirs, and a drive mapped one level too high. Each
// tree is written by the fixture writer under <tree>/c; "<c>" in a text stands for that
// directory, "<r>" for the tree.
TEST(CheckRun, RealSystemsAreKnown) {
  // One system: how the plan changes before the tree is written, how the tree changes afterwards,
  // how orb is started, and what its output must and must not hold. Either change may be null.
  struct Case {
    const char* what;
    std::function<void(fixture::BbsPlan&)> change_plan;
    // A std::function and not a plain pointer, since one of the changes captures dirs_dat.
    std::function<void(const fs::path& c)> change_tree;
    bool host_paths;     // the files name Linux paths and no drive is mapped
    const char* drive_c; // below the tree's root (ignored with host_paths)
    bool unprivileged;   // run as a user who cannot read a file of mode 000
    int exit_code;
    std::vector<std::string> told;
    std::vector<std::string> not_told;
  };
  const auto dirs_dat = [](const fs::path& c) { return c / "BBS" / "DATA" / "DIRS.DAT"; };
  const std::vector<Case> cases = {
      {"HERALD.EXE a DOS program",
       nullptr,
       [](const fs::path& c) {
         // The length 8 is given because the text contains zero bytes and would otherwise end at
         // the first. "MZ" is the mark a DOS program starts with.
         fixture::write_bytes(c / "BBS" / "KESTREL" / "HERALD.EXE",
                              std::string_view("MZ\x90\x00\x03\x00\x00\x00", 8));
       },
       false,
       "c",
       false,
       3,
       {"problem: HERALD.EXE <c>/BBS/KESTREL/HERALD.EXE is a DOS program (it starts with "
        "\"MZ\"): Linux cannot run it; put the wrapper herald-dosbox ",
        "\"The sender on Linux\"", "\n1 problem found\n"},
       {}},
      {"HERALD.EXE a Linux program",
       nullptr,
       [](const fs::path& c) {
         const fs::path herald = c / "BBS" / "KESTREL" / "HERALD.EXE";
         // A program of this machine takes the place of HERALD.EXE, so the file starts with what a
         // real Linux program has.
         fs::copy_file("/bin/true", herald, fs::copy_options::overwrite_existing);
         // Set here so that the case does not rest on the mode of /bin/true or of the file it
         // replaces.
         fs::permissions(herald, fs::perms::owner_all);
       },
       false,
       "c",
       false,
       0,
       {"HERALD.EXE: <c>/BBS/KESTREL/HERALD.EXE (executable)\n", "no problem found\n"},
       {"problem:"}},
      {"BBSDATA.IND as the network software writes it, 0 for nodes without a route",
       [](fixture::BbsPlan& plan) {
         // The numbers are taken from the plan, so the case does not depend on which nodes it
         // holds, only on there being at least four. Two of them give the "2 nodes without a
         // route" below.
         plan.unrouted_nodes = {plan.nodes.at(1).node, plan.nodes.at(3).node};
       },
       nullptr,
       false,
       "c",
       false,
       0,
       {"BBSDATA.IND and BBSDATA.NET agree\n",
        "BBSDATA.IND: 2 nodes without a route (0 in the index, as the network software writes "
        "them)\n",
        "no problem found\n"},
       {"problem:"}},
      {"the main directory as a DOS path and as a host path, no drive mapped",
       nullptr,
       nullptr,
       true,
       "",
       false,
       0,
       {"program log: <c>/BBS/ORB.LOG (beside CONFIG.DAT: no drive is mapped) (can be made)\n",
        "no problem found\n"},
       {"problem:"}},
      {"a CD-ROM directory and another on an unmapped drive",
       nullptr,
       [dirs_dat](const fs::path& c) {
         // Records 1 and 2 both move to a drive that is not mapped, so that the run shows side by
         // side when a missing directory is a problem and when it is not.
         auto records = fixture::read_records<bbsdata::DirsRecord>(dirs_dat(c));
         records.at(1).path = "D:\\GENERAL\\";
         records.at(2).path = "D:\\SHELF\\";
         // The flag makes the difference: directory 2 is only told as not found, while directory 1
         // is a problem. Both count as missing, hence "2 not found" but "1 problem found". The bit
         // is added with |=, so other flags stay.
         records.at(2).flags |= bbsdata::DirsRecord::kListUnchecked;
         fixture::write_records(dirs_dat(c), records);
       },
       false,
       "c",
       false,
       3,
       {"directory 2 \"",
        " D:\\SHELF\\ (on no mapped drive) not found (its files are listed without checking)\n",
        "problem: directory 1 \"",
        " D:\\GENERAL\\ (on no mapped drive) is not a directory that exists; map its drive or copy "
        "it; the file list leaves out its files; D: is not mapped",
        "DIRS.DAT: 4 directories, 2 not found\n", "\n1 problem found\n"},
       {}},
      {"a *.DIR that cannot be read",
       nullptr,
       [](const fs::path& c) {
         // Mode 000 stops even the owner of the file, but not root, so this case has to run as the
         // other user.
         fs::permissions(c / "BBS" / "DATA" / "GENERAL.DIR", fs::perms::none);
       },
       false,
       "c",
       true,
       3,
       {"problem: directory 1 \"",
        "\": its database C:\\BBS\\DATA\\GENERAL.DIR cannot be read "
        "(<c>/BBS/DATA/GENERAL.DIR: Permission denied); the file list and FDL processing leave "
        "out its files",
        "\n1 problem found\n"},
       {}},
      {"ORB.LOG that ORB's user cannot write",
       nullptr,
       [](const fs::path& c) { fixture::write_lines(c / "ORB.LOG", {"old lines"}); },
       false,
       "c",
       true,
       3,
       {"problem: program log C:\\ORB.LOG (<c>/ORB.LOG) cannot be written (<c>/ORB.LOG: owner "
        "root, group root, mode 0644); ORB appends a line there for every start and command; "
        "give it to the user ORB runs as (chown that-user <c>/ORB.LOG), or set ORB_LOG to a "
        "file that user may write\n",
        "\n1 problem found\n"},
       {}},
      {"more records in DIRS.DAT than max_dirs",
       [](fixture::BbsPlan& plan) { plan.max_dirs = 3; },
       nullptr,
       false,
       "c",
       false,
       0,
       {"DIRS.DAT: 3 of 4 records used (max_dirs 3)\n", "DIRS.DAT: 3 directories, 0 not found\n",
        "no problem found\n"},
       {"problem:"}},
      {"drive C: mapped one level above the BBS's drive",
       nullptr,
       nullptr,
       false,
       ".",
       false,
       3,
       {"problem: NETWORKS.DAT C:\\BBS\\DATA\\NETWORKS.DAT (<r>/BBS/DATA/NETWORKS.DAT) does not "
        "exist; ORB needs the BBS's list of networks to find KESTREL; C: is <r>, but <c> holds "
        "C:\\BBS\\DATA\\NETWORKS.DAT: set ORB_DRIVE_C=<c>\n"},
       {}},
  };
  // The order of steps matters: the plan is changed, the tree written, handed over where needed
  // and changed, and only then is orb run.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::TempTree tree;
    const fs::path drive_c = tree.root() / "c";
    fixture::BbsPlan plan = fixture::standard_bbs();
    // A null entry gives an empty std::function, which throws when it is called, so it is tested
    // first.
    if (c.change_plan) {
      c.change_plan(plan);
    }
    if (c.host_paths) {
      plan = fixture::write_bbs_with_host_paths(plan, drive_c);
    } else {
      fixture::write_bbs(plan, drive_c);
    }
    // The other user gets the tree first; what the case changes afterwards stays root's.
    const fixture::Identity nobody = fixture::unprivileged_identity();
    if (c.unprivileged) {
      fixture::give_tree_to(tree.root(), nobody);
    }
    // A file made here belongs to the user of the test. So ORB.LOG is root's with mode 0644, and
    // the other user cannot append to it. A mode set on an existing file leaves its owner as it
    // was: GENERAL.DIR is the other user's and still closed to him.
    if (c.change_tree) {
      c.change_tree(drive_c);
    }
    const fs::path start = drive_c / "BBS";
    // An empty path stands for no mapped drive. "c" maps the directory the BBS was written to; "."
    // maps the tree's root above it, so that C:\BBS is looked for one level too high.
    const fs::path mapped = c.host_paths ? fs::path() : tree.root() / c.drive_c;
    fixture::OrbRun run;
    if (c.unprivileged) {
      run = fixture::run_orb_as(nobody, start, mapped, {"--check"});
      // 125 means that the change of user failed, not that --check gave a result; stopping here
      // keeps the two apart.
      ASSERT_NE(run.exit_code, 125) << "cannot run as user " << nobody.uid;
    } else {
      run = fixture::run_orb(start, mapped, {"--check"});
    }
    // The expected texts use the resolved path, since the temporary directory may itself be
    // reached through a link.
    const std::string root = fs::canonical(tree.root()).string();
    // Puts the real directories in place of the marks: with the tree at /tmp/t, "<c>/ORB.LOG"
    // becomes "/tmp/t/c/ORB.LOG" and "<r>/BBS" becomes "/tmp/t/BBS". The text is taken by value,
    // so the case itself is not changed.
    const auto filled = [&root](std::string text) {
      for (const auto& [mark, value] :
           {std::pair<std::string, std::string>{"<c>", root + "/c"}, {"<r>", root}}) {
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
          text.replace(at, mark.size(), value);
          // The search goes on behind the inserted path, so a path that contained the mark could
          // not keep the loop going for ever.
          at += value.size();
        }
      }
      return text;
    };
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    for (const std::string& text : c.told) {
      EXPECT_TRUE(has(run.output, filled(text))) << filled(text) << "\n" << run.output;
    }
    // These texts are compared as they stand, without filling in, so an entry of not_told must not
    // use a mark.
    for (const std::string& text : c.not_told) {
      EXPECT_FALSE(has(run.output, text)) << text << "\n" << run.output;
    }
  }
}

} // namespace

} // namespace toolbox
