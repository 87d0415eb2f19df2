// Hostile bytes in the texts other systems send: news texts, received file lists and node
// names and FDL names holding escape sequences (title changes, OSC 52 clipboard writes, cursor
// moves, colours, window renames), BEL, NUL and bytes above 0x7F. The built orb runs on a fixture
// BBS in a real terminal (a detached tmux of 80 x 25); the viewer, the node listing, the node
// lookup, the chooser of received lists and the list of FDLs show them. The pane must show their
// code-page-437 glyphs in place, the pane's title and window name stay as they were, no paste
// buffer appears (OSC 52 is accepted by this tmux, so a leaked one would make one), and every
// screen keeps its layout.
#include "e2e/terminal_test.h"
#include "reliability/cp437_oracle.h"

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

// What the screens must show is taken from an independent table of the code page, never
// from the program's own.
const GlyphTable& oracle() {
  static const GlyphTable table = independent_cp437_glyphs().value_or(GlyphTable{});
  return table;
}

std::string glyphs(std::string_view text) {
  return glyphs_of(oracle(), text);
}

// The two node names as the console output of a listing shows them, written out: each byte
// as its glyph, except the console's own control bytes (bell, backspace, CR, LF), which are
// blanks there, so that they neither ring nor move the cursor.
const std::string kNodeNameOnTheConsole = "←]0;PWNED Hostile←[5;5HNode░¢";
const std::string kLayoutNameOnTheConsole = "Split Line Back space○Tab";

// The row of the pane that holds the text, or -1.
int row_of(const std::vector<std::string>& rows, const std::string& text) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].find(text) != std::string::npos) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// A text a screen must show: first in this row of the pane, or in any row.
constexpr int kAnyRow = -2;
struct Shown {
  std::string text;
  int row;
};

::testing::AssertionResult shown_in_its_row(const std::vector<std::string>& rows,
                                            const Shown& shown) {
  const int row = row_of(rows, shown.text);
  if (row == shown.row || (shown.row == kAnyRow && row >= 0)) {
    return ::testing::AssertionSuccess();
  }
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "\"" << shown.text << "\" is in row " << row << ", not in row " << shown.row
          << "\nthe pane:\n";
  for (const std::string& line : rows) {
    failure << line << "\n";
  }
  return failure;
}

// One screen of the run: the keys that open it, the exchanges until it stands, what it must
// show, and the keys that leave it.
struct HostileScreenCase {
  const char* where;
  std::vector<std::string> open;
  std::vector<e2e::Exchange> exchanges;
  std::vector<Shown> shown;
  std::vector<std::string> leave;
};

std::vector<HostileScreenCase> hostile_screens() {
  const std::vector<std::string> lines = {kTitleLine, kClipboardLine, kCursorLine, kControlLine};
  // The news text in the viewer: each hostile line whole in its own row, in order.
  std::vector<Shown> news = {{"File: ", 0}, {"[ENTER] To Continue", 23}};
  // A received list in the viewer, chosen in the file picker.
  std::vector<Shown> received = {{"[ENTER] To Continue", 23}};
  for (int i = 0; i < 4; ++i) {
    news.push_back({glyphs(lines[i]), 2 + i});
    received.push_back({glyphs("EVIL    .ZIP   1000 " + lines[i]), 4 + i});
  }
  return {
      {"news viewer", {"m", "n"}, {{"File: "}, {"[ENTER] To Continue"}}, news, {"Escape"}},
      {"node listing",
       {"l"},
       {{"Network Listing for KESTREL"}, {"Press a key to return"}},
       {{"Network Listing for KESTREL", 0},
        {"@5      555-555-0005   " + kNodeNameOnTheConsole, 3},
        {"@6      555-555-0006   " + kLayoutNameOnTheConsole, 4},
        {"@1      555-555-0001   Kestrel Central", 5}},
       {"x", "Escape"}},
      {"received list",
       {"r", "v"},
       // The bar starts on "..\", the list is next to it.
       {{.wait = "L5.FTS", .keys = {"Right", "Enter"}},
        {.wait = "Press 'F1' At Any Time", .keys = {"x"}},
        {.wait = "[ENTER] To Continue"}},
       received,
       {"Escape"}},
      // The node lookup offers the hostile node first.
      {"node lookup",
       {"l", "f"},
       {{.wait = "Enter BBS Name", .keys = {"@", "Enter"}}, {.wait = "Is This The Node You Want?"}},
       {{"    5      " + glyphs(kNodeName), kAnyRow}},
       {"q"}},
      // The chooser of received lists names the list's node.
      {"list chooser",
       {"o"},
       {{"BBS File Listings Availible"}, {"to quit."}},
       {{"[A] L5.FTS       " + kNodeNameOnTheConsole, 2}},
       {"x", "Escape", "Escape"}},
      // FDL names, in the list of subscriptions that F1 shows at the drop prompt.
      {"FDL list",
       {"f", "d"},
       {{.wait = "FDL Type To Drop", .keys = {"F1"}},
        {.wait = "FDL's Subscribed to by"},
        {.wait = "[ENTER] To Continue"}},
       {{glyphs("\xFE 100 1 " + kFdlName), 4}, {"[ENTER] To Continue", 23}},
       {"Escape", "Escape"}},
  };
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

class HostileScreen : public e2e::TerminalTest<> {
protected:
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
  ASSERT_EQ(oracle()[0xB0], "░") << "iconv (libc-bin) cannot convert from CP437 here";
  fixture::FixtureBbs bbs(hostile_bbs());
  const e2e::OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  // Escape sequences could set the clipboard and rename the window; the window's name
  // does not follow the running command, so only a sequence could change it.
  tmux.command({"set-option", "-g", "set-clipboard", "on", ";", "set-option", "-g", "allow-rename",
                "on", ";", "set-option", "-w", "-t", "orb", "automatic-rename", "off"});
  ASSERT_TRUE(e2e::shows(tmux, "Quit Program"));
  const std::string title = tmux.format("#{pane_title}");
  const std::string name = tmux.format("#{window_name}");

  for (const HostileScreenCase& screen : hostile_screens()) {
    SCOPED_TRACE(screen.where);
    tmux.keys(screen.open);
    ASSERT_TRUE(e2e::exchange(tmux, screen.exchanges));
    const std::vector<std::string> rows = tmux.rows();
    for (const Shown& shown : screen.shown) {
      EXPECT_TRUE(shown_in_its_row(rows, shown));
    }
    expect_terminal_untouched(tmux, title, name, screen.where);
    tmux.keys(screen.leave);
  }

  tmux.keys({"Escape", "Escape", "Escape", "q"});
  EXPECT_TRUE(orb.wait_for_exit().has_value()) << e2e::describe_pane(tmux);
  expect_terminal_untouched(tmux, title, name, "after the run");
}

} // namespace
} // namespace reliability
