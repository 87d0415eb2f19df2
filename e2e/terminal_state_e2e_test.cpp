// orb in a real terminal: the main screen, the ways out of it (Quit, Esc, signals) and what
// they leave behind, the opening screen, and a terminal too small for the screen.
#include "e2e/terminal_test.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

namespace {

using e2e::OrbInTerminal;
using e2e::OrbStart;

class TerminalStateTest : public e2e::TerminalTest<> {
protected:
  // After the keys, orb has ended with the status and left the terminal as it found it: the
  // same line settings (echo and line editing back on), no alternate screen, the cursor shown.
  static void expect_terminal_restored(const OrbInTerminal& orb, int status,
                                       const std::vector<std::string>& keys = {}) {
    orb.terminal().keys(keys);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(orb, status));
    EXPECT_EQ(orb.settings_after(), orb.settings_before());
    const std::string readable = orb.readable_settings_after();
    EXPECT_NE(readable.find(" echo "), std::string::npos) << readable;
    EXPECT_NE(readable.find(" icanon "), std::string::npos) << readable;
    EXPECT_EQ(orb.terminal().format("#{alternate_on}"), "0");
    EXPECT_EQ(orb.terminal().format("#{cursor_flag}"), "1");
  }
};

TEST_F(TerminalStateTest, QuitAndEscEndWithTheClosingMessageAndRestoreTheTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"Quit Program by its letter", {"q"}},
      {"Quit Program by the bar", {"End", "Enter"}},
      {"Esc on the top menu", {"Escape"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::FixtureBbs bbs;
    const OrbInTerminal orb(bbs);
    ASSERT_TRUE(e2e::starts_showing(orb, "Quit Program"));
    EXPECT_EQ(orb.terminal().format("#{alternate_on}"), "1");
    orb.terminal().keys(c.keys);
    ASSERT_TRUE(e2e::shows(orb.terminal(), "Thanks for using ORB!"));
    expect_terminal_restored(orb, 0);
    const std::string log = fixture::read_text(bbs.root() / "ORB.LOG");
    EXPECT_NE(log.find("\xAF ORB ended @ "), std::string::npos) << log;
  }
}

TEST_F(TerminalStateTest, SignalsRestoreTheTerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> keys; // what opens more than the first screen
    const char* shown;             // then on the screen
  };
  const Case cases[] = {
      {"in the menus, with the About box open", {"/Q"}, {"a"}, "Press a key to continue!"},
      // FOO.ZIP is in ALLOW.DAT, so the request asks first, with the terminal in raw mode.
      {"at a command-line question", {"/Q", "/Rfoo.zip@12"}, {}, "Request Anyway?"},
  };
  for (const Case& c : cases) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
      SCOPED_TRACE(std::string(c.name) + ", " + strsignal(signal_number));
      fixture::FixtureBbs bbs;
      const OrbInTerminal orb(bbs, {.arguments = c.arguments});
      ASSERT_TRUE(orb.started());
      if (!c.keys.empty()) {
        ASSERT_TRUE(e2e::shows(orb.terminal(), "Quit Program"));
        orb.terminal().keys(c.keys);
      }
      ASSERT_TRUE(e2e::shows(orb.terminal(), c.shown));
      const auto pid = orb.pid();
      ASSERT_TRUE(pid.has_value());
      ASSERT_EQ(kill(*pid, signal_number), 0);
      expect_terminal_restored(orb, 128 + signal_number);
    }
  }
}

// Every file of the tree with its bytes.
std::map<std::filesystem::path, std::string> tree_bytes(const std::filesystem::path& root) {
  std::map<std::filesystem::path, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      files[entry.path()] = fixture::read_text(entry.path());
    }
  }
  return files;
}

TEST_F(TerminalStateTest, CtrlCEndsOrbAsSigintDoesAndLeavesEveryFileWhole) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<std::string> keys; // typed before Ctrl-C
    const char* shown;             // then on the screen
    bool screen;
  };
  const Case cases[] = {
      {"in the menus", {}, {"m"}, "Build  File List", true},
      // A change typed into the handler editor and not saved.
      {"in the handler editor", {}, {"m", "c", "Enter", "1", "5", "0"}, "of KESTREL.LOG", true},
      {"in the menus of a dumb terminal", {{"TERM", "dumb"}}, {"m"}, "[B]uild  File List", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::FixtureBbs bbs;
    const OrbInTerminal orb(bbs, {.environment = c.environment});
    // "Quit Program" on the screen, "[Q]uit Program" in plain lines.
    ASSERT_TRUE(e2e::starts_showing(orb, "uit Program"));
    for (const std::string& key : c.keys) {
      orb.terminal().key(key);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    ASSERT_TRUE(e2e::shows(orb.terminal(), c.shown));
    EXPECT_EQ(orb.terminal().format("#{alternate_on}"), c.screen ? "1" : "0");
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last key has been taken
    const auto before = tree_bytes(bbs.root());
    ASSERT_NO_FATAL_FAILURE(expect_terminal_restored(orb, 128 + SIGINT, {"C-c"}));
    EXPECT_TRUE(tree_bytes(bbs.root()) == before) << "no file changed, none left behind";
  }
}

TEST_F(TerminalStateTest, CtrlCIsIgnoredWhenOrbStartsWithSigintIgnored) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.interrupt_ignored = true});
  ASSERT_TRUE(e2e::starts_showing(orb, "Quit Program"));
  // Neither the key nor the signal sent to orb alone stops it or takes its screen away.
  orb.terminal().key("C-c");
  const auto pid = orb.pid();
  ASSERT_TRUE(pid.has_value());
  ASSERT_EQ(kill(*pid, SIGINT), 0);
  EXPECT_FALSE(orb.wait_for_exit(std::chrono::seconds(1)).has_value());
  EXPECT_EQ(orb.terminal().format("#{alternate_on}"), "1") << "the screen stays";
  orb.terminal().key("a");
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Press a key to continue!"));
  orb.terminal().key("x");
  ASSERT_TRUE(e2e::bar_comes_on(orb, "     About  ORB     "));
  expect_terminal_restored(orb, 0, {"q"});
}

TEST_F(TerminalStateTest, CommandLineInATerminalAsksInPlainLinesAndRestoresTheTerminal) {
  fixture::FixtureBbs bbs;
  // FOO.ZIP is in ALLOW.DAT, so the request asks first, from the command line too.
  const OrbInTerminal orb(bbs, {.arguments = {"/Q", "/Rfoo.zip@12"}});
  ASSERT_TRUE(e2e::starts_showing(orb, "Request Anyway?"));
  EXPECT_TRUE(e2e::showing(orb.terminal(), "File Already Exists On This System!"));
  EXPECT_EQ(orb.terminal().format("#{alternate_on}"), "0") << "commands never take the screen";
  orb.terminal().key("y");
  ASSERT_TRUE(e2e::shows(orb.terminal(), "File Request Sent To @12!"));
  expect_terminal_restored(orb, 0);
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets.has_value());
  ASSERT_EQ(packets->size(), 1u);
  EXPECT_EQ(packets->front().header.to_node, 12);
  EXPECT_EQ(packets->front().request()->file_name, "FOO.ZIP");
}

TEST_F(TerminalStateTest, AnUnknownTerminalTypeGoesOnInPlainLines) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.environment = {{"TERM", "no-such-terminal"}}});
  ASSERT_TRUE(e2e::starts_showing(orb, "[Q]uit Program"));
  EXPECT_EQ(orb.terminal().format("#{alternate_on}"), "0") << "no screen without a terminfo entry";
  orb.terminal().keys({"q", "Enter"});
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Thanks for using ORB!"));
  expect_terminal_restored(orb, 0);
}

TEST_F(TerminalStateTest, OpeningScreenComesFirstWithoutArguments) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.arguments = {}});
  ASSERT_TRUE(e2e::starts_showing(orb, "Written for KESTREL - Compiled on 02/18/97"));
  EXPECT_TRUE(e2e::showing(orb.terminal(), "ORB Version 1.28-2"));
  // The opening screen goes by itself after about two seconds.
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Quit Program"));
  EXPECT_TRUE(e2e::bar_comes_on(orb, "      FDL Menu     "));
  EXPECT_FALSE(orb.bar_on("    Quit Program    ")) << "the bar stands on one item";
  expect_terminal_restored(orb, 0, {"q"});
}

TEST_F(TerminalStateTest, TooSmallTerminalWaitsForTheResize) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.columns = 79, .rows = 24});
  ASSERT_TRUE(
      e2e::starts_showing(orb, "Please make the terminal at least 80 x 25 (it is 79 x 24)."));
  EXPECT_EQ(orb.terminal().text().find("Quit Program"), std::string::npos);
  // Keys typed while the screen cannot be seen do nothing.
  orb.terminal().key("a");
  orb.terminal().resize(80, 25);
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Quit Program"));
  EXPECT_EQ(orb.terminal().text().find("Press a key to continue!"), std::string::npos)
      << e2e::describe_pane(orb.terminal());
  orb.terminal().key("a");
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Press a key to continue!"));
  orb.terminal().key("x");
  ASSERT_TRUE(e2e::bar_comes_on(orb, "     About  ORB     "));
  // Too small again in the middle of the run, then large.
  orb.terminal().resize(60, 20);
  ASSERT_TRUE(e2e::shows(orb.terminal(), "(it is 60 x 20)"));
  orb.terminal().resize(120, 40);
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Quit Program"));
  EXPECT_TRUE(orb.bar_on("     About  ORB     ")) << e2e::describe_pane(orb.terminal());
  expect_terminal_restored(orb, 0, {"q"});
}

TEST_F(TerminalStateTest, LargerTerminalShowsTheScreenInItsTopLeftCorner) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, {.columns = 132, .rows = 43});
  ASSERT_TRUE(e2e::starts_showing(orb, "Quit Program"));
  const auto rows = orb.terminal().cells();
  ASSERT_GE(rows.size(), 25u);
  // Row 0 holds the BBS name centred in 80 columns, row 24 the version line.
  EXPECT_EQ(e2e::row_text(rows[0], 32, 16), "Kestrel Test BBS")
      << e2e::describe_pane(orb.terminal());
  EXPECT_NE(e2e::row_text(rows[24]).find("ORB! Version 1.28-2"), std::string::npos)
      << e2e::describe_pane(orb.terminal());
  expect_terminal_restored(orb, 0, {"Escape"});
}

TEST_F(TerminalStateTest, AKeyAskedBeforeTheMenusLeavesTheTerminalAsItWas) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.zendar_cfg = false; // start-up writes a default one and says so, waiting for a key
  fixture::FixtureBbs bbs(plan);
  const OrbInTerminal orb(bbs);
  ASSERT_TRUE(e2e::starts_showing(orb, "ZENDAR.CFG Not Found!"));
  orb.terminal().key("x");
  ASSERT_TRUE(e2e::shows(orb.terminal(), "Quit Program"));
  expect_terminal_restored(orb, 0, {"q"});
  EXPECT_TRUE(std::filesystem::exists(bbs.net_file("ZENDAR.CFG")));
}

} // namespace
