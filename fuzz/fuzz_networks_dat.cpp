// NETWORKS.DAT: any number of records, a partial one at the end, names without their NUL,
// several KESTREL records; then the KESTREL selection and the node count it leads to.
#include "fuzz/fuzz_bbs.h"

#include "bbsdata/bbs_config.h"
#include "bbsdata/node_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::data_file, "NETWORKS.DAT",
                             fuzz::input(data, size));
  read_config_dat();
  // Only the reading of the file is under test, not its answer.
  static_cast<void>(bbsdata::select_kestrel_network());
  return 0;
}
