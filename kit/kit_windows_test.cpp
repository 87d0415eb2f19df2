/*
 * Makes window, console and error-box calls against a test backend and compares the 80 x 25 screen
 * they leave, cell by cell. The kit keeps its state globally, so a test sets the backend up
 * afresh, makes its calls in order and then takes a snapshot with kit::screen(). What wperror
 * shows is gone when it returns, so its box is checked in the snapshots recorded at key waits.
 * Rows and columns count from 0, row first.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/cp437_glyphs.h"
#include "kit/window_kit.h"

namespace {

// A part of a row as UTF-8, so expected screens read as they look.
std::string glyphs(const kit::ScreenShot& shot, int row, int column, int width) {
  // The cut is made before the conversion because a row holds one CP437 byte per cell; in UTF-8 a
  // shade or border glyph takes three bytes, and columns would no longer be byte positions.
  return kit::cp437_to_utf8(
      shot.text(row).substr(static_cast<std::size_t>(column), static_cast<std::size_t>(width)));
}

// A part of a row's attributes as letters of a legend ('?' for an attribute not in it).
std::string attrs(const kit::ScreenShot& shot, int row, int column, int width,
                  const std::map<int, char>& legend) {
  std::string out;
  for (int c = column; c < column + width; ++c) {
    const auto found = legend.find(shot.attr(row, c));
    out += found != legend.end() ? found->second : '?';
  }
  return out;
}

class KitWindows : public ::testing::Test {
protected:
  // Tests count on starting from nothing: a blank screen, no recorded key waits and a bell count
  // of 0.
  void SetUp() override { kit::use_test_backend(); }

  // A full-screen backdrop of shade characters, as the main screen has.
  static void backdrop() {
    // This window stays open, so later window-relative positions still equal screen positions: it
    // has no border and begins at 0, 0.
    wopen(0, 0, 24, 79, kit::kBoxNone, 0x11, 0x1F);
    wfill(0, 0, 24, 79, 0xB2, 0x1F);
  }
};

// The box spans columns 5 to 20, 16 cells, and the checks read 18 to take in the shadow. The
// shadow lies one row down and two columns right: it recolours columns 21 and 22 from row 3 on,
// and row 7 from column 7, but keeps the glyphs beneath. The title starts (16 - 4) / 2 = 6 cells
// in.
TEST_F(KitWindows, DoubleBorderWindowWithShadowAndTitleThenClosedLeavesTheScreen) {
  backdrop();
  const kit::ScreenShot before = kit::screen();

  ASSERT_NE(wopen(2, 5, 6, 20, kit::kBoxDouble, 0x1E, 0x1F), 0);
  wshadow(7);
  wtitle(" Hi ", kit::kTitleCentre, 0x1C);
  wcenters(0, 0x1A, "text");
  wmessage(" m ", 1, 1, 0x4F);

  const kit::ScreenShot shot = kit::screen();
  const std::vector<std::string> text = {
      "╔═════ Hi ═════╗▓▓", "║     text     ║▓▓", "║              ║▓▓",
      "║              ║▓▓", "╚═ m ══════════╝▓▓", "▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓▓",
  };
  // 0x1F is both the window's text attribute and the backdrop's, so 'w' stands for either.
  const std::map<int, char> legend = {{0x1E, 'b'}, {0x1F, 'w'}, {0x1C, 't'},
                                      {0x1A, 'x'}, {0x07, 's'}, {0x4F, 'm'}};
  const std::vector<std::string> attributes = {
      "bbbbbbttttbbbbbbww", "bwwwwwxxxxwwwwwbss", "bwwwwwwwwwwwwwwbss",
      "bwwwwwwwwwwwwwwbss", "bbmmmbbbbbbbbbbbss", "wwssssssssssssssss",
  };
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(glyphs(shot, 2 + i, 5, 18), text[i]) << "row " << 2 + i;
    EXPECT_EQ(attrs(shot, 2 + i, 5, 18, legend), attributes[i]) << "row " << 2 + i;
  }
  // The cursor is still at the window's first inner cell, so the title, centred text and message
  // were written without moving it.
  EXPECT_EQ(shot.cursor_row, 3);
  EXPECT_EQ(shot.cursor_column, 6);

  EXPECT_EQ(wclose(), 0);
  const kit::ScreenShot after = kit::screen();
  // Equal cells mean that closing brings back what lay under the shadow as well as under the box.
  EXPECT_EQ(after.cells, before.cells);
  EXPECT_EQ(after.cursor_row, before.cursor_row);
  EXPECT_EQ(after.cursor_column, before.cursor_column);
}

TEST_F(KitWindows, SingleLineAndBorderlessBoxes) {
  ASSERT_NE(wopen(0, 0, 2, 3, kit::kBoxSingle, 0x07, 0x07), 0);
  ASSERT_NE(wopen(10, 10, 10, 12, kit::kBoxNone, 0x07, 0x70), 0);
  // The window is three cells wide, so only "abc" fits; the check reads one column more on each
  // side to catch a spill.
  wprints(0, 0, 0x70, "abcdef");
  const kit::ScreenShot shot = kit::screen();
  EXPECT_EQ(glyphs(shot, 0, 0, 4), "┌──┐");
  EXPECT_EQ(glyphs(shot, 1, 0, 4), "│  │");
  EXPECT_EQ(glyphs(shot, 2, 0, 4), "└──┘");
  EXPECT_EQ(shot.text(10).substr(9, 5), " abc ") << "cut at the window's edge";
}

struct OpenCase {
  const char* name;
  int top, left, bottom, right, box;
};

// Edges are inclusive, so 24 and 79 are the last row and column that fit. Rows 5 to 6 with a
// border leave no row inside, while a borderless window may be a single cell. A refusal returns 0
// and leaves nothing open, which wclose then reports as 1.
TEST_F(KitWindows, WopenRefusesWindowsThatDoNotFit) {
  const std::vector<OpenCase> cases = {
      {"below the screen", 20, 0, 25, 10, 1},      {"right of the screen", 0, 70, 5, 80, 1},
      {"negative row", -1, 0, 5, 10, 1},           {"bottom above top", 5, 0, 4, 10, 1},
      {"no room inside a border", 5, 5, 6, 20, 0}, {"unknown box type", 5, 5, 10, 20, 3},
  };
  for (const OpenCase& c : cases) {
    EXPECT_EQ(wopen(c.top, c.left, c.bottom, c.right, c.box, 0x1F, 0x1F), 0) << c.name;
  }
  EXPECT_EQ(wclose(), 1) << "no window was opened";
  EXPECT_NE(wopen(5, 5, 5, 5, kit::kBoxNone, 0, 0), 0) << "one cell without border";
}

TEST_F(KitWindows, ErrorBoxTwoRowsBelowTheCursor) {
  backdrop();
  // Row 3 puts the box's top at 3 + 2 = 5, and its width of 13 puts the left edge at (80 - 13) / 2
  // = 33, whatever the cursor's column.
  wgotoxy(3, 40);
  const kit::ScreenShot before = kit::screen();
  wperror("Aborted");

  ASSERT_EQ(kit::key_wait_screens().size(), 1u);
  const kit::ScreenShot& shot = kit::key_wait_screens().back();
  // The box is as wide as its title with a blank each side: 13 with the border.
  EXPECT_EQ(glyphs(shot, 4, 33, 13), "▓▓▓▓▓▓▓▓▓▓▓▓▓");
  EXPECT_EQ(glyphs(shot, 5, 33, 13), "┌─[ Error ]─┐");
  EXPECT_EQ(glyphs(shot, 6, 33, 13), "│  Aborted  │");
  EXPECT_EQ(glyphs(shot, 7, 33, 13), "└───────────┘");
  EXPECT_EQ(glyphs(shot, 8, 33, 13), "▓▓▓▓▓▓▓▓▓▓▓▓▓") << "no shadow";
  EXPECT_EQ(shot.attr(5, 33), 0x4F);
  EXPECT_EQ(shot.attr(5, 36), 0x4F) << "title";
  EXPECT_EQ(shot.attr(6, 36), 0x4E) << "text";
  EXPECT_EQ(shot.attr(6, 34), 0x4E);
  EXPECT_EQ(kit::bell_count(), 1);
  EXPECT_EQ(kit::screen().cells, before.cells) << "closed after the key";
}

// Two rows below row 21 the three-row box would need rows 23 to 25, past the last row, 24. It goes
// to 21 - 4 = 17 instead. The text has 34 characters, so the box is 38 wide and starts at column
// 21.
TEST_F(KitWindows, ErrorBoxFourRowsAboveTheCursorFromRow21) {
  wgotoxy(21, 0);
  wperror("Error!  Couldn't Open C:\\NEWS.NWS!");
  const kit::ScreenShot& shot = kit::key_wait_screens().back();
  const std::string text = "Error!  Couldn't Open C:\\NEWS.NWS!";
  const int width = static_cast<int>(text.size()) + 4;
  const int left = (80 - width) / 2;
  EXPECT_EQ(shot.text(18).substr(static_cast<std::size_t>(left), static_cast<std::size_t>(width)),
            "\xB3 " + text + " \xB3");
  EXPECT_EQ(glyphs(shot, 17, left, 1), "┌");
  EXPECT_EQ(glyphs(shot, 19, left, 1), "└");
  EXPECT_EQ(shot.trimmed(20), "");
  EXPECT_EQ(shot.trimmed(16), "");
}

TEST_F(KitWindows, ErrorBoxCutsATextWiderThanTheScreen) {
  wperror(std::string(100, 'x').c_str());
  const kit::ScreenShot& shot = kit::key_wait_screens().back();
  // Of 80 columns the border takes two and the blanks beside the text two, which leaves 76. With
  // the cursor at row 0 the box starts at row 2 and its text is on row 3.
  EXPECT_EQ(shot.text(3), "\xB3 " + std::string(76, 'x') + " \xB3");
}

TEST_F(KitWindows, ConsoleOutputHandlesControlBytesAtTheCursor) {
  textcolor(11);
  // CR returns to column 0, so X replaces the a; LF then moves down at column 1, where the next
  // output begins. There the backspace lets Z replace the 2.
  cputs("abc\rX\n");
  textcolor(12);
  cprintf("%s\b%c|\a", "12", 'Z');
  stdoutch(0x1B);
  const kit::ScreenShot shot = kit::screen();
  EXPECT_EQ(shot.trimmed(0), "Xbc");
  // LF keeps the column, backspace goes one column back, Esc is kept to be drawn as a glyph.
  EXPECT_EQ(shot.text(1).substr(0, 6), std::string(" 1Z|\x1B "));
  EXPECT_EQ(shot.attr(0, 0), 0x0B);
  EXPECT_EQ(shot.attr(1, 1), 0x0C);
  EXPECT_EQ(kit::bell_count(), 1) << "byte 7 rings instead of being drawn";
  EXPECT_EQ(shot.cursor_column, 5);
}

TEST_F(KitWindows, ConsoleScrollsTheScreenAtTheBottom) {
  for (int i = 0; i < 25; ++i) {
    cprintf("line %d\r\n", i);
  }
  const kit::ScreenShot shot = kit::screen();
  EXPECT_EQ(shot.trimmed(0), "line 1");
  EXPECT_EQ(shot.trimmed(23), "line 24");
  EXPECT_EQ(shot.trimmed(24), "");
  EXPECT_EQ(shot.cursor_row, 24);
}

// The inside is two rows of four cells. "abcd" wraps to "efg", then each line feed scrolls one
// row, leaving h and i. Unlike in cputs, a line feed here also returns to the first column.
TEST_F(KitWindows, WputsWrapsAndScrollsInsideTheWindow) {
  wopen(0, 0, 3, 5, kit::kBoxSingle, 0x07, 0x1F);
  wputs("abcdefg\nh\ni");
  const kit::ScreenShot shot = kit::screen();
  EXPECT_EQ(shot.text(1).substr(1, 4), "h   ");
  EXPECT_EQ(shot.text(2).substr(1, 4), "i   ");
  EXPECT_EQ(shot.text(0).substr(0, 6), "\xDA\xC4\xC4\xC4\xC4\xBF") << "the border stays";
}

TEST_F(KitWindows, TextsComeOutAsLinesForLineMode) {
  wopen(5, 5, 10, 40, kit::kBoxDouble, 0x1E, 0x1F);
  wtitle(" Title ", kit::kTitleCentre, 0x1E);
  wcenters(0, 0x1E, "Centred");
  // A text of blanks alone gives no line. Elsewhere window texts lose their outer blanks, while
  // console text keeps its indent and loses only trailing ones.
  wprints(1, 2, 0x1E, "   ");
  textcolor(11);
  cputs("    indented console text  \r\nsecond");
  wmessage(" A Blank Entry Quits ", 1, 2, 0x1C);
  const std::vector<std::string> expected = {"Title", "Centred", "    indented console text",
                                             "second", "A Blank Entry Quits"};
  EXPECT_EQ(kit::printed_lines(), expected);
}

TEST_F(KitWindows, FillAndClearStayInsideTheWindow) {
  wopen(1, 1, 4, 6, kit::kBoxSingle, 0x07, 0x1F);
  // The fill asks for 11 x 11 cells but is cut to the inside, rows 2 to 3 and columns 2 to 5.
  wfill(0, 0, 10, 10, '#', 0x2F);
  EXPECT_EQ(kit::screen().text(2).substr(0, 8), " \xB3####\xB3 ");
  wcclear(0x30);
  EXPECT_EQ(kit::screen().text(3).substr(2, 4), "    ");
  EXPECT_EQ(kit::screen().attr(3, 2), 0x30);
  // Unlike wcclear, this clears beyond the window's inside: row 1 held the border.
  clrscrn();
  EXPECT_EQ(kit::screen().trimmed(1), "");
  EXPECT_EQ(kit::screen().attr(1, 1), 0x07);
}

} // namespace
