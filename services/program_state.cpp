/*
 * Defines the shared state objects; a reset assigns default-built structs, so references to them
 * stay valid.
 */
#include "services/program_state.h"

namespace services {

ProgramState orb;
HandlerSettings settings;
ProgramLogState program_log;

void reset_program_state() {
  orb = ProgramState{};
  settings = HandlerSettings{};
  program_log = ProgramLogState{};
}

} // namespace services
