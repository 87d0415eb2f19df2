// A file list received from another node (L12.FTS in the list directory), scanned by the
// file request for the wanted name: long lines, lines without line ends, marker bytes,
// matches anywhere. Every question takes its default, so the scan reads the whole list.
#include "fuzz/fuzz_bbs.h"

#include "kit/window_kit.h"
#include "requests/requests.h"
#include "services/program_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input(tree.bbs().alt_dir() / "L12.FTS", fuzz::input(data, size));
  orb.disp_node = 12;
  kit::push_text("FOO.ZIP");
  kit::push_keys({kit::kKeyEnter});
  request_file();
  return 0;
}
