// A text shown by the viewer (news texts, the network log, received lists): the page index
// over any bytes, long lines, CR without LF, Ctrl-Z, and paging to the end and back. The
// index, fed in uneven blocks and in the viewer's own sweep over the file, must find the
// pages that reading the text read by read gives.
#include "fuzz/fuzz_bbs.h"

#include "kit/window_kit.h"
#include "platform/shared_handles.h"
#include "shell/text_pages.h"
#include "shell/text_viewer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// The page starts of reading the text as DOS text mode reads it, 78 characters or one line
// a read (CR LF reads as one line feed, a lone LF ends a line too, a Ctrl-Z ends the text),
// a new page after every 20th read.
std::vector<std::int64_t> pages_read_by_read(const std::uint8_t* data, std::size_t size) {
  std::vector<std::int64_t> starts = {0};
  std::size_t at = 0;
  int reads = 0;
  while (at < size && data[at] != 0x1A) {
    int taken = 0;
    while (at < size && data[at] != 0x1A) {
      const bool cr_lf = data[at] == '\r' && at + 1 < size && data[at + 1] == '\n';
      const bool line_end = cr_lf || data[at] == '\n';
      at += cr_lf ? 2 : 1;
      ++taken;
      if (line_end || taken == shell::kReadLength) {
        break;
      }
    }
    if (++reads % shell::kReadsPerPage == 0) {
      starts.push_back(static_cast<std::int64_t>(at));
    }
  }
  return starts;
}

bool same_pages(const shell::PageTable& table, const std::vector<std::int64_t>& starts) {
  if (table.size() != starts.size()) {
    return false;
  }
  for (std::size_t page = 0; page < starts.size(); ++page) {
    if (table.start(page) != starts[page]) {
      return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  shell::PageIndexer indexer;
  for (std::size_t at = 0; at < size;) {
    const std::size_t block = std::min<std::size_t>(size - at, 1 + data[at] % 97);
    if (!indexer.feed(std::span(data + at, block))) {
      break;
    }
    at += block;
  }
  const shell::PageTable pages = indexer.finish();
  tree.put(tree.bbs().net_file("KESTREL.NWS"), fuzz::input(data, size));
  const shell::PageTable swept = shell::index_text_pages(
      platform::open_file("C:\\BBS\\KESTREL\\KESTREL.NWS", kOpenReadOnly | kOpenBinary).get());
  const std::vector<std::int64_t> expected = pages_read_by_read(data, size);
  if (!same_pages(pages, expected) || !same_pages(swept, expected)) {
    std::abort();
  }
  kit::push_keys({kit::kKeyEnd, kit::kKeyPgUp, kit::kKeyPgDn, kit::kKeyHome, kit::kKeyPgDn,
                  kit::kKeyEnter, kit::kKeyEsc});
  view_news();
  return 0;
}
