// FBACKHDR.NET of the network software, which names the FDL coordinator on its control-D
// lines: any lines, numbers out of range, lines shorter than their markers.
#include "fuzz/fuzz_bbs.h"

#include "handlercfg/handler_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::net_file, "FBACKHDR.NET",
                             fuzz::input(data, size));
  chk_cfg();
  return 0;
}
