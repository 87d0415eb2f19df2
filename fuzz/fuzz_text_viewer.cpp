// A text shown by the viewer (news texts, the network log, received lists): the page index
// over any bytes, long lines, CR without LF, Ctrl-Z, and paging to the end and back.
#include "fuzz_bbs.h"

#include "text_pages.h"
#include "text_viewer.h"
#include "window_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  // The index fed in uneven blocks must find the same pages as the viewer's one sweep.
  shell::PageIndexer indexer;
  for (std::size_t at = 0; at < size;) {
    const std::size_t block = std::min<std::size_t>(size - at, 1 + data[at] % 97);
    if (!indexer.feed(std::span(data + at, block))) {
      break;
    }
    at += block;
  }
  const shell::PageTable pages = indexer.finish();
  for (std::size_t page = 0; page < pages.size(); ++page) {
    pages.start(page);
  }
  tree.put(tree.bbs().net_file("KESTREL.NWS"), fuzz::input(data, size));
  kit::push_keys({kit::kKeyEnd, kit::kKeyPgUp, kit::kKeyPgDn, kit::kKeyHome, kit::kKeyPgDn,
                  kit::kKeyEnter, kit::kKeyEsc});
  view_news();
  return 0;
}
