// orb in a real terminal, as different terminals meet it: the three charsets (and the locale
// that chooses one), Ctrl-Enter with and without extended keys, a box that shows during long
// work, a console message that stays, the titles of the FDL listings and a terminal that
// cannot address the cursor.
#include "orb_in_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using e2e::OrbInTerminal;
using e2e::OrbStart;
using namespace std::chrono_literals;

class TerminalModesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!e2e::tmux_available()) {
      GTEST_SKIP() << "tmux is not installed";
    }
    ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  }

  // Esc closes the open menus, and on the main menu ends orb.
  static void quit(const OrbInTerminal& orb) {
    std::optional<int> status;
    for (int tries = 0; tries < 4 && !status; ++tries) {
      orb.terminal().key("Escape");
      status = orb.wait_for_exit(500ms);
    }
    ASSERT_TRUE(status.has_value()) << e2e::describe_pane(orb.terminal());
    EXPECT_EQ(*status, 0);
  }
};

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
    OrbStart start;
    start.environment = c.environment;
    start.record_output = true;
    const OrbInTerminal orb(bbs, start);
    ASSERT_TRUE(orb.started());
    ASSERT_TRUE(orb.terminal().wait_for("Quit Program")) << e2e::describe_pane(orb.terminal());
    ASSERT_TRUE(orb.terminal().wait_for("KESTREL Utility Software 1997"));
    std::this_thread::sleep_for(300ms); // the recording follows the pane
    const std::string output = orb.output();
    EXPECT_NE(output.find(c.sent), std::string::npos);
    EXPECT_EQ(output.find(c.not_sent), std::string::npos);
    EXPECT_EQ(only_ascii(output), c.ascii_only);
    if (c.ascii_only) {
      // The boxes are the terminal's line drawing, whose cells tmux's capture shows by their
      // VT100 letters: the banner's inner box is l, thirteen q and k.
      EXPECT_NE(orb.terminal().text().find("lqqqqqqqqqqqqqk"), std::string::npos)
          << e2e::describe_pane(orb.terminal());
    }
    quit(orb);
  }
}

// The handler editor, its second field changed to 150, then the key that saves.
void edit_max_log(const OrbInTerminal& orb, const std::string& save_key) {
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
  tmux.key("m");
  ASSERT_TRUE(orb.wait_for_bar_on("   View Subs List   ")) << e2e::describe_pane(tmux);
  tmux.key("c");
  ASSERT_TRUE(tmux.wait_for(" Main BBS Directory.  MANDATORY! ")) << e2e::describe_pane(tmux);
  tmux.key("Enter");
  ASSERT_TRUE(tmux.wait_for(" Maximum Size (in lines) of KESTREL.LOG "))
      << e2e::describe_pane(tmux);
  tmux.type("150");
  tmux.key(save_key);
}

bool max_log_is_150(const fixture::FixtureBbs& bbs) {
  return fixture::read_text(bbs.net_file("ZENDAR.CFG")).find("MAX_LOG 150") != std::string::npos;
}

TEST_F(TerminalModesTest, CtrlEnterSavesTheEditorWhenTheTerminalReportsIt) {
  fixture::FixtureBbs bbs;
  OrbStart start;
  start.extended_keys = true;
  start.record_output = true;
  const OrbInTerminal orb(bbs, start);
  ASSERT_TRUE(orb.started());
  edit_max_log(orb, "C-Enter");
  ASSERT_TRUE(orb.wait_for_bar_on("  Edit  ZENDAR.CFG  ")) << e2e::describe_pane(orb.terminal());
  EXPECT_TRUE(max_log_is_150(bbs));
  quit(orb);
  const std::string output = orb.output();
  const std::size_t asked = output.find("\x1B[>4;1m");
  EXPECT_NE(asked, std::string::npos) << "modified keys are asked for";
  EXPECT_NE(output.find("\x1B[>4m", asked), std::string::npos) << "and turned off at the end";
}

// A terminal outside the xterm family is never asked for modified keys; Ctrl-J saves there
// as everywhere.
TEST_F(TerminalModesTest, ATerminalThatIsNotAskedStillSavesWithCtrlJ) {
  fixture::FixtureBbs bbs;
  OrbStart start;
  start.environment = {{"TERM", "linux"}};
  start.record_output = true;
  const OrbInTerminal orb(bbs, start);
  ASSERT_TRUE(orb.started());
  edit_max_log(orb, "C-j");
  ASSERT_TRUE(orb.wait_for_bar_on("  Edit  ZENDAR.CFG  ")) << e2e::describe_pane(orb.terminal());
  EXPECT_TRUE(max_log_is_150(bbs));
  quit(orb);
  EXPECT_EQ(orb.output().find("\x1B[>4"), std::string::npos);
}

TEST_F(TerminalModesTest, TheBuildBoxShowsItsTextWhileTheBuildWaits) {
  fixture::FixtureBbs bbs;
  // A directory database held locked by another program: the build waits for it about a
  // second before it gives up.
  const auto database = bbs.data_file(bbs.plan().directories.at(0).dir_file + ".DIR");
  const int held = open(database.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0) << database;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  const OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
  tmux.key("m");
  ASSERT_TRUE(orb.wait_for_bar_on("   View Subs List   ")) << e2e::describe_pane(tmux);
  tmux.key("b");
  ASSERT_TRUE(tmux.wait_for("Build New File List?")) << e2e::describe_pane(tmux);
  tmux.key("y");
  ASSERT_TRUE(tmux.wait_for("Building File List", true, 900ms)) << e2e::describe_pane(tmux);
  EXPECT_EQ(tmux.text().find("[ Error ]"), std::string::npos)
      << "shown while the build runs, before its end" << e2e::describe_pane(tmux);
  ASSERT_TRUE(tmux.wait_for("[ Error ]")) << e2e::describe_pane(tmux);
  close(held);
  tmux.key("x");
  ASSERT_TRUE(orb.wait_for_bar_on("  Build  File List  ")) << e2e::describe_pane(tmux);
  quit(orb);
}

TEST_F(TerminalModesTest, AConsoleMessageStaysUntilAKey) {
  fixture::FixtureBbs bbs;
  std::filesystem::remove(bbs.net_file("BBSDATA.NET"));
  const OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
  tmux.key("m");
  ASSERT_TRUE(orb.wait_for_bar_on("   View Subs List   ")) << e2e::describe_pane(tmux);
  tmux.key("l");
  ASSERT_TRUE(tmux.wait_for("Error 1301!")) << e2e::describe_pane(tmux);
  std::this_thread::sleep_for(1s);
  EXPECT_NE(tmux.text().find("Error 1301!"), std::string::npos) << e2e::describe_pane(tmux);
  tmux.key("x");
  ASSERT_TRUE(tmux.wait_for("Error 1301!", false)) << e2e::describe_pane(tmux);
  EXPECT_TRUE(orb.wait_for_bar_on(" List Kestrel Nodes ")) << e2e::describe_pane(tmux);
  quit(orb);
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
    ASSERT_TRUE(orb.started());
    const e2e::TmuxTerminal& tmux = orb.terminal();
    ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
    for (const std::string& key : c.path) {
      tmux.key(key);
      std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(tmux.wait_for(c.prompt)) << e2e::describe_pane(tmux);
    tmux.key("F1");
    ASSERT_TRUE(tmux.wait_for("Page 1 of 1")) << e2e::describe_pane(tmux);
    const std::vector<std::string> rows = tmux.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].rfind(std::string(c.title) + "            ", 0), 0U) << rows[0];
    EXPECT_EQ(tmux.text().find("File: "), std::string::npos) << "no temporary file name";
    tmux.key("Escape");
    EXPECT_TRUE(tmux.wait_for(c.prompt)) << "the prompt again" << e2e::describe_pane(tmux);
  }
}

TEST_F(TerminalModesTest, ADumbTerminalGetsPlainLinesWithMenuLettersAndEchoes) {
  fixture::FixtureBbs bbs;
  OrbStart start;
  start.environment = {{"TERM", "dumb"}};
  start.record_output = true;
  const OrbInTerminal orb(bbs, start);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(tmux.wait_for("Type a letter (Esc leaves this menu):")) << e2e::describe_pane(tmux);
  const std::string pane = tmux.text();
  for (const char* item :
       {"[F]DL Menu", "[R]equest Menu", "[M]aintenence Menu", "[Q]uit Program"}) {
    EXPECT_NE(pane.find(item), std::string::npos) << item << "\n" << pane;
  }
  EXPECT_EQ(tmux.format("#{alternate_on}"), "0");
  tmux.key("m");
  ASSERT_TRUE(tmux.wait_for("[L]ist Kestrel Nodes")) << e2e::describe_pane(tmux);
  tmux.key("Escape");
  std::this_thread::sleep_for(300ms);
  tmux.key("q");
  const auto status = orb.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << e2e::describe_pane(tmux);
  EXPECT_EQ(*status, 0);
  const std::string output = orb.output();
  EXPECT_EQ(output.find('\x1B'), std::string::npos) << "no escape sequence reaches the terminal";
  const std::size_t echoed = output.find("Type a letter (Esc leaves this menu):\r\nm\r\n");
  EXPECT_NE(echoed, std::string::npos) << "the letter typed is echoed:\n" << output;
}

} // namespace
