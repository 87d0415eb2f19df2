// BBSDATA.IND, whose length gives the node count, beside the fixture's BBSDATA.NET: a count
// that says more nodes than the node list holds, or an odd length.
#include "fuzz/fuzz_bbs.h"

#include "bbsdata/node_list.h"
#include "bbsdata/node_lookup.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::net_file, "BBSDATA.IND",
                             fuzz::input(data, size));
  // Only the reading of the file is under test, not its answer.
  static_cast<void>(bbsdata::select_kestrel_network());
  if (auto reader = bbsdata::NodeListReader::open()) {
    bbsdata::NodeRecord record;
    while (reader->next(record)) {
    }
  }
  search_net_listing(1, "@");
  return 0;
}
