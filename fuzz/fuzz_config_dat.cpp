// CONFIG.DAT as the BBS software may leave it: any length, any bytes in its fields.
#include "fuzz/fuzz_bbs.h"

#include "bbsdata/bbs_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::main_file, "CONFIG.DAT",
                             fuzz::input(data, size));
  read_config_dat();
  return 0;
}
