// File names from the command line, the request form, received lists and the databases:
// align, stripfn and the other name helpers on any bytes.
#include "fuzz/fuzz_bbs.h"

#include "outbound/sender_handoff.h"
#include "requests/allow_lookup.h"
#include "requests/file_list_builder.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::input_text(data, size);
  std::string aligned(text);
  align(aligned);
  stripfn(text);
  stripfn(aligned);
  requests::allow_canonical_name(text);
  fixname(text);
  outbound::sent_file_name(text);
  outbound::node_number_of(text);
  return 0;
}
