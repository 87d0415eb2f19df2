#include "platform/process_exit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

std::vector<ExitHook>& hooks() {
  static std::vector<ExitHook> registered;
  return registered;
}

} // namespace

void on_exit(ExitHook hook) {
  auto& list = hooks();
  if (std::find(list.begin(), list.end(), hook) == list.end()) {
    list.push_back(hook);
  }
}

void clear_exit_hooks() {
  hooks().clear();
}

void end_process(int code, ExitKind kind) {
  // Take the list first, so a hook that ends the process itself cannot run the others twice.
  std::vector<ExitHook> list;
  list.swap(hooks());
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    (*it)(kind);
  }
  std::fflush(nullptr);
  std::exit(code);
}

} // namespace platform
