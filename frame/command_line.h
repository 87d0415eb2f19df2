// The command-line road: the help screen and the loop over the command arguments.
#pragma once

// Prints the help screen on the console.
void help_screen();

// Runs the commands of the arguments, one argument after the other; each command sets
// orb.command_line. No commands are known yet, so every argument is passed over.
void command_loop(int argc, char* argv[]);
