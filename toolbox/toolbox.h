// The sysop's tools beside the program: orb --check tells what start-up would find here,
// orb --dump [--json] FILE... decodes ORB's binary files. They run before start-up, in any
// directory, and write nothing but their output: no ORB.LOG line, no file of the BBS.
#pragma once

namespace toolbox {

// True when the first argument names a tool (--check, --dump, or --json before --dump).
[[nodiscard]] bool is_toolbox_command(int argc, char* argv[]);

// Runs the tool and ends the process with its exit code (1 for arguments it cannot use).
[[noreturn]] void run_toolbox(int argc, char* argv[]);

} // namespace toolbox
