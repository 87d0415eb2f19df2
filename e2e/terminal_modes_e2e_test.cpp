// orb in a real terminal, as different terminals meet it: the three charsets (and the locale
// that chooses one), Ctrl-Enter with and without extended keys, a box that shows during long
// work, a console message that stays, the titles of the FDL listings and a terminal that
// cannot address the cursor.
#include "e2e/terminal_test.h"
#include "fixture/other_process.h"

#include <chrono>
#include <optional>
#include <thread>

namespace {

using e2e::OrbInTerminal;
using e2e::OrbStart;
using namespace std::chrono_literals;

using TerminalModesTest = e2e::TerminalTest<>;

bool only_ascii(const std::string& bytes) {
  for (const char byte : bytes) {
    if (static_cast<unsigned char>(byte) >= 0x80) {
      return false;
    }
  }
  return true;
}

TEST_F(TerminalModesTest, EachCharsetDrawsTheMainScreenAndTheLocaleChoosesOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    const char* sent;     // bytes that draw the banner's double box
    const char* not_sent; // bytes of another charset
    bool ascii_only;
  };
  const Case cases[] = {
      {"utf8", {{"ORB_CHARSET", "utf8"}}, "\u2554\u2550", "\xC9\xCD", false},
      {"cp437", {{"ORB_CHARSET", "cp437"}}, "\xC9\xCD", "\u2554", false},
      {"ascii", {{"ORB_CHARSET", "ascii"}}, "", "\u2554", true},
      {"LANG=C", {{"LANG", "C"}}, "", "\u2554", true},
      {"LANG=C.UTF-8", {}, "\u2554\u2550", "\xC9\xCD", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::FixtureBbs bbs;
    const OrbInTerminal orb(bbs, {.environment = c.environment, .record_output = true});
    ASSERT_TRUE(e2e::starts_showing(orb, "Quit Program"));
    ASSERT_TRUE(e2e::shows(orb.terminal(), "KESTREL Utility Software 1997"));
    std::this_thread::sleep_for(300ms); // the recording follows the pane
    const std::string output = orb.output();
    EXPECT_NE(output.find(c.sent), std::string::npos);
    EXPECT_EQ(output.find(c.not_sent), std::string::npos);
    EXPECT_EQ(only_ascii(output), c.ascii_only);
    if (c.ascii_only) {
      // The boxes are the terminal's line drawing, whose cells tmux's capture shows by their
      // VT100 letters: the banner's inner box is l, thirteen q and k.
      EXPECT_TRUE(e2e::showing(orb.terminal(), "lqqqqqqqqqqqqqk"));
    }
    e2e::quit_from_the_menus(orb);
  }
}

// From the main screen into the Maintenance menu, whose bar opens on its first item, then
// the item's hot letter.
void open_maintenance_item(const OrbInTerminal& orb, const std::string& letter) {
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Quit Program"));
  orb.terminal().key("m");
  ASSERT_TRUE(e2e::bar_comes_on(orb, "   View Subs List   "));
  orb.terminal().key(letter);
}

// The handler editor, its second field changed to 150, then the key that saves.
void edit_max_log(const OrbInTerminal& orb, const std::string& save_key) {
  ASSERT_NO_FATAL_FAILURE(open_maintenance_item(orb, "c"));
  ASSERT_TRUE(e2e::exchange(
      orb.terminal(),
      {{.wait = " Main BBS Directory.  MANDATORY! ", .keys = {"Enter"}},
       {.wait = " Maximum Size (in lines) of KESTREL.LOG ", .text = "150", .keys = {save_key}}}));
}

TEST_F(TerminalModesTest, CtrlEnterSavesTheEditorWhenTheTerminalReportsIt) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.record_output = true, .extended_keys = true});
  ASSERT_TRUE(orb.started());
  ASSERT_NO_FATAL_FAILURE(edit_max_log(orb, "C-Enter"));
  ASSERT_TRUE(e2e::bar_comes_on(orb, "  Edit  ZENDAR.CFG  "));
  EXPECT_TRUE(e2e::comes_to_hold(bbs, "ZENDAR.CFG", "MAX_LOG 150"));
  e2e::quit_from_the_menus(orb);
  const std::string output = orb.output();
  const std::size_t asked = output.find("\x1B[>4;1m");
  EXPECT_NE(asked, std::string::npos) << "modified keys are asked for";
  EXPECT_NE(output.find("\x1B[>4m", asked), std::string::npos) << "and turned off at the end";
}

// A terminal outside the xterm family is never asked for modified keys; Ctrl-J saves there
// as everywhere.
TEST_F(TerminalModesTest, ATerminalThatIsNotAskedStillSavesWithCtrlJ) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.environment = {{"TERM", "linux"}}, .record_output = true});
  ASSERT_TRUE(orb.started());
  ASSERT_NO_FATAL_FAILURE(edit_max_log(orb, "C-j"));
  ASSERT_TRUE(e2e::bar_comes_on(orb, "  Edit  ZENDAR.CFG  "));
  EXPECT_TRUE(e2e::comes_to_hold(bbs, "ZENDAR.CFG", "MAX_LOG 150"));
  e2e::quit_from_the_menus(orb);
  EXPECT_EQ(orb.output().find("\x1B[>4"), std::string::npos);
}

TEST_F(TerminalModesTest, TheBuildBoxShowsItsTextWhileTheBuildWaits) {
  fixture::FixtureBbs bbs;
  // A directory database held locked by another program: the build waits for it about a
  // second before it gives up.
  const auto database = bbs.data_file(bbs.plan().directories.at(0).dir_file + ".DIR");
  std::optional<fixture::HeldLock> held(std::in_place, database);
  ASSERT_TRUE(held->held()) << database;

  const OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_NO_FATAL_FAILURE(open_maintenance_item(orb, "b"));
  ASSERT_TRUE(e2e::shows(tmux, "Build New File List?"));
  tmux.key("y");
  ASSERT_TRUE(e2e::shows(tmux, "Building File List", true, 900ms));
  EXPECT_EQ(tmux.text().find("[ Error ]"), std::string::npos)
      << "shown while the build runs, before its end" << e2e::describe_pane(tmux);
  ASSERT_TRUE(e2e::shows(tmux, "[ Error ]"));
  held.reset();
  tmux.key("x");
  ASSERT_TRUE(e2e::bar_comes_on(orb, "  Build  File List  "));
  e2e::quit_from_the_menus(orb);
}

TEST_F(TerminalModesTest, AConsoleMessageStaysUntilAKey) {
  fixture::FixtureBbs bbs;
  std::filesystem::remove(bbs.net_file("BBSDATA.NET"));
  const OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_NO_FATAL_FAILURE(open_maintenance_item(orb, "l"));
  ASSERT_TRUE(e2e::shows(tmux, "Error 1301!"));
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(e2e::showing(tmux, "Error 1301!"));
  tmux.key("x");
  ASSERT_TRUE(e2e::shows(tmux, "Error 1301!", false));
  EXPECT_TRUE(e2e::bar_comes_on(orb, " List Kestrel Nodes "));
  e2e::quit_from_the_menus(orb);
}

TEST_F(TerminalModesTest, TheFdlListingsAreTitledByWhatTheyList) {
  struct Case {
    std::vector<std::string> path;
    const char* prompt;
    const char* title;
  };
  const Case cases[] = {
      {{"f", "d"}, " A Blank Entry Quits - F1 Shows Subscribed FDLs ", " Subscribed FDLs "},
      {{"f", "m", "u"}, " A Blank Entry Chooses ALL - F1 shows Hosted FDL's ", " Hosted FDLs "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    fixture::FixtureBbs bbs;
    const OrbInTerminal orb(bbs);
    const e2e::TmuxTerminal& tmux = orb.terminal();
    ASSERT_TRUE(e2e::starts_showing(orb, "Quit Program"));
    for (const std::string& key : c.path) {
      tmux.key(key);
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(e2e::shows(tmux, c.prompt));
    tmux.key("F1");
    ASSERT_TRUE(e2e::shows(tmux, "Page 1 of 1"));
    const std::vector<std::string> rows = tmux.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind(std::string(c.title) + "            ", 0), 0U) << rows[0];
    EXPECT_EQ(tmux.text().find("File: "), std::string::npos) << "no temporary file name";
    tmux.key("Escape");
    EXPECT_TRUE(e2e::shows(tmux, c.prompt)) << "the prompt again";
  }
}

TEST_F(TerminalModesTest, ADumbTerminalGetsPlainLinesWithMenuLettersAndEchoes) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.environment = {{"TERM", "dumb"}}, .record_output = true});
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(e2e::starts_showing(orb, "Type a letter (Esc leaves this menu):"));
  const std::string pane = tmux.text();
  for (const char* item :
       {"[F]DL Menu", "[R]equest Menu", "[M]aintenence Menu", "[Q]uit Program"}) {
    EXPECT_NE(pane.find(item), std::string::npos) << item << "\n" << pane;
  }
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  tmux.key("m");
  ASSERT_TRUE(e2e::shows(tmux, "[L]ist Kestrel Nodes"));
  tmux.key("Escape");
  std::this_thread::sleep_for(300ms);
  tmux.key("q");
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(orb));
  const std::string output = orb.output();
  EXPECT_EQ(output.find('\x1B'), std::string::npos) << "no escape sequence reaches the terminal";
  const std::size_t echoed = output.find("Type a letter (Esc leaves this menu):\r\nm\r\n");
  EXPECT_NE(echoed, std::string::npos) << "the letter typed is echoed:\n" << output;
}

} // namespace
