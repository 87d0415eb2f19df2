// The command-line road: the help screen and the loop over the command arguments.
//
// Each argument is at most one command. An argument is a command when its first character
// is "/" or "-" and its second a command letter (L K R S P A D F M, either case) or "~";
// the command's text is the rest of the argument without its first blank. Markers or
// hyphens further into an argument are data (a file name such as C:\MY-FILE.ZIP or a
// Linux path such as /srv/files/a.zip), never another command. "/Q" (or "-Q") as a whole
// argument silences the tunes and bells of the commands after it. Start-up refuses any
// other argument before a command runs (argument_check.h).
//
// A command logs "Command : <argument>" in ORB.LOG, sets orb.command_line (1; 3 for /~),
// hands its inputs over in the globals of orb and runs one operation:
//
//   /L<node>              destination_node; request_file_list
//   /K<node>              destination_node; request_pgp_key
//   /R<file>@<node>       cmd_file, destination_node; request_file
//   /S<path>@<node>       cmd_file, destination_node, targsys, targuser 1; send_file
//   /S<path>@&<list>      the same with destination_node 0xFFFD and node_list
//   /P<path>#<fdl>        cmd_file, thisfdl ("##" reads as "#"); send_to_fdl
//   /A<fdl> /D<fdl>       thisfdl; add_fdl, drop_fdl
//   /F<fdl>               thisfdl (0, all hosted FDLs, when blank); process_fdl
//   /M<path>@<node>       email of the file to the node
//   /M<path>@&<list>      email to every node of the list file (in the network directory)
//   /~<path>              email to every node of BBSDATA.NET
//
// File parts are turned to upper case (DOS names; the path look-up ignores case), except
// the path of /~, which is taken as typed. A number is read as decimal after blanks and an
// optional sign, and what follows its digits is ignored. A node part must give 1 to 65535
// and an FDL part -32768 to 32767 (a blank FDL part is 0); a part without digits or out of
// range runs nothing: "!! Error!  Bad Node Number in <argument> (1 to 65535)!  Nothing
// Sent." (or "Bad FDL Number ... (-32768 to 32767)") on the console and in ORB.LOG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

// The operations the commands run. Each reads its inputs from the globals of orb that the
// command has set.
struct CommandOperations {
  void (*request_file_list)();
  void (*request_pgp_key)();
  void (*request_file)();
  std::int16_t (*send_file)(const char* path);
  void (*send_to_fdl)();
  void (*add_fdl)();
  void (*drop_fdl)();
  void (*process_fdl)();
  void (*email)(std::uint16_t node, const char* path, std::uint16_t main_type,
                std::uint16_t minor_type);
};

// The operations of the program.
[[nodiscard]] const CommandOperations& program_operations();

// True when the argument is a command: "/" or "-", then a command letter or "~".
[[nodiscard]] bool is_command_argument(std::string_view argument);

// True for "/Q" or "-Q" (either case), the whole argument.
[[nodiscard]] bool is_quiet_argument(std::string_view argument);

// One piece of the help screen: a console colour and the bytes written in it.
struct HelpText {
  int colour;
  std::string text;
};

// The pieces of the help screen in order, with their exact line ends.
[[nodiscard]] std::vector<HelpText> help_screen_texts();

// Clears the screen and prints the help screen on the console.
void help_screen();

// Runs the commands of argv[1] ... argv[argc - 1] in order with the program's operations.
// Leaves orb.command_line non-zero when any command ran.
void command_loop(int argc, char* argv[]);

// The same with the given operations.
void command_loop(int argc, char* argv[], const CommandOperations& operations);

} // namespace frame
