/*
 * Runs the kit's line mode on three pipes and checks the plain lines it writes in place of a
 * screen. A test calls start() with all its keys, makes kit calls, then calls finish(), which
 * returns standard output and fills errors_; errors_ means nothing before that. Nobody reads the
 * pipes while the kit writes, so keys and output must stay small enough for a pipe's buffer, or
 * the test would block.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "kit/window_kit.h"

namespace {

std::string read_all(int fd) {
  std::string text;
  char chunk[512];
  ssize_t got;
  // A pipe reports its end only once its write ends are closed, so finish() closes them before
  // reading; otherwise this loop would wait forever.
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

// Line mode on pipes: the keys written in advance (then the input ends), the output and the
// error output read back after the kit is done.
class LineMode : public ::testing::Test {
protected:
  // Returns void because the ASSERT macros can only be used in such a function.
  void start(const std::string& keys) {
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out_), 0);
    ASSERT_EQ(pipe(err_), 0);
    ASSERT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    // With the write end closed, the kit meets the end of input right after the last key instead
    // of waiting for more.
    close(in[1]);
    input_ = in[0];
    kit::use_line_mode(input_, out_[1], err_[1]);
  }

  // Standard output; what went to standard error is left in errors_.
  std::string finish() {
    // The kit is moved off the pipes before they are closed, so that it does not go on using
    // closed descriptors, whose numbers the next pipe() may be given.
    kit::restore_terminal();
    kit::use_test_backend();
    close(out_[1]);
    close(err_[1]);
    std::string text = read_all(out_[0]);
    errors_ = read_all(err_[0]);
    close(out_[0]);
    close(err_[0]);
    close(input_);
    return text;
  }

  int out_[2] = {-1, -1};
  int err_[2] = {-1, -1};
  int input_ = -1;
  std::string errors_;
};

// Borders and shadow print nothing, and the title loses its blanks. The two cprintf calls make one
// line because only the second ends it. Esc comes out as an arrow glyph, and the bell byte
// vanishes, leaving two blanks.
TEST_F(LineMode, WindowAndConsoleTextsComeOutAsPlainUtf8Lines) {
  start("");
  wopen(5, 10, 10, 70, kit::kBoxDouble, 0x1E, 0x1F);
  wshadow(7);
  wtitle(" Send File ", kit::kTitleCentre, 0x1E);
  wcenters(0, 0x1E, "File List Request Sent To @1234!");
  wprints(1, 2, 0x1B, "\xFE New list (L1.FTS) left in C:\\KESTREL\\");
  textcolor(11);
  cprintf("Sending file %s to @", "X.ZIP");
  cprintf("%u...\r\n", 12u);
  cputs("escape \x1B[31m and bell \a stay glyphs?\r\n");
  wclose();
  EXPECT_EQ(finish(), "Send File\n"
                      "File List Request Sent To @1234!\n"
                      "■ New list (L1.FTS) left in C:\\KESTREL\\\n"
                      "Sending file X.ZIP to @12...\n"
                      "escape ←[31m and bell  stay glyphs?\n");
}

// The program's own line ends end lines; a file's bytes in a window stay glyphs.
TEST_F(LineMode, ProgramLineEndsAreNoGlyphs) {
  start("");
  wperror("Error Creating C:\\BBS\\KESTREL\\ORB$$$$$.TMP\r\n");
  wopen(5, 10, 10, 70, kit::kBoxDouble, 0x1E, 0x1F);
  wputs("written by the program\r\n");
  // wprints draws CR and LF as their CP437 glyphs, the note and the inverse circle, whereas wputs
  // and wperror take them as line ends.
  wprints(1, 2, 0x1B, "from a file\r\n");
  wclose();
  EXPECT_EQ(finish(), "written by the program\n"
                      "from a file\u266A\u25D9\n");
  EXPECT_EQ(errors_, "[ Error ] Error Creating C:\\BBS\\KESTREL\\ORB$$$$$.TMP\n");
}

// An error message is lines of its own on standard error; the progress around it stays on
// standard output, a line begun before it ended there.
TEST_F(LineMode, ErrorMessagesGoToStandardErrorAsLinesOfTheirOwn) {
  start("");
  cprintf("Sending file %s to @", "X.ZIP");
  // No line end follows, so the error must close this line on standard output first, or "SUCCESS!"
  // would be joined to it.
  cprintf("%u...", 12u);
  cputs_error("FAILURE! Error Code 7!\r\n");
  cputs("SUCCESS!  File Sent!\r\n");
  cputs_error("Error 1301!");
  cputs("next\r\n");
  wopen(5, 10, 10, 70, kit::kBoxDouble, 0x4F, 0x4E);
  {
    // Window texts go to standard error for as long as this object lives; the block ends it before
    // "FDL 6 Processed!" is written.
    const kit::ErrorLines error;
    wcenters(0, 0x4E, "FDL 5 Mark Not Written!");
  }
  wcenters(0, 0x4E, "FDL 6 Processed!");
  wclose();
  EXPECT_EQ(finish(), "Sending file X.ZIP to @12...\n"
                      "SUCCESS!  File Sent!\n"
                      "next\n"
                      "FDL 6 Processed!\n");
  EXPECT_EQ(errors_, "FAILURE! Error Code 7!\n"
                     "Error 1301!\n"
                     "FDL 5 Mark Not Written!\n");
}

// ORB_CHARSET chooses the form of the printed lines too.
TEST_F(LineMode, LinesFollowAChosenCharset) {
  const struct {
    const char* charset;
    const char* line;
  } cases[] = {
      {"utf8", "\u2554\u2550 Caf\u00E9 \u263A\n"},
      {"cp437", "\xC9\xCD Caf\x82 ?\n"},
      {"ascii", "+- Caf? ?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.charset);
    // Set before start() and removed right after it, so the charset must be taken when line mode
    // begins and kept; the variable does not reach later tests.
    setenv("ORB_CHARSET", c.charset, 1);
    start("");
    unsetenv("ORB_CHARSET");
    cputs("\xC9\xCD Caf\x82 \x01\r\n");
    EXPECT_EQ(finish(), c.line);
  }
}

// The question is still printed, so the output shows what the default answered.
TEST_F(LineMode, AQuestionAtTheEndOfInputTakesItsDefault) {
  start("");
  wopen(8, 10, 12, 70, kit::kBoxDouble, 0x1E, 0x1F);
  wcenters(0, 0x1B, "Request Anyway?");
  EXPECT_EQ(wgetchf("YyNn", 'N'), 'N');
  EXPECT_EQ(finish(), "Request Anyway?\n");
}

TEST_F(LineMode, KeysComeFromStandardInput) {
  // Read strictly in order: x is not among the allowed keys and is skipped, y answers, the three
  // bytes of Esc [ B make one Down key, CR ends the entry "ab", and the last Esc has nothing after
  // it to form a sequence.
  start("xy\x1B[B"
        "ab\r"
        "\x1B");
  EXPECT_EQ(wgetchf("YyNn", 'N'), 'y');
  EXPECT_EQ(getxch(), kit::kKeyDown);
  char buffer[8];
  EXPECT_EQ(wgetns(buffer, 5), kit::kEntryDone);
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(getxch(), kit::kKeyEsc) << "a lone Esc at the end";
  finish();
}

TEST_F(LineMode, NothingWaitsOrLoopsWhenStandardInputHasEnded) {
  start("q");
  // The limit of one second is below the 2000 ms asked of delay_ms, so the test fails if that
  // delay is really waited out.
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(waitkeyt(91), -1) << "a wait with a time-out returns at once";
  EXPECT_EQ(getxch(), kit::key_for('q')) << "and took no key";
  EXPECT_EQ(getxch(), kit::kKeyEsc);
  EXPECT_EQ(waitkey(), kit::kKeyEsc);
  char buffer[8] = "old";
  EXPECT_EQ(wgetns(buffer, 5), kit::kEntryEscaped);
  winpbeg(0x13, 0x1B);
  // The quoted part of the format is the prompt and is printed; the asterisks of the field are
  // not.
  winpdef(0, 0, buffer, "'Name: '*****", 0, 2, 0, 0);
  EXPECT_EQ(winpread(), kit::kEntryEscaped);
  wmenubeg(10, 10, 14, 30, kit::kBoxDouble, 0x1C, 0x1B, nullptr);
  wmenuitem(0, 0, " Quit ", 'Q', 1, 0, nullptr, 0, 0);
  wmenuend(1, 2, 0, 0, 0x1E, 0x1C, 0x1B, 0x4F);
  // Esc, which the ended input keeps giving, leaves the menu with -1, so the item is listed but
  // not chosen.
  EXPECT_EQ(wmenuget(), -1);
  wperror("Aborted");
  delay_ms(2000);
  play_tune();
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(1));
  EXPECT_EQ(finish(), "Name:\nQuit\n") << "the bell writes nothing into a pipe";
  EXPECT_EQ(errors_, "[ Error ] Aborted\n");
}

} // namespace
