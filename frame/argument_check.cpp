/*
 * Finds the arguments that no part of the command line understands and words a reason for each, so
 * that a run can be refused before anything is done. refused_arguments() builds the list and the
 * other functions take it: one prints it, one logs it and one ends the process with exit code 1.
 * An empty list makes each of them do nothing. Ending has to come last, or nothing is told or
 * logged.
 */
#include "frame/argument_check.h"

#include "frame/command_line.h"
#include "platform/process_exit.h"
#include "services/program_log.h"
#include "services/start_values.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace frame {

namespace {

bool is_switch(char ch) {
  return ch == '/' || ch == '-';
}

bool is_info_option(std::string_view argument) {
  return argument == "--help" || argument == "-h" || argument == "--version";
}

// is_understood() leaves these out, so one that reaches refused_arguments() is refused wherever it
// stands.
bool is_tool_option(std::string_view argument) {
  return argument == "--check" || argument == "--dump" || argument == "--json";
}

bool is_number(std::string_view argument) {
  // A leading plus is allowed but needs a digit after it: "+5" and "5" are numbers, "+" and "" are
  // not.
  const std::size_t digits = !argument.empty() && argument[0] == '+' ? 1 : 0;
  return argument.size() > digits &&
         std::all_of(argument.begin() + static_cast<std::ptrdiff_t>(digits), argument.end(),
                     [](char ch) { return ch >= '0' && ch <= '9'; });
}

bool is_understood(std::string_view argument) {
  // The services' checks take a C string, and a string_view does not promise a terminator.
  const std::string text(argument);
  return is_command_argument(argument) || is_quiet_argument(argument) ||
         services::is_help_argument(text.c_str()) || services::is_opening_argument(text.c_str()) ||
         is_info_option(argument);
}

// What is wrong with an argument that is not understood; `previous` is the argument before
// it (empty for the first), which a number standing apart most likely belongs to.
std::string why_refused(std::string_view argument, std::string_view previous) {
  // The empty case comes first because the tests below read the first character.
  if (argument.empty()) {
    return "an empty argument";
  }
  if (is_tool_option(argument)) {
    return "it must be the first argument";
  }
  // This has to precede the switch test, which would take the first dash for a command sign.
  if (argument.starts_with("--")) {
    return "unknown option";
  }
  if (is_switch(argument[0])) {
    if (argument.size() == 1) {
      return "no command letter after it";
    }
    // The first two characters alone would be valid here, so the fault lies in what follows them.
    if (is_quiet_argument(argument.substr(0, 2))) {
      return "/Q stands alone";
    }
    return "unknown command " + std::string(argument.substr(0, 2)) +
           " (the commands are /L /K /R /S /P /A /D /F /M /~ /Q)";
  }
  // For /F followed by 300 the advice ends in /F300, provided /F alone passes as a command.
  if (is_number(argument) && is_command_argument(previous)) {
    return "a number stands apart from its command; write it without a blank, as " +
           std::string(previous) + std::string(argument);
  }
  return "not a command (a command begins with / or -)";
}

// The argument as the messages name it; an empty one as "".
std::string shown(const std::string& argument) {
  return argument.empty() ? "\"\"" : argument;
}

} // namespace

std::vector<RefusedArgument> refused_arguments(int argc, char* argv[]) {
  std::vector<RefusedArgument> refused;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (!is_understood(argument)) {
      // The first argument gets an empty predecessor, so the program's name is never taken for a
      // command.
      const std::string_view previous = index > 1 ? argv[index - 1] : "";
      refused.push_back({std::string(argument), why_refused(argument, previous)});
    }
  }
  return refused;
}

void tell_refused_arguments(const std::vector<RefusedArgument>& refused) {
  if (refused.empty()) {
    return;
  }
  for (const RefusedArgument& bad : refused) {
    std::fprintf(stderr, "orb: %s: %s\n", shown(bad.argument).c_str(), bad.why.c_str());
  }
  std::fprintf(stderr, "Usage: orb [/Q] COMMAND...  (orb --help lists the commands)  Nothing was "
                       "run.\n");
  std::fflush(stderr);
}

void log_refused_arguments(const std::vector<RefusedArgument>& refused) {
  for (const RefusedArgument& bad : refused) {
    write_log(("!! Error!  Argument Not Understood: " + shown(bad.argument) + " (" + bad.why +
               ")!  Nothing Run.\n")
                  .c_str());
  }
}

void end_for_refused_arguments(const std::vector<RefusedArgument>& refused) {
  if (!refused.empty()) {
    platform::end_process(1);
  }
}

} // namespace frame
