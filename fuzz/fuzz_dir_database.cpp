// A directory's file database (*.DIR) read by the file list builder: an entry count that
// does not match the file, names and descriptions without their NUL, any sizes.
#include "fuzz_bbs.h"

#include "file_list_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  tree.put(tree.bbs().data_file("GENERAL.DIR"), fuzz::input(data, size));
  make_list();
  return 0;
}
