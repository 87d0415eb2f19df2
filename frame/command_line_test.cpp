/*
 * Drives command_loop with made-up argument lists and checks what it does with them. The
 * operations it would start are replaced by fakes, which write the parameters and the orb globals
 * they see into the shared vector calls, so a test compares texts instead of network files.
 * Console lines and bells come from the test backend of kit, log lines from ORB.LOG in the
 * fixture's tree. All of this is process-wide state, so each fixture resets it in SetUp, and the
 * table tests reset it again before each row. The last two tests check the help texts and how they
 * appear on the screen.
 */
#include "frame/command_line.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace frame {

namespace fs = std::filesystem;

namespace {

// What each fake operation saw of the globals when it was called, one text per call.
std::vector<std::string> calls;

// Formats one call as a text. The values pass through C varargs, so a std::string has to be given
// as c_str(). A text longer than 399 characters is cut off.
void record(const char* format, auto... values) {
  char text[400];
  std::snprintf(text, sizeof text, format, values...);
  calls.emplace_back(text);
}

void fake_file_list() {
  record("L node=%u quiet=%d", orb.destination_node, orb.quiet);
}
void fake_pgp_key() {
  record("K node=%u", orb.destination_node);
}
void fake_request_file() {
  record("R file=%s node=%u", orb.cmd_file.c_str(), orb.destination_node);
}
// Records both the parameter and orb.cmd_file, so a test notices when the two differ, and the
// target pair that the command loop must have filled in before the call.
std::int16_t fake_send_file(const char* path) {
  record("S path=%s file=%s node=%u list=%s to=%u/%u", path, orb.cmd_file.c_str(),
         orb.destination_node, orb.node_list.c_str(), orb.targsys, orb.targuser);
  // The rows that reach this fake expect no error, so it reports 0.
  return 0;
}
void fake_send_to_fdl() {
  record("P file=%s fdl=%d", orb.cmd_file.c_str(), orb.thisfdl);
}
void fake_add_fdl() {
  record("A fdl=%d", orb.thisfdl);
}
void fake_drop_fdl() {
  record("D fdl=%d", orb.thisfdl);
}
void fake_process_fdl() {
  record("F fdl=%d", orb.thisfdl);
}
// Node and path arrive as parameters here. orb.command_line is recorded too because it differs by
// command: 1 for /M and 3 for /~ in the tests below.
void fake_email(std::uint16_t node, const char* path, std::uint16_t main_type,
                std::uint16_t minor_type) {
  record("mail %u %s %u/%u command_line=%d", node, path, main_type, minor_type, orb.command_line);
}

// Each operation by its fake, in the order of CommandOperations.
constexpr CommandOperations kFakes{fake_file_list, fake_pgp_key,     fake_request_file,
                                   fake_send_file, fake_send_to_fdl, fake_add_fdl,
                                   fake_drop_fdl,  fake_process_fdl, fake_email};

// Puts brackets around each text so that the number and the borders of the calls stay visible: "a"
// and "b" give "[a][b]", no calls give an empty string.
std::string joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& text : texts) {
    all += "[" + text + "]";
  }
  return all;
}

// A drive C: of its own, which is also the current directory; the network directory is
// C:\NET\.
class CommandLoopTest : public testing::Test {
protected:
  void SetUp() override {
    platform::DriveMap map;
    // Drives are counted from A: as 0, so 2 is C:.
    map.set_root(2, tree_.root().string());
    platform::set_drive_map(map);
    fs::create_directories(tree_.root() / "NET");
    fs::current_path(tree_.root());
    fixture::reset_all_state();
    // Set after the reset so that the reset cannot undo it. Node lists given by bare name are
    // looked for here.
    orb.netpath = "C:\\NET\\";
    kit::use_test_backend();
    calls.clear();
  }
  // The current directory belongs to the whole process. Step out of the tree before tree_ is
  // destroyed, which happens after TearDown.
  void TearDown() override { fs::current_path(fs::temp_directory_path()); }

  // Takes the arguments by value because command_loop wants writable char pointers. They point
  // into this copy, which lives until the call returns.
  void run(std::vector<std::string> arguments) {
    // The program's name fills argv[0], so the count passed on is one more than the number of
    // arguments.
    std::vector<char*> argv{program_.data()};
    for (std::string& argument : arguments) {
      argv.push_back(argument.data());
    }
    command_loop(static_cast<int>(argv.size()), argv.data(), kFakes);
  }

  std::string program_log() const { return fixture::read_text(tree_.root() / "ORB.LOG"); }

  // Ends each printed line with a newline, so an empty line shows up as a bare "\n" in the
  // expected texts.
  std::string printed() const {
    std::string all;
    for (const std::string& line : kit::printed_lines()) {
      all += line + "\n";
    }
    return all;
  }

  fixture::TempTree tree_;
  std::string program_ = "orb";
};

TEST_F(CommandLoopTest, EachArgumentSetsTheGlobalsAndRunsItsOperation) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> expected;
    // Expected orb.command_line: 1 once a command letter was recognised, even when it ran nothing,
    // as for a file request without a node. It stays 0 for unknown letters and for /Q alone.
    int command_line;
    int quiet;
  };
  // File names are expected in upper case, but the name of a node list keeps its case:
  // /Sc:\files\a.zip@&nodes.lst gives C:\FILES\A.ZIP with the list nodes.lst. For such a list
  // destination_node holds 65533, not a node typed by the user. Arguments act from left to right,
  // so /Q silences only what follows it: /L5 /Q runs with quiet=0, /Q /L5 with quiet=1.
  const Case cases[] = {
      {"hyphen for slash, lower case", {"-l123"}, {"L node=123 quiet=0"}, 1, 0},
      {"file request", {"/Rmyfile.zip@45"}, {"R file=MYFILE.ZIP node=45"}, 1, 0},
      {"file request without node", {"/Rmyfile.zip"}, {}, 1, 0},
      {"send to a node list",
       {"/Sc:\\files\\a.zip@&nodes.lst"},
       {"S path=C:\\FILES\\A.ZIP file=C:\\FILES\\A.ZIP node=65533 list=nodes.lst to=65533/1"},
       1,
       0},
      {"send to a node",
       {"-sx.zip@1234"},
       {"S path=X.ZIP file=X.ZIP node=1234 list= to=1234/1"},
       1,
       0},
      {"post", {"/Pc:\\files\\a.zip#3"}, {"P file=C:\\FILES\\A.ZIP fdl=3"}, 1, 0},
      {"post with ##", {"/Pc:\\files\\a.zip##3"}, {"P file=C:\\FILES\\A.ZIP fdl=3"}, 1, 0},
      {"process all hosted FDLs", {"/F"}, {"F fdl=0"}, 1, 0},
      {"process one FDL", {"-f12"}, {"F fdl=12"}, 1, 0},
      {"add and drop", {"/A7", "/d8"}, {"A fdl=7", "D fdl=8"}, 1, 0},
      {"the first blank is dropped", {"/K 77"}, {"K node=77"}, 1, 0},
      {"a hyphen in a file name stays",
       {"/Sc:\\my-file.zip@5"},
       {"S path=C:\\MY-FILE.ZIP file=C:\\MY-FILE.ZIP node=5 list= to=5/1"},
       1,
       0},
      {"slashes of a Linux path run nothing",
       {"/S/srv/files/a.zip@5"},
       {"S path=/SRV/FILES/A.ZIP file=/SRV/FILES/A.ZIP node=5 list= to=5/1"},
       1,
       0},
      {"one command per argument", {"/L5/K6"}, {"L node=5 quiet=0"}, 1, 0},
      {"no command at the start", {"/X", "plain", "x/L5", "L5", "/", "-"}, {}, 0, 0},
      {"tune before /Q", {"/L5", "/Q"}, {"L node=5 quiet=0"}, 1, 1},
      {"silent after /Q", {"/Q", "/L5"}, {"L node=5 quiet=1"}, 1, 1},
      {"-q is /Q", {"-q"}, {}, 0, 1},
      {"/Q only as a whole argument", {"/Qx", "/Q5"}, {}, 0, 0},
      {"stacked in order",
       {"/L1", "/K2", "/Rb.zip@3"},
       {"L node=1 quiet=0", "K node=2", "R file=B.ZIP node=3"},
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a reset for each row, the quiet flag or the node of one row would leak into the
    // next.
    fixture::reset_all_state();
    calls.clear();
    run(c.arguments);
    // Comparing the joined texts checks number, order and content of the calls at once.
    EXPECT_EQ(joined(calls), joined(c.expected)) << joined(c.arguments);
    EXPECT_EQ(orb.command_line, c.command_line) << joined(c.arguments);
    EXPECT_EQ(orb.quiet, c.quiet) << joined(c.arguments);
  }
}

TEST_F(CommandLoopTest, NodeAndFdlPartsOutOfRangeOrWithoutDigitsRunNothing) {
  struct Case {
    const char* argument;
    const char* expected; // the fake's call, or empty when refused
  };
  // The large numbers would look valid if they were cut to fewer bits: 4294967341 is 2^32 + 45 and
  // would become node 45, 65536 would become 0, and 40000 as a signed 16-bit FDL would become
  // -25536. Leading blanks, a plus sign, leading zeros and text after the digits are accepted. A
  // missing number is refused for a node, while /F with only blanks and /P without # mean FDL 0.
  const Case cases[] = {
      {"/L4294967341", ""},
      {"/L-5", ""},
      {"/L99999", ""},
      {"/L65536", ""},
      {"/L0", ""},
      {"/Lfoo", ""},
      {"/L", ""},
      {"/K-0", ""},
      {"/Ra.zip@", ""},
      {"/Ra.zip@x45", ""},
      {"/Sa.zip@70000", ""},
      {"/Sa.zip", ""},
      {"/L65535", "L node=65535 quiet=0"},
      {"/L1", "L node=1 quiet=0"},
      {"/L45 Kestrel Hub", "L node=45 quiet=0"},
      {"/L 00045x", "L node=45 quiet=0"},
      {"/L+7", "L node=7 quiet=0"},
      {"/Ra.zip@ 45;", "R file=A.ZIP node=45"},
      {"/F99999", ""},
      {"/F32768", ""},
      {"/F-32769", ""},
      {"/Ffoo", ""},
      {"/A40000", ""},
      {"/D-", ""},
      {"/Pa.zip#70000", ""},
      {"/Pa.zip#x", ""},
      {"/F32767", "F fdl=32767"},
      {"/F-32768", "F fdl=-32768"},
      {"/F 12abc", "F fdl=12"},
      {"/F  ", "F fdl=0"},
      {"/Pa.zip", "P file=A.ZIP fdl=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    fixture::reset_all_state();
    // Renewed for each row because printed() is compared as a whole and must hold this row's lines
    // alone.
    kit::use_test_backend();
    calls.clear();
    // Starts the log afresh too, so that a report found in it comes from this row.
    fs::remove(tree_.root() / "ORB.LOG");
    run({c.argument});
    const bool refused = c.expected[0] == '\0';
    EXPECT_EQ(joined(calls), refused ? "" : joined({c.expected}));
    // The letter after the slash selects the wording: L, K, R and S take a node, the other letters
    // of the table an FDL.
    const bool node = c.argument[1] == 'L' || c.argument[1] == 'K' || c.argument[1] == 'R' ||
                      c.argument[1] == 'S';
    // For /L0 this builds "!! Error!  Bad Node Number in /L0 (1 to 65535)!  Nothing Sent.", with
    // the argument as typed and not in upper case.
    const std::string report = std::string("!! Error!  Bad ") + (node ? "Node" : "FDL") +
                               " Number in " + c.argument +
                               (node ? " (1 to 65535)" : " (-32768 to 32767)") + "!  Nothing Sent.";
    EXPECT_EQ(printed(), refused ? report + "\n" : "");
    // Compares two truth values, so the log must hold the report when the argument is refused and
    // must not hold it when it is accepted.
    EXPECT_EQ(program_log().find(report + "\r\n") != std::string::npos, refused) << program_log();
  }
}

TEST_F(CommandLoopTest, MailToANodeOutOfRangeMailsNobody) {
  // The file is written in lower case while the command loop asks for NOTE.TXT, so the lookup has
  // to find it regardless of case.
  fixture::write_lines(tree_.root() / "note.txt", {"Hello"});
  // The good argument comes last to show that the two refused ones do not end the loop.
  run({"/Mnote.txt@65536", "/Mnote.txt@", "/Mnote.txt@45"});
  EXPECT_EQ(joined(calls), "[mail 45 NOTE.TXT 2/0 command_line=1]");
  EXPECT_EQ(printed(),
            "!! Error!  Bad Node Number in /Mnote.txt@65536 (1 to 65535)!  Nothing Sent.\n"
            "!! Error!  Bad Node Number in /Mnote.txt@ (1 to 65535)!  Nothing Sent.\n");
}

TEST_F(CommandLoopTest, CommandsAreLoggedAsTypedAndOthersNot) {
  run({"-l123", "/X", "/Q", "/Sc:\\my-file.zip@5"});
  // The whole log is compared, so an entry for /X or /Q would fail the test. Arguments keep the
  // hyphen and the case in which they were typed. The blank after \xFE also ends the hex escape.
  EXPECT_EQ(program_log(), "\xFE Command : -l123\r\n"
                           "\xFE Command : /Sc:\\my-file.zip@5\r\n");
}

TEST_F(CommandLoopTest, MailToOneNode) {
  fixture::write_lines(tree_.root() / "note.txt", {"Hello"});
  run({"/Mnote.txt@5"});
  EXPECT_EQ(joined(calls), "[mail 5 NOTE.TXT 2/0 command_line=1]");
  EXPECT_EQ(orb.destination_node, 5);
}

TEST_F(CommandLoopTest, MissingMailFileIsReportedWithWhereItWasLookedForAndTheNextArgumentRuns) {
  // The first two arguments fail, the third must still run.
  run({"/Mmissing.txt@5", "/M*.txt@5", "/L6"});
  EXPECT_EQ(joined(calls), "[L node=6 quiet=0]");
  // A wildcard leads to no host path.
  const std::string reason =
      " (" + (tree_.root() / "MISSING.TXT").string() + ": No such file or directory)";
  // Each report stands between empty lines, one before it and two after it. The log check below
  // looks for the message line alone.
  EXPECT_EQ(printed(), "\n!! Error!  File MISSING.TXT Does Not Exist!" + reason + "\n\n\n" +
                           "\n!! Error!  File *.TXT Does Not Exist! (No such file or directory)"
                           "\n\n\n");
  // One bell for each of the two missing files.
  EXPECT_EQ(kit::bell_count(), 2);
  EXPECT_NE(program_log().find("!! Error!  File MISSING.TXT Does Not Exist!" + reason + "\r\n"),
            std::string::npos)
      << program_log();
  // The later /L6 succeeds but does not clear the flag, so one failure marks the whole run.
  EXPECT_EQ(orb.command_failed, 1);
}

TEST_F(CommandLoopTest, QuietMissingMailFileRingsNoBell) {
  // /Q has to come first, since it acts only on the arguments after it.
  run({"/Q", "/Mmissing.txt@5"});
  EXPECT_EQ(kit::bell_count(), 0);
}

TEST_F(CommandLoopTest, MailToANodeList) {
  fixture::write_lines(tree_.root() / "note.txt", {"Hello"});
  fixture::write_lines(tree_.root() / "NET" / "nodes.lst",
                       {"12", "", "no number", " 34 Kestrel Hub", "0", "56"});
  run({"/Mnote.txt@&nodes.lst"});
  // Lines that name no node are passed over: node 0 is nobody.
  EXPECT_EQ(joined(calls), "[mail 12 NOTE.TXT 2/0 command_line=1]"
                           "[mail 34 NOTE.TXT 2/0 command_line=1]"
                           "[mail 56 NOTE.TXT 2/0 command_line=1]");
  EXPECT_EQ(orb.node_list, "nodes.lst");
}

TEST_F(CommandLoopTest, UnreadableNodeListAborts) {
  fixture::write_lines(tree_.root() / "note.txt", {"Hello"});
  // The unreadable list ends only its own argument, and /K9 still runs.
  run({"/Mnote.txt@&absent.lst", "/K9"});
  EXPECT_EQ(joined(calls), "[K node=9]");
  // The message names the file twice, by its DOS path and by the host path that was tried.
  EXPECT_EQ(printed(), "Error reading C:\\NET\\absent.lst.  Aborting. (" +
                           (tree_.root() / "NET" / "absent.lst").string() +
                           ": No such file or directory)\n");
  EXPECT_EQ(orb.command_failed, 1);
}

// A member BBS of 200 nodes (this one among them), set up as start-up leaves it.
class MailAllTest : public testing::Test {
protected:
  void SetUp() override {
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.nodes.clear();
    // Odd numbers from 1 to 397 give the 199 nodes. None can equal this system's own node 1234,
    // which is even and makes the 200th.
    for (std::uint16_t node = 1; node < 400 && plan.nodes.size() < 199; node += 2) {
      plan.nodes.push_back(bbsdata::NodeRecord{node, "", "System " + std::to_string(node)});
    }
    bbs_.emplace(plan);
    // The reset comes before MAIN_DIR and the configuration are filled in, so that neither is lost
    // again.
    fixture::reset_all_state();
    kit::use_test_backend();
    orb.MAIN_DIR = bbs_->plan().main_dir;
    read_config_dat();
    fixture::write_lines(bbs_->main_dir() / "News.txt", {"Hello all"});
    calls.clear();
  }
  void TearDown() override { bbs_.reset(); }

  // Runs a single argument, held by value so that argv can point to writable characters.
  static void run(std::string argument) {
    std::string program = "orb";
    char* argv[] = {program.data(), argument.data()};
    command_loop(2, argv, kFakes);
  }

  std::optional<fixture::ActiveBbs> bbs_;
};

TEST_F(MailAllTest, EveryNodeOfTheNodeListIsMailed) {
  run("/~News.txt");
  ASSERT_EQ(calls.size(), 200u);
  // Unlike /M, the command /~ passes the file name on in the case it was typed.
  EXPECT_EQ(calls.front(), "mail 1 News.txt 2/0 command_line=3");
  int own = 0;
  for (const std::string& call : calls) {
    // Counts exact matches, so that a second mail to the own node would show as 2.
    own += call == "mail 1234 News.txt 2/0 command_line=3" ? 1 : 0;
  }
  EXPECT_EQ(own, 1) << "this system's own node is mailed too";
  const std::string log = fixture::read_text(bbs_->root() / "ORB.LOG");
  // Searched as one block, which also fixes the order: the command, the two counts, then the first
  // node.
  EXPECT_NE(log.find("\xFE Command : /~News.txt\r\n"
                     "\xFE num=0\r\n"
                     "num_sys_list=200\r\n"
                     "\xFE Sending to 1!\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\xFE Sending to 1234!\r\n"), std::string::npos);
}

TEST_F(MailAllTest, MissingMailFileMailsNobody) {
  run("/~absent.txt");
  EXPECT_TRUE(calls.empty());
  // Index 1 because another line is printed ahead of the message.
  EXPECT_TRUE(kit::printed_lines()[1].starts_with("!! Error!  File absent.txt Does Not Exist! ("))
      << kit::printed_lines()[1];
  // The command was recognised, so command_line is 3 although nobody was mailed.
  EXPECT_EQ(orb.command_line, 3);
}

TEST(HelpScreen, TextsColoursAndLineEnds) {
  struct Row {
    const char* text;
    const char* ending;
  };
  // The table mixes "\n\r" and "\r\n", and each ending is kept apart from its text so that the
  // comparison fixes every byte. An ending of "\n\r\r\n" adds an empty line.
  const Row rows[] = {
      {"    ORB can also be run from the command line to perform some", "\n\r"},
      {"    functions.  Commands can be stacked to do multiple commands in 1", "\n\r"},
      {"    pass.  The commands are:", "\n\r\r\n"},
      {"    /L<node>                -       Request a file list from NODE", "\n\r"},
      {"    /K<node>                -       Request a public key from NODE", "\n\r"},
      {"    /R<filename>@<node>     -       Request FILENAME from NODE", "\n\r"},
      {"    /S<filepath>@<node>     -       Send FILEPATH to NODE", "\n\r"},
      {"    /A<fdl>                 -       Request add to FDL", "\n\r"},
      {"    /D<fdl>                 -       Request drop from FDL", "\n\r"},
      {"    /P<filepath>#<fdl>      -       Post FILEPATH on FDL", "\n\r"},
      {"    /F<fdl>                 -       Process FDL.  Leave <fdl> blank", "\n\r"},
      {"                                    to process all fdl's.", "\n\r"},
      {"    /M<filepath>@<node>     -       Send FILEPATH as E-mail to NODE", "\r\n"},
      {"    /Q                      -       Suppress Program Sounds", "\r\n"},
      {"\r\n    Notice - do not use the <> in the command.  Commands are", "\n\r"},
      {"    case-insensitive.", "\n\r\r\n"},
  };
  std::string table;
  for (const Row& row : rows) {
    table += std::string(row.text) + row.ending;
  }
  const std::vector<HelpText> texts = help_screen_texts();
  // Stops the test here, as the checks below index the vector up to 4.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0].colour, 11);
  EXPECT_EQ(texts[0].text, "    ORB Version 1.28-2\r\n");
  EXPECT_EQ(texts[1].colour, 10);
  EXPECT_EQ(texts[2].colour, 14);
  EXPECT_TRUE(texts[2].text.ends_with("\r\n\r\n"))
      << "the second credit line ends in an empty line";
  EXPECT_EQ(texts[3].colour, 15);
  EXPECT_EQ(texts[3].text, table);
  EXPECT_EQ(texts[4].colour, 7);
  EXPECT_EQ(texts[4].text,
            "    Exit status: 0 every command did its work, 3 one failed, 1 ORB stopped.\r\n");
}

TEST(HelpScreen, PrintedOnTheConsoleInItsColours) {
  kit::use_test_backend();
  help_screen();
  const std::vector<std::string>& lines = kit::printed_lines();
  // Guards the fixed indexes below and the step back from the end.
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[0], "    ORB Version 1.28-2");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "    ORB can also be run from the command line to perform some");
  EXPECT_EQ(lines[lines.size() - 2], "");
  EXPECT_EQ(lines.back(),
            "    Exit status: 0 every command did its work, 3 one failed, 1 ORB stopped.");
  const kit::ScreenShot shot = kit::screen();
  EXPECT_EQ(shot.trimmed(0), "    ORB Version 1.28-2");
  // Column 4 is the first visible character, because the texts are indented by four blanks.
  EXPECT_EQ(shot.attr(0, 4), 11);
  EXPECT_EQ(shot.attr(1, 4), 10);
  EXPECT_EQ(shot.attr(4, 4), 15);
  // Three lines of introduction from row 4 and the empty row 7 put the first command on row 8.
  EXPECT_EQ(shot.trimmed(8), "    /L<node>                -       Request a file list from NODE");
}

} // namespace

} // namespace frame
