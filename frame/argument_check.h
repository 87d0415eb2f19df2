// The command line understood whole before anything runs.
//
// An argument is understood when it is a command (command_line.h), "/Q", one of "/?", "?",
// "-?", "/!", "-!" (what these do depends on where they stand; elsewhere they do nothing),
// or --help, -h, --version (taken before everything else). The tools' options --check,
// --dump and --json count only as the first argument. Anything else (an unknown letter, a
// word without "/" or "-", a number standing apart from its command, an unknown option) is
// refused: then no command runs and the run ends with exit code 1, so that a typing error
// in a cron line never does nothing, or something else, and reports success.
#pragma once

#include <string>
#include <vector>

namespace frame {

struct RefusedArgument {
  std::string argument;
  std::string why; // what is wrong with it, e.g. "unknown option"
};

// The arguments of argv[1] ... argv[argc - 1] that are not understood, in order.
[[nodiscard]] std::vector<RefusedArgument> refused_arguments(int argc, char* argv[]);

// Tells each refused argument on standard error as "orb: <argument>: <why>", then the usage
// line. Nothing when there is none.
void tell_refused_arguments(const std::vector<RefusedArgument>& refused);

// Logs each refused argument as "!! Error!  Argument Not Understood: <argument> (<why>)!
// Nothing Run.", right after the start lines: the lines reach ORB.LOG wherever the
// configuration puts it, even when start-up then cannot go on (no KESTREL, no HERALD.EXE).
void log_refused_arguments(const std::vector<RefusedArgument>& refused);

// Once start-up has found the configuration: ends the process with exit code 1 when any
// argument was refused; returns when there is none.
void end_for_refused_arguments(const std::vector<RefusedArgument>& refused);

} // namespace frame
