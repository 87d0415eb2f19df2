/*
 * Draws the start-up screens through the window kit, with box borders and texts given as colour
 * attributes and code page 437 bytes. The opening screen and the loading window are shadowed
 * message boxes; the first closes itself, the second is left to its caller. The main screen stacks
 * two windows that stay open, and fills the inner one with the banner translated from its ASCII
 * drawing. Where a window cannot be opened, nothing more is drawn.
 */
#include "frame/startup_screens.h"

#include "kit/window_kit.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <string_view>

namespace frame {

namespace {

// The banner drawn with ASCII stand-ins for the double-line box characters of code page
// 437, so that its shape can be read here: a b are the top corners, c d the bottom corners,
// e f the tees to the right and left, g the tee downwards, - the horizontal, | the vertical.
constexpr std::array<std::string_view, 5> kBannerDrawing = {
    "a-------------b   a-------------b   a------------b ",
    "|             |   |             |   |            cb",
    "|             |   e------g------d   e-------------f",
    "|             |   |      c------b   |            ad",
    "c-------------d   |             |   c------------d ",
};

// Characters outside the drawing's alphabet pass through unchanged; the blanks of the banner rely
// on this.
unsigned char box_character(char stand_in) {
  switch (stand_in) {
  case 'a':
    return 0xC9;
  case 'b':
    return 0xBB;
  case 'c':
    return 0xC8;
  case 'd':
    return 0xBC;
  case 'e':
    return 0xCC;
  case 'f':
    return 0xB9;
  case 'g':
    return 0xCB;
  case '-':
    return 0xCD;
  case '|':
    return 0xBA;
  default:
    return static_cast<unsigned char>(stand_in);
  }
}

} // namespace

// Translates one character to one byte, so each line keeps the width of its drawing.
std::array<std::string, 5> main_screen_banner() {
  std::array<std::string, 5> banner;
  for (std::size_t row = 0; row < kBannerDrawing.size(); ++row) {
    for (const char stand_in : kBannerDrawing[row]) {
      banner[row].push_back(static_cast<char>(box_character(stand_in)));
    }
  }
  return banner;
}

void opening() {
  kit::enter_screen_mode();
  hidecur();
  clrscrn();
  // Rows 5 to 9 with a border leave three lines inside, one for each text below. Without the box
  // there is no tune and no wait.
  if (!services::open_box({5, 10, 9, 70}, services::kMessageColours)) {
    return;
  }
  DoShadow();
  const std::string name = std::string(services::kProgramName) + " Version " + services::kVersion +
                           " by KESTREL Utility Software";
  const std::string written =
      std::string("Written for KESTREL - Compiled on ") + services::kBuildDate;
  wcenters(0, 0x1E, name.c_str());
  wcenters(1, 0x1A, written.c_str());
  wcenters(2, 0x1B, "Released to the sysops of the KESTREL network");
  play_tune();
  waitkeyt(40);
  wclose();
}

void open_loading_window() {
  if (services::open_box(services::kNoticeFrame, services::kNoticeColours)) {
    DoShadow();
    wcenters(0, 0xCE, "Loading File List Data...");
  }
}

void main_screen() {
  kit::enter_screen_mode();
  clrscrn();
  if (wopen(0, 0, 24, 79, kit::kBoxNone, 0x11, 0x1F) == 0) {
    return;
  }
  // Rows 1 to 23 only: row 0 stays free for the BBS name and row 24 for the version.
  wfill(1, 0, 23, 79, 0xB2, 0x1F);
  const std::string version = std::string(services::kProgramName) + "! Version " +
                              services::kVersion + " - KESTREL Utility Software 1997";
  wcenters(0, 0x1F, orb.bbs_name.c_str());
  wcenters(24, 0x1F, version.c_str());

  // Rows 2 to 8 and columns 13 to 66 leave 5 by 52 cells inside the border, enough for the
  // banner's 5 lines of 51.
  if (wopen(2, 13, 8, 66, kit::kBoxDouble, 0x1C, 0x1A) == 0) {
    return;
  }
  const auto banner = main_screen_banner();
  for (std::size_t row = 0; row < banner.size(); ++row) {
    wprints(static_cast<int>(row), 0, 0x1A, banner[row].c_str());
  }
}

} // namespace frame
