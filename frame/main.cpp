#include "frame/startup.h"

#include <csignal>

int main(int argc, char* argv[]) {
  // Under a file-size limit a write past it then fails (EFBIG) instead of ending the
  // program, so every write path cuts back what it began and reports the failure.
  std::signal(SIGXFSZ, SIG_IGN);
  frame::run_orb(argc, argv);
}
