/*
 * Hands the arguments to run_orb and returns 0 afterwards.
 */
#include "startup.h"

int main(int argc, char* argv[]) {
  run_orb(argc, argv);
}
