// The one way the process ends.
//
// Deep inside an operation the program may have to stop (no memory, a mail that cannot be
// written, the sender missing). Those places call end_process; what every exit must do
// (writing the end line of the program log, restoring the terminal) is registered here at
// start-up by the layers that own it.
#pragma once

namespace platform {

enum class ExitKind {
  orderly, // the program log gets its end line
  abrupt,  // the program stops at once, without the end line
};

using ExitHook = void (*)(ExitKind kind);

// Hooks run in the reverse order of their registration; a hook registered twice runs once.
void on_exit(ExitHook hook);

// Forgets every hook (tests start from a fresh state).
void clear_exit_hooks();

[[noreturn]] void end_process(int code, ExitKind kind = ExitKind::orderly);

} // namespace platform
