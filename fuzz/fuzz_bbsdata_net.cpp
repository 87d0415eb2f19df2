// BBSDATA.NET without its index: the node count comes from its length, and the lookup and
// the listing read its records (names without their NUL, a partial record at the end).
#include "fuzz/fuzz_bbs.h"

#include "bbsdata/node_list.h"
#include "bbsdata/node_lookup.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  std::error_code ignored;
  std::filesystem::remove(tree.bbs().net_file("BBSDATA.IND"), ignored);
  tree.put(tree.bbs().net_file("BBSDATA.NET"), fuzz::input(data, size));
  search_net_listing(1, "@");
  search_net_listing(1, "BBS");
  show_net_listing();
  return 0;
}
