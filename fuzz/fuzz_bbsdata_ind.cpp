// BBSDATA.IND, whose length gives the node count, beside the fixture's BBSDATA.NET: a count
// that says more nodes than the node list holds, or an odd length.
#include "fuzz_bbs.h"

#include "node_list.h"
#include "node_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::net_file, "BBSDATA.IND",
                             fuzz::input(data, size));
  // Only the reading of the file is under test, not its answer.
  static_cast<void>(select_kestrel_network());
  if (auto reader = NodeListReader::open()) {
    NodeRecord record;
    while (reader->next(record)) {
    }
  }
  search_net_listing(1, "@");
  return 0;
}
