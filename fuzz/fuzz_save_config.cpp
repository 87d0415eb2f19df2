// ZENDAR.CFG read and written back by the editor's save: every line as the sysop or the
// handlers may have left it, settings switched off and on, keys in any case, FDL lines.
#include "fuzz/fuzz_bbs.h"

#include "handlercfg/config_editor.h"
#include "handlercfg/handler_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::net_file, "ZENDAR.CFG", fuzz::input(data, size));
  chk_cfg();
  save_config();
  chk_cfg();
  return 0;
}
