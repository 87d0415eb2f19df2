// FDLDATA.FDL, the network's FDL catalogue: any number of records, a partial one at the
// end, names without their NUL; looked up, and listed beside the subscriptions.
#include "fuzz/fuzz_bbs.h"

#include "fdl/fdl_catalogue.h"
#include "shell/text_viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  fdl::reset_fdl_state();
  fdl::fdl_state.view_file = view_titled_file;
  tree.put(tree.bbs().net_file("FDLDATA.FDL"), fuzz::input(data, size));
  for (const std::int16_t fdl : {100, 200, 300, 0, -1}) {
    // Only the reading of the records is under test, not its answer.
    static_cast<void>(get_fdl(fdl));
  }
  fdl::fdl_state.listmode = 0;
  list_fdls();
  fdl::fdl_state.listmode = 1;
  list_fdls();
  return 0;
}
