/*
 * Applies the fixed shadow attribute through a function without arguments, so that run_top_menu
 * can hand its address to wmenubeg.
 */
#include "window_shadow.h"

#include "window_kit.h"

void DoShadow() {
  wshadow(7);
}
