/*
 * Shows a thank-you box, then brings back the cursor and clears the screen before the process ends
 * with 0.
 */
#include "end_program.h"

#include "process_exit.h"
#include "program_state.h"
#include "prompt_dialog.h"
#include "window_kit.h"
#include "window_shadow.h"

#include <string>

void show_closing_message() {
  if (open_box({5, 10, 7, 70}, kMessageColours)) {
    DoShadow();
    const std::string thanks = std::string("Thanks for using ") + kProgramName + "!";
    wcenters(0, 0x1E, thanks.c_str());
    waitkeyt(36);
    wclose();
  }
  showcur();
  // Not the box's own close, which is in the branch above: this one runs even when the box did not
  // open.
  wclose();
  clrscrn();
}

void endprogram() {
  show_closing_message();
  platform::end_process(0);
}
