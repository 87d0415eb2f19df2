/*
 * Shows a small boxed notice until a key is pressed; without a window, returns at once.
 */
#include "interim_operations.h"

#include "window_kit.h"
#include "window_shadow.h"

namespace shell {

void not_available_yet() {
  if (wopen(11, 29, 13, 51, kit::kBoxDouble, 0x4E, 0x4F) == 0) {
    return;
  }
  DoShadow();
  wcenters(0, 0x4E, "Not available yet");
  waitkey();
  wclose();
}

} // namespace shell
