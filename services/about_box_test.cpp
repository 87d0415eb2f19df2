/*
 * Checks two boxes by the screens kept while they wait for a key: their texts, colours, borders
 * and shadows. The live screen is looked at afterwards, to see that the boxes are gone.
 */
#include "kit/window_kit.h"
#include "services/about_box.h"
#include "services/end_program.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <string>

namespace services {

namespace {

// The column where a text starts in a row, checked to be centred between two columns.
int centred_at(const kit::ScreenShot& shot, int row, const std::string& text, int left, int right) {
  const std::size_t at = shot.text(row).find(text);
  if (at == std::string::npos) {
    ADD_FAILURE() << "row " << row << " lacks \"" << text << "\": " << shot.text(row);
    return -1;
  }
  // Compares the free columns on both sides; a difference of one is allowed for texts that cannot
  // be centred exactly. " About ORB! " has 12 characters and columns 21 to 59 leave 27 free:
  // starting at 34 gives 13 before and 14 after.
  const int before = static_cast<int>(at) - left;
  const int after = right - static_cast<int>(at + text.size()) + 1;
  EXPECT_LE(std::abs(before - after), 1) << "\"" << text << "\" is not centred";
  return static_cast<int>(at);
}

TEST(AboutBox, ShowsNameVersionKitAndBuildUntilAKey) {
  kit::use_test_backend();
  kit::push_keys({kit::key_for('x')});
  about();
  ASSERT_FALSE(kit::key_wait_screens().empty());
  const kit::ScreenShot shot = kit::key_wait_screens().front();

  EXPECT_EQ(shot.cells[6][20].ch, 0xC9); // double border
  EXPECT_EQ(shot.attr(6, 20), 0x7F);
  EXPECT_EQ(shot.attr(18, 60), 0x7F);
  const int title = centred_at(shot, 6, " About ORB! ", 21, 59);
  EXPECT_EQ(shot.attr(6, title), 0x70);

  struct Row {
    int row;
    std::string text;
  };
  const Row rows[] = {
      {7, "ORB"},
      {8, "Kestrel Utility Software"},
      {9, "Version: 1.28-2"},
      {15, std::string("Using TCXL Library Version ") + cxlver()},
      {16, "Compiled On 02/18/97"},
  };
  for (const Row& r : rows) {
    const int column = centred_at(shot, r.row, r.text, 21, 59);
    if (column >= 0) {
      EXPECT_EQ(shot.attr(r.row, column), 0x71) << r.text;
    }
  }
  for (const int credit_row : {10, 11, 12, 14}) {
    EXPECT_NE(shot.trimmed(credit_row).size(), 0u) << "credit row " << credit_row;
  }
  // The message sits on the bottom border: column 9 inside a box whose first inner column is 21
  // gives screen column 30.
  EXPECT_EQ(shot.text(18).substr(30, 26), " Press a key to continue! ");
  EXPECT_EQ(shot.attr(18, 30), 0x7B);
  EXPECT_EQ(shot.attr(19, 40), 0x07) << "shadow below";
  EXPECT_EQ(shot.attr(10, 61), 0x07) << "shadow at the right";

  EXPECT_FALSE(kit::screen().contains("About ORB!")) << "closed after the key";
}

TEST(ClosingMessage, ThanksThenClosesTheBannerAndClears) {
  kit::use_test_backend();
  // Stands in for the windows that are open when the program ends: a full-screen background, a
  // banner above it and a hidden cursor. The closing message must undo all three, hence the empty
  // rows and the visible cursor at the end.
  wopen(0, 0, 24, 79, kit::kBoxNone, 0x11, 0x1F);
  wopen(2, 13, 8, 66, kit::kBoxDouble, 0x1C, 0x1A);
  hidecur();
  show_closing_message();
  ASSERT_FALSE(kit::key_wait_screens().empty());
  const kit::ScreenShot shot = kit::key_wait_screens().back();
  EXPECT_EQ(shot.cells[5][10].ch, 0xC9);
  EXPECT_EQ(shot.attr(5, 10), 0x1B);
  const int column = centred_at(shot, 6, "Thanks for using ORB!", 11, 69);
  EXPECT_EQ(shot.attr(6, column), 0x1E);
  EXPECT_EQ(shot.attr(8, 40), 0x07) << "shadow";

  const kit::ScreenShot after = kit::screen();
  for (int row = 0; row < kit::kRows; ++row) {
    EXPECT_EQ(after.trimmed(row), "") << "row " << row;
  }
  EXPECT_TRUE(after.cursor_shown);
}

} // namespace

} // namespace services
