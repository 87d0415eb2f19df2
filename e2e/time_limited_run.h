// Runs a program with an argument vector (no shell) and collects what it prints, under a
// time limit: a program still running when the limit is reached is killed, so no test
// ever hangs on a tool that does not answer.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct ProgramRun {
  int exit_code = -1;     // -1 when it was killed, ended by a signal or could not start
  bool timed_out = false; // killed at the time limit
  std::string output;     // standard output and standard error together
};

// Runs argv[0] (looked up in PATH) with the arguments, standard input on /dev/null.
ProgramRun run_program(const std::vector<std::string>& argv,
                       std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace e2e
