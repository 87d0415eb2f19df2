/*
 * Builds a two-item menu between wmenubeg and wmenuend, then runs it with wmenuget; the choices
 * lead to about and endprogram, and DoShadow is passed along for the frame.
 */
#include "stand_in_menu.h"

#include "about_box.h"
#include "end_program.h"
#include "window_kit.h"
#include "window_shadow.h"

void run_top_menu() {
  wmenubeg(10, 29, 13, 50, kit::kBoxDouble, 0x1C, 0x1B, DoShadow);
  wmenuitem(0, 0, "     About  ORB     ", 'A', 1, 0, about, 0, 0);
  wmenuitem(1, 0, "    Quit Program    ", 'Q', 2, 0, endprogram, 0, 0);
  wmenuend(1, 2, 0, 0, 0x1E, 0x1C, 0x1B, 0x4F);
  wmenuget();
}
