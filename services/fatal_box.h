// The error box of start-up: a condition the program cannot go on from (no configuration,
// KESTREL missing, CONFIG.DAT missing).
#pragma once

#include "platform/file_failure.h"

#include <string>

namespace services {

// Shows up to three texts (null or "" leaves a row empty) centred in rows 0, 2 and 3 of a
// window at rows 5-10, columns 10-70 (double border, attribute 0x4E, shadow 7), the texts in
// 0xCE (blinking yellow on red); rings the bell, pauses `first_pause_ms`, rings the bell,
// pauses `second_pause_ms` (bells unless orb.quiet); then closes the box and shows the
// cursor. In line mode the texts come out as lines on standard output.
void show_fatal_box(const char* row0, const char* row2, const char* row3, int first_pause_ms,
                    int second_pause_ms);

// show_fatal_box, then ends the process with exit code 1 through platform::end_process
// (orderly: the exit hook writes the end line of ORB.LOG).
[[noreturn]] void fatal_box_exit(const char* row0, const char* row2, const char* row3,
                                 int first_pause_ms, int second_pause_ms);

// The box for a file start-up cannot go on without: the title in row 0, the file's DOS path
// in row 2 and the reason in row 3; then the cause (where the path led on the host, the
// reason and a hint for the drive map) on standard error, once the terminal is back, and
// the end of the process with exit code 1.
[[noreturn]] void fatal_file_box_exit(const char* title, const std::string& dos_path,
                                      const platform::FileFailure& failure, int first_pause_ms,
                                      int second_pause_ms);

} // namespace services
