// The command line of a nightly event: any arguments (the input split at NUL bytes), parsed
// by the command loop into the globals of each command; the operations themselves are left
// out, so every input reaches the parser.
#include "fuzz/fuzz_bbs.h"

#include "frame/command_line.h"

#include <string>
#include <vector>

namespace {

void no_operation() {}
std::int16_t no_send(const char*) {
  return 0;
}
void no_email(std::uint16_t, const char*, std::uint16_t, std::uint16_t) {}

constexpr frame::CommandOperations kNoOperations = {no_operation, no_operation, no_operation,
                                                    no_send,      no_operation, no_operation,
                                                    no_operation, no_operation, no_email};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  std::vector<std::string> arguments = {"orb"};
  arguments.emplace_back();
  for (const char c : fuzz::input_text(data, size)) {
    if (c == '\0') {
      arguments.emplace_back();
    } else {
      arguments.back() += c;
    }
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  frame::command_loop(static_cast<int>(arguments.size()), argv.data(), kNoOperations);
  return 0;
}
