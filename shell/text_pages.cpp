#include "shell/text_pages.h"

#include "platform/shared_file_access.h"

#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace shell {

namespace {

constexpr unsigned char kCtrlZ = 0x1A;

// The index pass reads blocks this large: big enough that the system calls cost nothing
// next to the search for line feeds, small enough to stay in the cache.
constexpr std::size_t kIndexBlock = 64 * 1024;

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

namespace {

constexpr std::size_t kChunk = 64;

// The line feeds of 64 bytes: bit i set where byte i is one, and how many there are.
struct ChunkLineFeeds {
  std::uint64_t mask = 0;
  std::int64_t count = 0;
};

ChunkLineFeeds chunk_line_feeds(const unsigned char* bytes) {
#if defined(__SSE2__)
  const __m128i line_feed = _mm_set1_epi8('\n');
  const auto equal = [&](std::size_t at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), line_feed);
  };
  const auto bits = [](__m128i found) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(found)));
  };
  const __m128i e0 = equal(0);
  const __m128i e1 = equal(16);
  const __m128i e2 = equal(32);
  const __m128i e3 = equal(48);
  // Each equal byte is -1: the negated sum counts the line feeds of a column, 0 to 4.
  const __m128i zero = _mm_setzero_si128();
  const __m128i columns =
      _mm_sub_epi8(zero, _mm_add_epi8(_mm_add_epi8(e0, e1), _mm_add_epi8(e2, e3)));
  const __m128i sums = _mm_sad_epu8(columns, zero);
  return {bits(e0) | bits(e1) << 16 | bits(e2) << 32 | bits(e3) << 48,
          _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums))};
#else
  ChunkLineFeeds found;
  for (std::size_t i = 0; i < kChunk; ++i) {
    const bool line_feed = bytes[i] == '\n';
    found.mask |= static_cast<std::uint64_t>(line_feed) << i;
    found.count += line_feed ? 1 : 0;
  }
  return found;
#endif
}

} // namespace

#if defined(__x86_64__)
// Built twice, for processors with AVX2 and the newer bit instructions (x86-64-v3) and for
// every other one; the loader picks the one the processor runs. Only feed calls it, below,
// where the compilers see both builds.
[[gnu::target_clones("arch=x86-64-v3", "default")]]
#endif
bool PageIndexer::take_block(std::span<const unsigned char> block) {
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
  // 64 bytes at a time, the counts kept in locals (the line start counted from the start of
  // the block; it may lie in an earlier one). When the lines that end in the chunk stay
  // short of the next page start, its first and last line feed and their number are all it
  // takes: every line that ends after the first one is shorter than a read, so it takes one
  // read whatever its line end. That is worked out without a branch on whether the chunk
  // holds a line feed at all, which no predictor can guess in a text of mixed line lengths:
  // with none, the count is 0 and so are the reads added, and the line start stays.
  std::int64_t reads = reads_;
  std::int64_t line_start = line_start_ - offset_;
  std::int64_t next_page_read = next_page_read_;
  std::size_t position = 0;
  for (; position + kChunk <= size; position += kChunk) {
    const ChunkLineFeeds found = chunk_line_feeds(data + position);
    const std::int64_t any = found.count > 0 ? 1 : 0;
    const auto first = static_cast<std::int64_t>(position) + (std::countr_zero(found.mask) & 63);
    const std::int64_t cr = first > 0 ? data[first - 1] == '\r' : last_was_cr_;
    // The first line takes one read more than its full 78-character pieces. Its length is
    // never negative when the chunk holds a line feed (a CR before it belongs to the line).
    const auto length = static_cast<std::uint64_t>(first - cr - line_start);
    const std::int64_t more = any * static_cast<std::int64_t>(length / kReadLength) + found.count;
    if (reads + more < next_page_read) {
      reads += more;
      const std::int64_t after_last =
          static_cast<std::int64_t>(position + kChunk) - std::countl_zero(found.mask | 1);
      line_start ^= (line_start ^ after_last) & -any;
      continue;
    }
    // The lines one by one, as end_line_at and add_line take them, in the locals: the page
    // starts after the read that completes the page, inside the line when that read is one
    // of its full pieces.
    for (std::uint64_t mask = found.mask; mask != 0; mask &= mask - 1) {
      const auto lf = static_cast<std::int64_t>(position) + std::countr_zero(mask);
      const std::int64_t line_cr = lf > 0 ? data[lf - 1] == '\r' : last_was_cr_;
      const std::int64_t line_reads = (lf - line_cr - line_start) / kReadLength + 1;
      reads += line_reads;
      while (reads >= next_page_read && !table_full_) {
        const std::int64_t piece = line_reads - (reads - next_page_read);
        const std::int64_t page_start =
            piece < line_reads ? line_start + piece * kReadLength : lf + 1;
        table_full_ = !starts_.add(offset_ + page_start);
        next_page_read += kReadsPerPage;
      }
      line_start = lf + 1;
    }
  }
  reads_ = reads;
  line_start_ = offset_ + line_start;
  next_page_read_ = next_page_read;
  for (; position < size; ++position) {
    if (data[position] == '\n') {
      end_line_at(data, position);
    }
  }
  if (size > 0) {
    last_was_cr_ = data[size - 1] == '\r';
  }
  offset_ += static_cast<std::int64_t>(size);
  return !ended_;
}

bool PageIndexer::feed(std::span<const unsigned char> block) {
  return take_block(block);
}

void PageIndexer::end_line_at(const unsigned char* data, std::size_t lf) {
  const std::int64_t lf_offset = offset_ + static_cast<std::int64_t>(lf);
  // A CR right before the LF (possibly the last byte of the block before) makes the pair one
  // line end; any other CR is a character of the line.
  const bool crlf = lf > 0 ? data[lf - 1] == '\r' : last_was_cr_;
  const std::int64_t end_bytes = crlf ? 2 : 1;
  add_line(line_start_, lf_offset + 1 - end_bytes - line_start_, true, end_bytes);
  line_start_ = lf_offset + 1;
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
  const std::size_t got = sh_read_up_to(handle, buffer.data(), buffer.size());
  return page_reads({buffer.data(), got});
}

} // namespace shell
