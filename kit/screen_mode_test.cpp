// Screen mode in a pseudo-terminal: the child process draws, the test reads what reached
// the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "kit/window_kit.h"
#include "platform/process_exit.h"

namespace {

using Clock = std::chrono::steady_clock;

// One child process on its pseudo-terminal. Every byte read is appended to output and stays there,
// so a search covers all that the child has sent since it started.
struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string output;

  // Reads the terminal until `wanted` has come (true) or the time is up.
  bool read_until(const std::string& wanted, int seconds = 10) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (output.find(wanted) == std::string::npos) {
      // A quiet 100 ms also counts as success in read_some, so the loop comes back to test the
      // deadline even when the child sends nothing.
      if (Clock::now() > deadline || !read_some(100)) {
        return output.find(wanted) != std::string::npos;
      }
    }
    return true;
  }

  // Reads what is there (false at the end of the terminal's output).
  bool read_some(int timeout_ms) {
    pollfd fd = {master, POLLIN, 0};
    // A time-out (0) and a failed poll, such as one interrupted by a signal (-1), both mean
    // "nothing yet", not the end.
    if (poll(&fd, 1, timeout_ms) <= 0) {
      return true;
    }
    char chunk[4096];
    const ssize_t got = read(master, chunk, sizeof chunk);
    // On Linux, reading the master fails with EIO once the child's side is closed, so an error
    // ends the output just as 0 does.
    if (got <= 0) {
      return false;
    }
    output.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  // Reads while it waits: a child whose output nobody takes would block once the terminal's buffer
  // is full and never exit.
  int wait_status() {
    while (read_some(50)) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // The child's last bytes, such as those leaving the alternate screen, may still be in the
        // terminal after it has ended.
        while (read_some(50)) {
        }
        return status;
      }
    }
    // The output ended before the child was reaped, so nothing is left to drain and a blocking
    // wait will do.
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

// Starts `body` in a child on a new pseudo-terminal of the given size.
Child start(unsigned short rows, unsigned short columns, void (*body)()) {
  Child child;
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  // Returns in both processes: 0 in the child, whose standard streams are now the new terminal,
  // and the child's pid in the parent. A failure gives -1, which the tests catch with ASSERT_GT.
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid == 0) {
    setenv("TERM", "xterm", 1);
    setenv("LANG", "C.UTF-8", 1);
    // LC_ALL and LC_CTYPE take precedence over LANG, so values inherited from the caller would
    // override the UTF-8 locale.
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    body();
    // The child must end here; returning would let it carry on with the test program as a second
    // copy.
    platform::end_process(0);
  }
  return child;
}

// Takes out the terminal's control sequences; what is left must hold no control byte but
// those that move the cursor.
std::string without_sequences(const std::string& bytes, std::string& stray) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto ch = static_cast<unsigned char>(bytes[i]);
    // An escape as the very last byte has no sequence to skip and falls through to be counted as
    // stray.
    if (ch == 0x1B && i + 1 < bytes.size()) {
      const char kind = bytes[++i];
      if (kind == '[') {
        // Parameters run up to a final byte from 0x40 to 0x7E: for ESC [ 3 1 m the loop passes 3
        // and 1 and stops on m.
        while (++i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) {
        }
      } else if (kind == '(' || kind == ')') {
        // Choosing a character set takes one more byte, as in ESC ( B.
        ++i;
      }
      continue;
    }
    if (ch < 0x20 && ch != '\r' && ch != '\n' && ch != '\b' && ch != '\t') {
      stray += static_cast<char>(ch);
    }
    text += static_cast<char>(ch);
  }
  return text;
}

void draw_control_bytes() {
  videoinit();
  if (!kit::enter_screen_mode()) {
    platform::end_process(3);
  }
  wopen(2, 2, 6, 40, kit::kBoxDouble, 0x1E, 0x1F);
  // The literal is split after \x07 because C and D are hex digits: "\x07C" would be the single
  // byte 0x7C.
  wprints(0, 0, 0x1F,
          "A\x1B[31mB\x07"
          "C\x01\x0D\x0A\x08\x1B]0;title\x07"
          "D");
  textcolor(14);
  cputs("\x1B[2J console \x1B"
        "c");
  getxch();
}

TEST(ScreenMode, ControlBytesReachTheTerminalOnlyAsGlyphs) {
  Child child = start(25, 80, draw_control_bytes);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(child.read_until("D")) << child.output;
  ASSERT_EQ(write(child.master, "q", 1), 1);
  const int status = child.wait_status();
  ASSERT_TRUE(WIFEXITED(status));
  // Exit code 3 is the child's report that enter_screen_mode gave false.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "screen mode could not start";

  EXPECT_NE(child.output.find("\x1B[?1049h"), std::string::npos) << "the alternate screen";
  EXPECT_NE(child.output.find("\x1B[?1049l"), std::string::npos) << "left again at the exit";
  // This also covers what the stray check cannot: without_sequences would silently drop a raw ESC
  // [31m from the text.
  EXPECT_NE(child.output.find("A←[31mB•C☺♪◙◘←]0;title•D"), std::string::npos)
      << "every byte of the text as its glyph";
  EXPECT_NE(child.output.find("←[2J console ←c"), std::string::npos);
  std::string stray;
  without_sequences(child.output, stray);
  EXPECT_EQ(stray, "") << "no control byte of a text reached the terminal";
  // Searches the raw output, since without_sequences skips whatever stands inside a sequence. The
  // console text holds no byte 7, which cputs would rightly ring.
  EXPECT_EQ(child.output.find('\x07'), std::string::npos);
}

void wait_for_key() {
  videoinit();
  if (!kit::enter_screen_mode()) {
    platform::end_process(3);
  }
  wopen(0, 0, 24, 79, kit::kBoxSingle, 0x1E, 0x1F);
  wcenters(0, 0x1F, "ready");
  getxch();
}

TEST(ScreenMode, ASmallTerminalShowsAMessageUntilItIsResized) {
  Child child = start(20, 70, wait_for_key);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(child.read_until("at least 80 x 25")) << child.output;
  EXPECT_EQ(child.output.find("ready"), std::string::npos);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  ASSERT_EQ(ioctl(child.master, TIOCSWINSZ, &size), 0);
  kill(child.pid, SIGWINCH);
  EXPECT_TRUE(child.read_until("ready")) << "drawn after the resize";
  ASSERT_EQ(write(child.master, "q", 1), 1);
  const int status = child.wait_status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ScreenMode, SigtermRestoresTheTerminal) {
  Child child = start(25, 80, wait_for_key);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(child.read_until("ready")) << child.output;
  termios raw_mode{};
  ASSERT_EQ(tcgetattr(child.master, &raw_mode), 0);
  EXPECT_EQ(raw_mode.c_lflag & ICANON, 0u) << "screen mode reads single keys";
  // Only bytes sent after this point can prove that the signal caused the screen to be left.
  const std::size_t before = child.output.size();
  kill(child.pid, SIGTERM);
  const int status = child.wait_status();
  // The handler puts the previous action back and raises the signal again, so the parent sees a
  // death by SIGTERM and not an exit code.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_NE(child.output.find("\x1B[?1049l", before), std::string::npos)
      << "the alternate screen is left";
  termios restored{};
  ASSERT_EQ(tcgetattr(child.master, &restored), 0);
  EXPECT_NE(restored.c_lflag & ICANON, 0u);
  EXPECT_NE(restored.c_lflag & ECHO, 0u);
}

// A burst of drawing uses up the changes the pacer shows at once; then a box with its text
// is drawn and long work runs without a key wait.
void draw_then_work() {
  videoinit();
  if (!kit::enter_screen_mode()) {
    platform::end_process(3);
  }
  wopen(0, 0, 24, 79, kit::kBoxNone, 0x1F, 0x1F);
  for (int i = 0; i < 200; ++i) {
    wprints(i % 20, 0, 0x1F, "busy drawing");
  }
  wopen(8, 26, 10, 54, kit::kBoxDouble, 0x4E, 0x4F);
  wcclear(0x4F);
  wcenters(0, 0x4F, "Building File List");
  // No kit call is made for three seconds, so the box can appear in that time only if it is shown
  // without the program's help.
  usleep(3'000'000);
  getxch();
}

TEST(ScreenMode, WhatIsDrawnShowsWithinItsPeriodDuringLongWork) {
  Child child = start(25, 80, draw_then_work);
  ASSERT_GT(child.pid, 0);
  ASSERT_TRUE(child.read_until("busy drawing")) << child.output;
  const auto drawn = Clock::now();
  EXPECT_TRUE(child.read_until("Building File List", 2)) << "shown while the work runs";
  // Half of the child's three-second sleep: text first shown by the getxch after it would come too
  // late.
  EXPECT_LT(Clock::now() - drawn, std::chrono::milliseconds(1500));
  // The key may arrive during the sleep; it waits in the terminal's input until getxch reads it.
  ASSERT_EQ(write(child.master, "q", 1), 1);
  const int status = child.wait_status();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The terminal's bytes of the same screen in each charset: a double box, a shade, an
// accented letter from a file and a control byte.
void draw_in_charset() {
  videoinit();
  if (!kit::enter_screen_mode()) {
    platform::end_process(3);
  }
  wopen(2, 2, 6, 40, kit::kBoxDouble, 0x1E, 0x1F);
  wprints(0, 0, 0x1F, "Caf\x82 \xB1\x01 end");
  getxch();
}

TEST(ScreenMode, EachCharsetSendsItsOwnBytes) {
  struct Case {
    const char* charset;
    std::vector<std::string> sent;
    std::vector<std::string> not_sent;
  };
  // In code page 437, 0x82 is an accented e, 0xB1 a shade, and 0xC9 0xCD the corner and edge of a
  // double box. The control byte 0x01 becomes a glyph in utf8 and a question mark in the other
  // two.
  const Case cases[] = {
      {"utf8", {"Caf\u00E9 \u2592\u263A end", "\u2554\u2550"}, {}},
      {"cp437", {"Caf\x82", "\xB1?", "\xC9\xCD"}, {"\u2554", "\u00E9", "\x01"}},
      {"ascii", {"Caf? ", "? end"}, {"\u2554", "\x82", "\xC9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset);
    // Set before the fork so that the child inherits it, and removed straight after so that later
    // tests do not.
    setenv("ORB_CHARSET", c.charset, 1);
    Child child = start(25, 80, draw_in_charset);
    unsetenv("ORB_CHARSET");
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.read_until("end")) << child.output;
    ASSERT_EQ(write(child.master, "q", 1), 1);
    const int status = child.wait_status();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const std::string& sent : c.sent) {
      EXPECT_NE(child.output.find(sent), std::string::npos) << sent << " in " << child.output;
    }
    for (const std::string& absent : c.not_sent) {
      EXPECT_EQ(child.output.find(absent), std::string::npos) << absent;
    }
    if (std::string(c.charset) == "ascii") {
      for (const char byte : child.output) {
        // Where char is signed, 0x82 would be negative and pass the comparison without the cast.
        EXPECT_LT(static_cast<unsigned char>(byte), 0x80) << "ascii sends no byte above 0x7F";
      }
      std::string stray;
      without_sequences(child.output, stray);
      EXPECT_EQ(stray, "");
    }
  }
}

TEST(ScreenMode, NotATerminalStaysInLineMode) {
  videoinit();
  // This test runs in the test process itself, so it tries screen mode only when that cannot take
  // over a real terminal.
  if (isatty(0) == 0 || isatty(1) == 0) {
    EXPECT_FALSE(kit::enter_screen_mode());
  }
  // Resets the kit, so that line mode does not carry over into later tests of the same process.
  kit::use_test_backend();
}

} // namespace
