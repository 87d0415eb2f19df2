// The files of a hosted FDL's processing: FDL.CFG (the list's directory), the date mark
// FDL300.MRK and the subscriber list F300.NET, the input cut into three parts of one
// length. The processing then reads the directory's database and hands the newer files to
// the stand-in sender, once per job of at most a hundred subscribers.
#include "fuzz/fuzz_bbs.h"

#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_processing.h"
#include "services/program_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  fdl::reset_fdl_state();
  const std::size_t third = size / 3;
  tree.put(tree.bbs().net_file("FDL.CFG"), fuzz::input(data, third));
  tree.put(tree.bbs().net_file("FDL300.MRK"), fuzz::input(data + third, third));
  tree.put(tree.bbs().net_file("F300.NET"), fuzz::input(data + 2 * third, size - 2 * third));
  orb.command_line = 1;
  orb.thisfdl = 0;
  process_fdl();
  return 0;
}
