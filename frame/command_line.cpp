#include "command_line.h"

#include "program_state.h"
#include "window_kit.h"

void help_screen() {
  clrscrn();
  textcolor(11);
  cprintf("    %s Version %s\r\n", kProgramName, kVersion);
}

void command_loop(int, char*[]) {}
