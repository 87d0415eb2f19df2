/*
 * Shows a timed farewell, tidies the screen and ends the process with exit code 0.
 */
#include "services/end_program.h"

#include "kit/window_kit.h"
#include "platform/process_exit.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <string>

namespace services {

void show_closing_message() {
  if (open_box({5, 10, 7, 70}, kMessageColours)) {
    DoShadow();
    const std::string thanks = std::string("Thanks for using ") + kProgramName + "!";
    wcenters(0, 0x1E, thanks.c_str());
    waitkeyt(36);
    wclose();
  }
  showcur();
  // Closes the window beneath the box, so it runs even when the box did not open.
  wclose();
  clrscrn();
}

void endprogram() {
  show_closing_message();
  platform::end_process(0);
}

} // namespace services
