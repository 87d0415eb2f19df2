/*
 * Shows a start-up error in a box, with bells and pauses, and ends the process with exit code 1
 * where asked. Both exit functions go through show_fatal_box; the file variant then also reports
 * the cause in the log and on standard error.
 */
#include "services/fatal_box.h"

#include "kit/window_kit.h"
#include "platform/process_exit.h"
#include "services/failure_report.h"
#include "services/program_state.h"

namespace services {

namespace {

void centre_if_given(int row, const char* text) {
  if (text != nullptr && *text != '\0') {
    wcenters(row, 0xCE, text);
  }
}

void bell_and_pause(int pause_ms) {
  if (orb.quiet == 0) {
    ring_bell();
  }
  delay_ms(pause_ms);
}

} // namespace

void show_fatal_box(const char* row0, const char* row2, const char* row3, int first_pause_ms,
                    int second_pause_ms) {
  // In line mode the box's texts are the run's error message.
  const kit::ErrorLines error;
  const bool opened = wopen(5, 10, 10, 70, kit::kBoxDouble, 0x4E, 0x4E) != 0;
  // Without a window there is nothing to write in or close, and wclose could take down another
  // window; the bells and pauses still happen.
  if (opened) {
    wshadow(7);
    centre_if_given(0, row0);
    centre_if_given(2, row2);
    centre_if_given(3, row3);
  }
  bell_and_pause(first_pause_ms);
  bell_and_pause(second_pause_ms);
  if (opened) {
    wclose();
  }
  showcur();
}

void fatal_box_exit(const char* row0, const char* row2, const char* row3, int first_pause_ms,
                    int second_pause_ms) {
  show_fatal_box(row0, row2, row3, first_pause_ms, second_pause_ms);
  platform::end_process(1);
}

void fatal_file_box_exit(const char* title, const std::string& dos_path,
                         const platform::FileFailure& failure, int first_pause_ms,
                         int second_pause_ms) {
  show_fatal_box(title, dos_path.c_str(), reason_only(failure).c_str(), first_pause_ms,
                 second_pause_ms);
  // Must come before tell_file_cause, which prints nothing to standard error while the screen is
  // in use.
  kit::restore_terminal();
  tell_file_cause(dos_path, failure);
  platform::end_process(1);
}

} // namespace services
