// The sysop's tools beside the program: orb --dump [--json] FILE... decodes ORB's binary
// files. It runs before start-up, in any directory, and writes nothing but its output:
// no ORB.LOG line, no file of the BBS.
#pragma once

// True when the first argument names a tool (--dump, or --json before it).
bool is_toolbox_command(int argc, char* argv[]);

// Runs the tool and ends the process with its exit code (1 for arguments it cannot use).
[[noreturn]] void run_toolbox(int argc, char* argv[]);
