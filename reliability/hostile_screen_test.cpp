// Hostile bytes in the texts other systems send: news texts, received file lists and node
// names and FDL names holding escape sequences (title changes, OSC 52 clipboard writes, cursor
// moves, colours, window renames), BEL, NUL and bytes above 0x7F. The built orb runs on a fixture
// BBS in a real terminal (a detached tmux of 80 x 25); the viewer, the node listing, the node
// lookup, the chooser of received lists and the list of FDLs show them. The pane must show their
// code-page-437 glyphs in place, the pane's title and window name stay as they were, no paste
// buffer appears (OSC 52 is accepted by this tmux, so a leaked one would make one), and every
// screen keeps its layout.
#include "child_process.h"

#include "cp437_glyphs.h"
#include "fixture_bbs.h"
#include "fixture_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace reliability {
namespace {

using namespace std::chrono_literals;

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

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::string run_command(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, got);
    }
    pclose(pipe);
  }
  return output;
}

// A tmux server of its own, killed when the test ends.
class Tmux {
public:
  explicit Tmux(const std::string& command)
      : tmux_("tmux -L orb-hostile-" + std::to_string(getpid()) + " ") {
    run_command(tmux_ + "-f /dev/null new-session -d -x 80 -y 25 -s orb " + shell_quote(command) +
                " 2>&1");
    // Escape sequences could set the clipboard and rename the window; the window's name
    // does not follow the running command, so only a sequence could change it.
    run_command(tmux_ + "set -g set-clipboard on \\; set -g allow-rename on \\; " +
                "set -w -t orb automatic-rename off 2>&1");
  }
  ~Tmux() { run_command(tmux_ + "kill-server 2>/dev/null"); }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  std::vector<std::string> rows() const {
    std::vector<std::string> lines;
    std::istringstream pane(run_command(tmux_ + "capture-pane -p -t orb 2>/dev/null"));
    for (std::string line; std::getline(pane, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  std::string pane() const {
    std::string text;
    for (const std::string& row : rows()) {
      text += row + "\n";
    }
    return text;
  }
  std::string format(const char* variable) const {
    return run_command(tmux_ + "display -p -t orb " + shell_quote(variable) + " 2>/dev/null");
  }
  std::string buffers() const { return run_command(tmux_ + "list-buffers 2>/dev/null"); }
  void keys(const std::string& keys) const {
    run_command(tmux_ + "send-keys -t orb " + keys + " 2>/dev/null");
  }
  bool wait_for(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (pane().find(text) != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

private:
  std::string tmux_;
};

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
    if (std::system("tmux -V >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed";
    }
  }

  // Checks what every hostile screen must keep: the title, the window name, no paste buffer.
  void expect_terminal_untouched(const Tmux& tmux, const std::string& title,
                                 const std::string& name, const char* where) {
    EXPECT_EQ(tmux.format("#{pane_title}"), title) << where;
    EXPECT_EQ(tmux.format("#{window_name}"), name) << where;
    EXPECT_EQ(tmux.buffers(), "") << where << ": a clipboard write reached the terminal";
    EXPECT_EQ(tmux.rows().size(), 25U) << where << "\n" << tmux.pane();
  }
};

TEST_F(HostileScreen, EveryScreenShowsGlyphsAndLeavesTheTerminalAlone) {
  fixture::FixtureBbs bbs(hostile_bbs());
  const fs::path exit_file = bbs.root() / "exit-code";
  const std::string command = "cd " + shell_quote(bbs.main_dir().string()) +
                              " && ORB_DRIVE_C=" + shell_quote(bbs.root().string()) + " " +
                              shell_quote(orb_program()) + " /Q; echo $? > " +
                              shell_quote(exit_file.string()) + "; sleep 30";
  const Tmux tmux(command);
  ASSERT_TRUE(tmux.wait_for("Quit Program")) << tmux.pane();
  const std::string title = tmux.format("#{pane_title}");
  const std::string name = tmux.format("#{window_name}");

  // The news text in the viewer: each hostile line whole in its own row, in order.
  tmux.keys("m n");
  ASSERT_TRUE(tmux.wait_for("File: ")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("[ENTER] To Continue")) << tmux.pane();
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "File: "), 0) << tmux.pane();
    EXPECT_EQ(row_of(rows, "[ENTER] To Continue"), 23) << tmux.pane();
    int row = 2;
    for (const std::string& line : {kTitleLine, kClipboardLine, kCursorLine, kControlLine}) {
      EXPECT_EQ(row_of(rows, kit::cp437_to_utf8(line)), row++)
          << "the glyphs of \"" << kit::cp437_to_utf8(line) << "\"\n"
          << tmux.pane();
    }
  }
  expect_terminal_untouched(tmux, title, name, "news viewer");

  // The node listing.
  tmux.keys("Escape");
  tmux.keys("l");
  ASSERT_TRUE(tmux.wait_for("Network Listing for KESTREL")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("Press a key to return")) << tmux.pane();
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "Network Listing for KESTREL"), 0) << tmux.pane();
    EXPECT_EQ(row_of(rows, "@5      555-555-0005   " + console_glyphs(kNodeName)), 3)
        << tmux.pane();
    EXPECT_EQ(row_of(rows, "@6      555-555-0006   " + console_glyphs(kLayoutName)), 4)
        << tmux.pane();
    EXPECT_EQ(row_of(rows, "@1      555-555-0001   Kestrel Central"), 5) << tmux.pane();
  }
  expect_terminal_untouched(tmux, title, name, "node listing");
  tmux.keys("x");
  tmux.keys("Escape");

  // A received list in the viewer, chosen in the file picker.
  tmux.keys("r v");
  ASSERT_TRUE(tmux.wait_for("L5.FTS")) << tmux.pane();
  tmux.keys("Right Enter"); // the bar starts on "..\", the list is next to it
  ASSERT_TRUE(tmux.wait_for("Press 'F1' At Any Time")) << tmux.pane();
  tmux.keys("x");
  ASSERT_TRUE(tmux.wait_for("[ENTER] To Continue")) << tmux.pane();
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "[ENTER] To Continue"), 23) << tmux.pane();
    int row = 4;
    for (const std::string& line : {kTitleLine, kClipboardLine, kCursorLine, kControlLine}) {
      EXPECT_EQ(row_of(rows, kit::cp437_to_utf8("EVIL    .ZIP   1000 " + line)), row++)
          << tmux.pane();
    }
  }
  expect_terminal_untouched(tmux, title, name, "received list");
  tmux.keys("Escape");

  // The node lookup offers the hostile node first.
  tmux.keys("l f");
  ASSERT_TRUE(tmux.wait_for("Enter BBS Name")) << tmux.pane();
  tmux.keys("@ Enter");
  ASSERT_TRUE(tmux.wait_for("Is This The Node You Want?")) << tmux.pane();
  EXPECT_NE(tmux.pane().find("    5      " + kit::cp437_to_utf8(kNodeName)), std::string::npos)
      << tmux.pane();
  expect_terminal_untouched(tmux, title, name, "node lookup");
  tmux.keys("q");

  // The chooser of received lists names the list's node.
  tmux.keys("o");
  ASSERT_TRUE(tmux.wait_for("BBS File Listings Availible")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("to quit.")) << tmux.pane();
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, "[A] L5.FTS       " + console_glyphs(kNodeName)), 2) << tmux.pane();
  }
  expect_terminal_untouched(tmux, title, name, "list chooser");
  tmux.keys("x");
  tmux.keys("Escape Escape");

  // FDL names, in the list of subscriptions that F1 shows at the drop prompt.
  tmux.keys("f d");
  ASSERT_TRUE(tmux.wait_for("FDL Type To Drop")) << tmux.pane();
  tmux.keys("F1");
  ASSERT_TRUE(tmux.wait_for("FDL's Subscribed to by")) << tmux.pane();
  ASSERT_TRUE(tmux.wait_for("[ENTER] To Continue")) << tmux.pane();
  {
    const std::vector<std::string> rows = tmux.rows();
    EXPECT_EQ(row_of(rows, kit::cp437_to_utf8("\xFE 100 1 " + kFdlName)), 4) << tmux.pane();
    EXPECT_EQ(row_of(rows, "[ENTER] To Continue"), 23) << tmux.pane();
  }
  expect_terminal_untouched(tmux, title, name, "FDL list");
  tmux.keys("Escape");
  tmux.keys("Escape");

  tmux.keys("Escape Escape Escape q");
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(exit_file) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(fs::exists(exit_file)) << tmux.pane();
  expect_terminal_untouched(tmux, title, name, "after the run");
}

} // namespace
} // namespace reliability
