// The one orderly way out of the interactive shell (also the main menu's "Quit Program").
#pragma once

namespace services {

// The closing message: "Thanks for using ORB!" in a box (rows 5-7, columns 10-70) for at
// most 36 timer ticks or until a key; then the box and one more window (the main screen's
// banner) close, the cursor shows and the screen is cleared.
void show_closing_message();

// show_closing_message, then ends the process with exit code 0 (the exit hook writes the
// end line of ORB.LOG).
[[noreturn]] void endprogram();

} // namespace services

// The program's operations and shared state, at global scope where the layers above call them.
using services::endprogram;
