#include "program_state.h"

#include <cstdio>

int main() {
  std::printf("%s Version %s\n", kProgramName, kVersion);
  return 0;
}
