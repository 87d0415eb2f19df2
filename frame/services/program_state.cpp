/*
 * Defines the program's two global state objects and the reset that overwrites both.
 */
#include "program_state.h"

ProgramState orb;
HandlerSettings settings;

void reset_program_state() {
  // A fresh struct also restores the non-zero defaults, such as destination_node 0xFFFF.
  orb = ProgramState{};
  settings = HandlerSettings{};
}
