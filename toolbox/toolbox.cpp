/*
 * Decides from the command line whether the process is a tool run and, if it is, carries it out
 * and ends the process. is_toolbox_command looks at the first argument alone; run_toolbox then
 * reads them all into one ToolArguments, checks the combination, calls run_check or run_dump, and
 * exits with the code it got, or with 1 after a usage text.
 */
#include "toolbox/toolbox.h"

#include "platform/process_exit.h"
#include "toolbox/config_check.h"
#include "toolbox/file_dump.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace toolbox {

namespace {

struct ToolArguments {
  bool check = false;
  bool dump = false;
  bool json = false;
  bool bad = false;
  std::vector<std::string> files;
};

// Options come anywhere before "--"; everything else, and all after "--", are files.
ToolArguments parse(int argc, char* argv[]) {
  ToolArguments tool;
  bool options = true;
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (options && argument == "--") {
      options = false;
    } else if (options && argument == "--check") {
      tool.check = true;
    } else if (options && argument == "--dump") {
      tool.dump = true;
    } else if (options && argument == "--json") {
      tool.json = true;
    } else if (options && argument.size() > 1 && argument.front() == '-') {
      // Parsing goes on, so each unknown option is named before the usage text.
      std::fprintf(stderr, "orb: unknown option %s\n", argv[index]);
      tool.bad = true;
    } else {
      tool.files.emplace_back(argument);
    }
  }
  return tool;
}

} // namespace

bool is_toolbox_command(int argc, char* argv[]) {
  if (argc < 2) {
    return false;
  }
  const std::string_view first = argv[1];
  return first == "--check" || first == "--dump" || first == "--json";
}

void run_toolbox(int argc, char* argv[]) {
  const ToolArguments tool = parse(argc, argv);
  int code = 1;
  // check == dump holds when neither or both are given, so "--json x" alone ends here with code 1.
  if (tool.bad || tool.check == tool.dump || (tool.check && (tool.json || !tool.files.empty()))) {
    std::fprintf(stderr, "Usage: orb --check\n       orb --dump [--json] FILE...\n");
  } else if (tool.check) {
    code = run_check();
  } else {
    code = run_dump(tool.files, tool.json);
  }
  std::fflush(stderr);
  platform::end_process(code, platform::ExitKind::abrupt);
}

} // namespace toolbox
