/*
 * Draws the start-up screens on the kit's test backend and reads characters, colours and cursor
 * back from screen shots. Screens that stay open are read after the call; the opening screen
 * closes itself, so it is read from the shot kept when it waited for a key.
 */
#include "fixture/screen_row_texts.h"
#include "fixture/state_reset.h"
#include "frame/startup_screens.h"
#include "kit/window_kit.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <string>

namespace frame {

namespace {

TEST(MainScreen, BackdropNameVersionAndBanner) {
  kit::use_test_backend();
  fixture::reset_all_state();
  // Set after the reset, which would otherwise undo it.
  orb.bbs_name = "The Demo BBS";
  main_screen();
  const kit::ScreenShot shot = kit::screen();

  const std::string top = shot.text(0);
  const std::size_t name_at = top.find("The Demo BBS");
  ASSERT_NE(name_at, std::string::npos) << top;
  // The name has 12 characters, so at column 34 both margins are 34. A difference of one is
  // allowed for names that cannot be centred exactly.
  EXPECT_LE(std::abs(static_cast<int>(name_at) - (80 - static_cast<int>(name_at) - 12)), 1);
  EXPECT_EQ(shot.attr(0, static_cast<int>(name_at)), 0x1F);
  EXPECT_NE(shot.text(24).find("ORB! Version 1.28-2"), std::string::npos) << shot.text(24);
  EXPECT_EQ(shot.attr(24, 40), 0x1F);

  struct Cell {
    int row;
    int column;
    unsigned char ch;
    int attr;
  };
  // The shaded background, two opposite corners of the banner box, a cell below the box that a
  // shadow would have changed, and the spare column 65 right of the banner, which ends at 64.
  const Cell cells[] = {
      {1, 0, 0xB2, 0x1F},  {23, 79, 0xB2, 0x1F}, {12, 40, 0xB2, 0x1F},
      {2, 13, 0xC9, 0x1C}, {8, 66, 0xBC, 0x1C},  {9, 15, 0xB2, 0x1F}, // no shadow
      {3, 65, ' ', 0x1A},
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(shot.cells[c.row][c.column].ch, c.ch) << "row " << c.row << " column " << c.column;
    EXPECT_EQ(shot.attr(c.row, c.column), c.attr) << "row " << c.row << " column " << c.column;
  }
  const auto banner = main_screen_banner();
  for (int line = 0; line < 5; ++line) {
    EXPECT_EQ(shot.text(3 + line).substr(14, 51), banner[line]) << "banner line " << line;
    EXPECT_EQ(shot.attr(3 + line, 14), 0x1A);
  }
}

TEST(MainScreen, BannerIsFiveLinesOf51BoxCharacters) {
  // The blank belongs to the set, as the banner's gaps are blanks.
  const std::string box = "\xBA\xB9\xBB\xBC\xC8\xC9\xCB\xCC\xCD ";
  for (const std::string& line : main_screen_banner()) {
    EXPECT_EQ(line.size(), 51u);
    EXPECT_EQ(line.find_first_not_of(box), std::string::npos);
    EXPECT_NE(line.find_first_not_of(' '), std::string::npos);
  }
}

TEST(OpeningScreen, NameVersionBuildAndTune) {
  kit::use_test_backend();
  opening();
  // front() on an empty list is undefined, so the test must stop here if no key was waited for.
  ASSERT_FALSE(kit::key_wait_screens().empty());
  const kit::ScreenShot shot = kit::key_wait_screens().front();
  EXPECT_EQ(shot.attr(5, 10), 0x1B);
  const fixture::RowText rows[] = {
      {6, "ORB Version 1.28-2", 0x1E},
      {7, "Written for KESTREL - Compiled on 02/18/97", 0x1A},
      {8, "KESTREL", 0x1B},
  };
  // A fatal failure inside the helper leaves only the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(fixture::expect_row_texts(shot, rows));
  EXPECT_EQ(shot.attr(10, 40), 0x07) << "shadow";
  EXPECT_FALSE(shot.cursor_shown);
  EXPECT_EQ(kit::bell_count(), 1) << "the tune";
  // This shot is taken after the return, unlike the one above.
  EXPECT_FALSE(kit::screen().contains("Compiled on")) << "closed again";
}

TEST(LoadingWindow, BlinkingTextOnRed) {
  kit::use_test_backend();
  open_loading_window();
  const kit::ScreenShot shot = kit::screen();
  EXPECT_EQ(shot.attr(8, 26), 0x4E);
  const std::size_t at = shot.text(9).find("Loading File List Data...");
  ASSERT_NE(at, std::string::npos) << shot.text(9);
  // 0xCE is the box colour 0x4E, yellow on red, plus the blink bit 0x80.
  EXPECT_EQ(shot.attr(9, static_cast<int>(at)), 0xCE);
  EXPECT_EQ(shot.attr(11, 40), 0x07) << "shadow";
}

} // namespace

} // namespace frame
