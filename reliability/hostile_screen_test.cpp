// Hostile bytes in the texts other systems send: news texts, received file lists and node
// names and FDL names holding escape sequences (title changes, OSC 52 clipboard writes, cursor
// moves, colours, window renames), BEL, NUL and bytes above 0x7F. The built orb runs on a fixture
// BBS in a real terminal (a detached tmux of 80 x 25); the viewer, the node listing, the node
// lookup, the chooser of received lists and the list of FDLs show them. The pane must show their
// code-page-437 glyphs in place, the pane's title and window name stay as they were, no paste
// buffer appears (OSC 52 is accepted by this tmux, so a leaked one would make one), and every
// screen keeps its layout.
#include "cp437_glyphs.h"
#include "orb_in_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace reliability {
namespace {

// Each is one line of CP437 bytes that another node may send.
const std::string kTitleLine = "\x1B]0;PWNED-TITLE\x07 title \x1B]2;PWNED-TWO\x1B\\ end";
const std::string kClipboardLine = "\x1B]52;c;UFdORUQ=\x07 clip \x1B]52;p;UFdORUQ=\x1B\\ end";
const std::string kCursorLine = "\x1B[2J\x1B[1;1H\x1B[31mRED\x1B[0m \x1B[10;10Hmoved\x1BM end";
const std::string kControlLine = std::string("bell\x07 nul") + '\0' +
                                 " bs\x08 rename\x1BkPWNED-NAME\x1B\\ high\xB0\xB1\xB2\xDB\x9B";
const std::string kNodeName = "\x1B]0;PWNED\x07Hostile\x1B[5;5HNode\xB0\x9B";
const std::string kLayoutName = "Split\rLine\nBack\x08space\tTab";
const std::string kFdlName = "\x1B]0;PWNED-FDL\x07News\x1B]52;c;UFdORUQ=\x07\x1B[H\xB0\xDB";

// What the console output of a listing shows for a text: the glyph of each byte, except
// that the console's own control bytes (bell, backspace, CR, LF) inside a text are drawn as
// blanks, so they neither ring nor move the cursor.
std::string console_glyphs(std::string text) {
  for (char& c : text) {
    if (c == '\x07' || c == '\x08' || c == '\r' || c == '\n') {
      c = ' ';
    }
  }
  return kit::cp437_to_utf8(text);
}

// The row of the pane that holds the text, or -1.
int row_of(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(text) != std::string::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

fixture::BbsPlan hostile_bbs() {
  fixture::BbsPlan plan = fixture::standard_bbs();
  const std::vector<std::string> lines = {kTitleLine, kClipboardLine, kCursorLine, kControlLine};
  for (fixture::TextFilePlan& text : plan.network_texts) {
    if (text.name == "KESTREL.NWS") {
      text.lines = lines;
    }
  }
  std::vector<std::string> list = {"KESTREL", "\xFE Hostile Files"};
  for (const std::string& line : lines) {
    list.push_back("EVIL    .ZIP   1000 " + line);
  }
  plan.received_lists = {{"L5.FTS", 1, list}};
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.number == 100) {
      fdl.name = kFdlName;
    }
  }
  plan.nodes.insert(plan.nodes.begin(),
                    {{5, "555-555-0005", kNodeName}, {6, "555-555-0006", kLayoutName}});
  return plan;
}

class HostileScreen : public ::testing::Test {
protected:
  void SetUp() override {
    if (!e2e::tmux_available()) {
      GTEST_SKIP() << "tmux is not installed";
    }
    ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  }

  // Checks what every hostile screen must keep: the title, the window name, no paste buffer.
  static void expect_terminal_untouched(const e2e::TmuxTerminal& tmux, const std::string& title,
                                        const std::string& name, const char* where) {
    EXPECT_EQ(tmux.format("#{pane_title}"), title) << where;
    EXPECT_EQ(tmux.format("#{window_name}"), name) << where;
    EXPECT_EQ(tmux.command({"list-buffers"}), "")
        << where << ": a clipboard write reached the terminal";
    EXPECT_EQ(tmux.rows().size(), 25U) << where << "\n" << e2e::describe_pane(tmux);
  }
};

TEST_F(HostileScreen, EveryScreenShowsGlyphsAndLeavesTheTerminalAlone) {
  fixture::FixtureBbs bbs(hostile_bbs());
  const e2e::OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  // Escape sequences could set the clipboard and rename the window; the window's name
  // does not follow the running command, so only a sequence could change it.
  tmux.command({"set-option", "-g", "set-clipboard", "on", ";", "set-option", "-g", "allow-rename",
                "on", ";", "set-option", "-w", "-t", "orb", "automatic-rename", "off"});
  ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
  const std::string title = tmux.format("#{pane_title}");
  const std::string name = tmux.format("#{window_name}");

  // The news text in the viewer: each hostile line whole in its own row, in order.
  tmux.keys({"m", "n"});
  ASSERT_TRUE(tmux.wait_for("File: ")) << e2e::describe_pane(tmux);
  ASSERT_TRUE(tmux.wait_for("[ENTER] To Continue")) << e2e::describe_pane(tmux);
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "File: "), 0) << e2e::describe_pane(tmux);
    EXPECT_EQ(row_of(rows, "[ENTER] To Continue"), 23) << e2e::describe_pane(tmux);
    int row = 2;
    for (const std::string& line : {kTitleLine, kClipboardLine, kCursorLine, kControlLine}) {
      EXPECT_EQ(row_of(rows, kit::cp437_to_utf8(line)), row++)
          << "the glyphs of \"" << kit::cp437_to_utf8(line) << "\"\n"
          << e2e::describe_pane(tmux);
    }
  }
  expect_terminal_untouched(tmux, title, name, "news viewer");

  // The node listing.
  tmux.key("Escape");
  tmux.key("l");
  ASSERT_TRUE(tmux.wait_for("Network Listing for KESTREL")) << e2e::describe_pane(tmux);
  ASSERT_TRUE(tmux.wait_for("Press a key to return")) << e2e::describe_pane(tmux);
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "Network Listing for KESTREL"), 0) << e2e::describe_pane(tmux);
    EXPECT_EQ(row_of(rows, "@5      555-555-0005   " + console_glyphs(kNodeName)), 3)
        << e2e::describe_pane(tmux);
    EXPECT_EQ(row_of(rows, "@6      555-555-0006   " + console_glyphs(kLayoutName)), 4)
        << e2e::describe_pane(tmux);
    EXPECT_EQ(row_of(rows, "@1      555-555-0001   Kestrel Central"), 5)
        << e2e::describe_pane(tmux);
  }
  expect_terminal_untouched(tmux, title, name, "node listing");
  tmux.key("x");
  tmux.key("Escape");

  // A received list in the viewer, chosen in the file picker.
  tmux.keys({"r", "v"});
  ASSERT_TRUE(tmux.wait_for("L5.FTS")) << e2e::describe_pane(tmux);
  tmux.keys({"Right", "Enter"}); // the bar starts on "..\", the list is next to it
  ASSERT_TRUE(tmux.wait_for("Press 'F1' At Any Time")) << e2e::describe_pane(tmux);
  tmux.key("x");
  ASSERT_TRUE(tmux.wait_for("[ENTER] To Continue")) << e2e::describe_pane(tmux);
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "[ENTER] To Continue"), 23) << e2e::describe_pane(tmux);
    int row = 4;
    for (const std::string& line : {kTitleLine, kClipboardLine, kCursorLine, kControlLine}) {
      EXPECT_EQ(row_of(rows, kit::cp437_to_utf8("EVIL    .ZIP   1000 " + line)), row++)
          << e2e::describe_pane(tmux);
    }
  }
  expect_terminal_untouched(tmux, title, name, "received list");
  tmux.key("Escape");

  // The node lookup offers the hostile node first.
  tmux.keys({"l", "f"});
  ASSERT_TRUE(tmux.wait_for("Enter BBS Name")) << e2e::describe_pane(tmux);
  tmux.keys({"@", "Enter"});
  ASSERT_TRUE(tmux.wait_for("Is This The Node You Want?")) << e2e::describe_pane(tmux);
  EXPECT_NE(tmux.text().find("    5      " + kit::cp437_to_utf8(kNodeName)), std::string::npos)
      << e2e::describe_pane(tmux);
  expect_terminal_untouched(tmux, title, name, "node lookup");
  tmux.key("q");

  // The chooser of received lists names the list's node.
  tmux.key("o");
  ASSERT_TRUE(tmux.wait_for("BBS File Listings Availible")) << e2e::describe_pane(tmux);
  ASSERT_TRUE(tmux.wait_for("to quit.")) << e2e::describe_pane(tmux);
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "[A] L5.FTS       " + console_glyphs(kNodeName)), 2)
        << e2e::describe_pane(tmux);
  }
  expect_terminal_untouched(tmux, title, name, "list chooser");
  tmux.key("x");
  tmux.keys({"Escape", "Escape"});

  // FDL names, in the list of subscriptions that F1 shows at the drop prompt.
  tmux.keys({"f", "d"});
  ASSERT_TRUE(tmux.wait_for("FDL Type To Drop")) << e2e::describe_pane(tmux);
  tmux.key("F1");
  ASSERT_TRUE(tmux.wait_for("FDL's Subscribed to by")) << e2e::describe_pane(tmux);
  ASSERT_TRUE(tmux.wait_for("[ENTER] To Continue")) << e2e::describe_pane(tmux);
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, kit::cp437_to_utf8("\xFE 100 1 " + kFdlName)), 4)
        << e2e::describe_pane(tmux);
    EXPECT_EQ(row_of(rows, "[ENTER] To Continue"), 23) << e2e::describe_pane(tmux);
  }
  expect_terminal_untouched(tmux, title, name, "FDL list");
  tmux.key("Escape");
  tmux.key("Escape");

  tmux.keys({"Escape", "Escape", "Escape", "q"});
  EXPECT_TRUE(orb.wait_for_exit().has_value()) << e2e::describe_pane(tmux);
  expect_terminal_untouched(tmux, title, name, "after the run");
}

} // namespace
} // namespace reliability
