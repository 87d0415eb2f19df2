// Starting another program and waiting for it.
//
// The program is started directly with posix_spawn, never through a shell: the arguments
// reach it exactly as given, blanks, quotes, ';', '$()' and backticks included. It runs in
// the working directory asked for (its own current directory; ours does not change) with
// the default disposition of the usual signals and no signal blocked.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs program (a host path; a relative one is taken from our current directory, not the
// child's) with the argument vector args (args[0] included, as the program sees it) in the
// host directory working_dir (empty: ours), and waits for it. Returns its exit status;
// -1 when it cannot be started (missing, not executable, the directory unusable; the program
// and the reason are then noted as a file failure) or when a signal ended it. `inherited`
// (-1: none) is one of our descriptors that the program gets open under the same number;
// the program's own children inherit it from there unless they close it.
[[nodiscard]] int spawn_and_wait(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& working_dir, int inherited = -1);

} // namespace platform
