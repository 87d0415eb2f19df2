// The program's entry: start-up, configuration discovery, the KESTREL check and the three
// roads (help, command line, interactive shell).
#pragma once

namespace frame {

// Runs the whole program and ends the process through platform::end_process: 0 after help,
// the command line or the interactive shell; 1 when no configuration is found, KESTREL is
// not a network of the system, CONFIG.DAT cannot be opened or the sender is missing.
// Before any of it, an argument --help or -h prints the command summary and --version the
// version on standard output, without configuration and without a line in ORB.LOG (0; 1
// when the text could not be written).
[[noreturn]] void run_orb(int argc, char* argv[]);

} // namespace frame
