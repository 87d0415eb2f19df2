#include "text_pages.h"

#include "shared_file_access.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

namespace shell {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;

// The index pass reads blocks this large: big enough that the system calls cost nothing
// next to the search for line feeds, small enough to stay in the cache.
constexpr std::size_t kIndexBlock = 256 * 1024;

static_assert(sizeof(long) >= sizeof(std::int64_t), "seeks must reach beyond 4 GiB");

} // namespace

PageTable::PageTable() : anchors_{0}, distances_{0} {}

bool PageTable::add(std::int64_t start) {
  try {
    distances_.push_back(static_cast<std::uint16_t>(start - last_));
    if ((distances_.size() - 1) % kAnchorEvery == 0) {
      try {
        anchors_.push_back(start);
      } catch (const std::bad_alloc&) {
        distances_.pop_back();
        return false;
      }
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  last_ = start;
  return true;
}

std::int64_t PageTable::start(std::size_t page) const {
  const std::size_t anchor = page / kAnchorEvery;
  std::int64_t offset = anchors_[anchor];
  for (std::size_t i = anchor * kAnchorEvery + 1; i <= page; ++i) {
    offset += distances_[i];
  }
  return offset;
}

bool PageIndexer::feed(std::span<const unsigned char> block) {
  if (ended_) {
    return false;
  }
  const unsigned char* data = block.data();
  std::size_t size = block.size();
  if (const void* ctrl_z = std::memchr(data, kCtrlZ, size)) {
    size = static_cast<std::size_t>(static_cast<const unsigned char*>(ctrl_z) - data);
    ended_ = true;
    text_end_ = offset_ + static_cast<std::int64_t>(size);
  }
  std::size_t position = 0;
  while (position < size) {
    const void* found = std::memchr(data + position, '\n', size - position);
    if (found == nullptr) {
      break;
    }
    const auto lf = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - data);
    const std::int64_t lf_offset = offset_ + static_cast<std::int64_t>(lf);
    // A CR right before the LF (possibly the last byte of the block before) makes the pair
    // one line end; any other CR is a character of the line.
    const bool crlf = lf > 0 ? data[lf - 1] == '\r' : last_was_cr_;
    const std::int64_t end_bytes = crlf ? 2 : 1;
    add_line(line_start_, lf_offset + 1 - end_bytes - line_start_, true, end_bytes);
    line_start_ = lf_offset + 1;
    position = lf + 1;
  }
  if (size > 0) {
    last_was_cr_ = data[size - 1] == '\r';
  }
  offset_ += static_cast<std::int64_t>(size);
  return !ended_;
}

PageTable PageIndexer::finish() {
  if (text_end_ < 0) {
    text_end_ = offset_;
  }
  if (text_end_ > line_start_) {
    add_line(line_start_, text_end_ - line_start_, false, 0);
  }
  return std::move(starts_);
}

void PageIndexer::add_line(std::int64_t start, std::int64_t characters, bool line_end,
                           std::int64_t end_bytes) {
  // A line with its line end takes one read more than its full 78-character pieces (the
  // last read holds the rest and the line end); a last line without one takes its pieces.
  const std::int64_t reads =
      line_end ? characters / kReadLength + 1 : (characters + kReadLength - 1) / kReadLength;
  reads_ += reads;
  while (reads_ >= next_page_read_ && !table_full_) {
    const std::int64_t piece = reads - (reads_ - next_page_read_);
    const std::int64_t page_start =
        piece < reads ? start + piece * kReadLength : start + characters + end_bytes;
    // Without memory for more page starts the pages found so far stay viewable.
    table_full_ = !starts_.add(page_start);
    next_page_read_ += kReadsPerPage;
  }
}

PageTable index_text_pages(int handle) {
  PageIndexer indexer;
  if (sh_lseek(handle, 0, SEEK_SET) != 0) {
    return indexer.finish();
  }
  std::vector<unsigned char> block(kIndexBlock);
  for (;;) {
    const int got = sh_read(handle, block.data(), static_cast<unsigned>(block.size()));
    if (got <= 0 || !indexer.feed({block.data(), static_cast<std::size_t>(got)})) {
      break;
    }
  }
  return indexer.finish();
}

std::vector<std::string> page_reads(std::span<const unsigned char> bytes) {
  std::vector<std::string> reads;
  std::size_t size = bytes.size();
  std::size_t position = 0;
  while (reads.size() < static_cast<std::size_t>(kReadsPerPage) && position < size) {
    std::string text;
    while (text.size() < static_cast<std::size_t>(kReadLength) && position < size) {
      const unsigned char ch = bytes[position];
      if (ch == kCtrlZ) {
        size = position;
        break;
      }
      if (ch == '\r' && position + 1 < size && bytes[position + 1] == '\n') {
        text += '\n';
        position += 2;
        break;
      }
      text += static_cast<char>(ch);
      ++position;
      if (ch == '\n') {
        break;
      }
    }
    if (text.empty()) {
      break;
    }
    reads.push_back(std::move(text));
  }
  return reads;
}

std::vector<std::string> read_text_page(int handle, std::int64_t page_start) {
  if (sh_lseek(handle, page_start, SEEK_SET) != page_start) {
    return {};
  }
  std::array<unsigned char, kPageBytes> buffer{};
  std::size_t got = 0;
  while (got < buffer.size()) {
    const int n = sh_read(handle, buffer.data() + got, static_cast<unsigned>(buffer.size() - got));
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return page_reads({buffer.data(), got});
}

} // namespace shell
