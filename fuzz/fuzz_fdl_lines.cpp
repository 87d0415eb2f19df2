// The FDL lines of ZENDAR.CFG and the hosted lists of FDL.CFG: the first half of the input
// is ZENDAR.CFG, the second FDL.CFG. Both are listed, checked, and ZENDAR.CFG is rewritten
// by a drop and an add of subscription lines.
#include "fuzz/fuzz_bbs.h"

#include "fdl/fdl_catalogue.h"
#include "shell/text_viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  fdl::reset_fdl_state();
  fdl::fdl_state.view_file = view_titled_file;
  const std::size_t half = size / 2;
  tree.put(tree.bbs().net_file("ZENDAR.CFG"), fuzz::input(data, half));
  tree.put(tree.bbs().net_file("FDL.CFG"), fuzz::input(data + half, size - half));
  fdl::fdl_state.listmode = 0;
  list_fdls();
  fdl::fdl_state.listmode = 1;
  list_fdls();
  // Only the reading of the lines is under test, not its answer.
  static_cast<void>(check_for_fdl(100));
  remove_fdl_line(100);
  add_fdl_line(200, "GENERAL", "C:\\BBS\\FILES\\GENERAL\\");
  add_fdl_line(200, "KESTFILE", "C:\\BBS\\FILES\\KESTREL\\");
  return 0;
}
