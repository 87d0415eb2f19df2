// ZENDAR.CFG, shared with the receive-side handlers and edited by hand: any lines, keys in
// any case, values too long for their settings, numbers out of range.
#include "fuzz/fuzz_bbs.h"

#include "handlercfg/handler_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::net_file, "ZENDAR.CFG", fuzz::input(data, size));
  chk_cfg();
  return 0;
}
