#include "shell/text_pages.h"

#include "fixture/fixture_files.h"
#include "fixture/platform_test_support.h"
#include "platform/shared_file_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using platform_test::write_file;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// The line takes length + 2 bytes, so line_of(77) is 79 bytes, the most one read can take, and
// line_of(78) needs a second read for its line end alone.
std::string line_of(std::size_t length) {
  return std::string(length, 'x') + "\r\n";
}

std::vector<std::int64_t> starts_of(const shell::PageTable& table) {
  std::vector<std::int64_t> starts;
  for (std::size_t page = 0; page < table.size(); ++page) {
    starts.push_back(table.start(page));
  }
  return starts;
}

struct IndexCase {
  const char* name;
  std::string bytes;
  std::vector<std::int64_t> starts;
};

// Page starts as the 78-character text-mode reads give them.
std::vector<IndexCase> index_cases() {
  return {
      {"empty file", "", {0}},
      {"19 lines", repeat("a\r\n", 19), {0}},
      {"exactly 20 lines", repeat("a\r\n", 20), {0, 60}},
      {"21 lines", repeat("a\r\n", 21), {0, 60}},
      {"40 lines", repeat("a\r\n", 40), {0, 60, 120}},
      {"lone LF ends lines", repeat("a\n", 20), {0, 40}},
      {"77 characters take one read", repeat(line_of(77), 20), {0, 1580}},
      {"78 characters take two reads", repeat(line_of(78), 10), {0, 800}},
      {"200 characters take three reads", repeat(line_of(200), 7), {0, 6 * 202 + 156}},
      {"no line end, 19 reads", std::string(19 * 78, 'x'), {0}},
      {"no line end, 20 reads", std::string(19 * 78 + 1, 'x'), {0, 19 * 78 + 1}},
      {"no line end, 20 full reads", std::string(1560, 'x'), {0, 1560}},
      {"no line end, 1561 characters", std::string(1561, 'x'), {0, 1560}},
      {"lone CR is a character", repeat(std::string("\r") + line_of(77), 10), {0, 800}},
      {"CR CR LF is a CR and a line end", repeat("\r\r\n", 20), {0, 60}},
      {"CR before the end of text is a character", repeat("a\r\n", 19) + "\r", {0, 58}},
      {"Ctrl-Z ends the text", repeat("a\r\n", 20) + "\x1A" + repeat("a\r\n", 100), {0, 60}},
      {"nothing after a Ctrl-Z counts", repeat("a\r\n", 19) + "\x1A" + repeat("a\r\n", 9), {0}},
      {"NUL bytes are characters", std::string(1560, '\0') + "z", {0, 1560}},
  };
}

TEST(PageIndexer, FindsThePageStartsOfTheReads) {
  for (const IndexCase& c : index_cases()) {
    shell::PageIndexer indexer;
    const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    // A Ctrl-Z in the text ends it; the starts found tell where.
    static_cast<void>(indexer.feed({data, c.bytes.size()}));
    EXPECT_EQ(starts_of(indexer.finish()), c.starts) << c.name;
  }
}

TEST(PageIndexer, GivesTheSameStartsWhateverTheBlockSize) {
  for (const IndexCase& c : index_cases()) {
    for (const std::size_t block : {1, 2, 3, 7, 79, 4096}) {
      shell::PageIndexer indexer;
      const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
      for (std::size_t at = 0; at < c.bytes.size(); at += block) {
        // A Ctrl-Z in the text ends it; the starts found tell where.
        static_cast<void>(indexer.feed({data + at, std::min(block, c.bytes.size() - at)}));
      }
      EXPECT_EQ(starts_of(indexer.finish()), c.starts) << c.name << ", blocks of " << block;
    }
  }
}

// Page starts found by making the reads one by one, as a text stream does: a read ends at
// its line end (LF, or CR LF) or after 78 characters, and a Ctrl-Z ends the text.
std::vector<std::int64_t> starts_by_reads(const std::string& bytes) {
  std::vector<std::int64_t> starts{0};
  std::size_t at = 0;
  int reads = 0;
  bool ended = false;
  // A Ctrl-Z that stands where a read would begin is caught here, so it makes no empty read. One
  // met in the inner loop cuts short a read that already has characters, and that read counts.
  while (!ended && at < bytes.size() && bytes[at] != '\x1A') {
    std::size_t characters = 0;
    // The loop stops at 78 characters without a look at the next byte, so a line of exactly 78
    // leaves its line end to a read of its own.
    while (characters < 78 && at < bytes.size()) {
      if (bytes[at] == '\x1A') {
        ended = true;
        break;
      }
      if (bytes[at] == '\n' ||
          (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')) {
        at += bytes[at] == '\r' ? 2 : 1;
        break;
      }
      ++at;
      ++characters;
    }
    // The start is kept even when the read reached the end of the text: 20 lines of 3 bytes give 0
    // and 60.
    if (++reads % 20 == 0) {
      starts.push_back(static_cast<std::int64_t>(at));
    }
  }
  return starts;
}

// Texts of mixed lines: empty, short, around one read and several reads long, with CR LF,
// LF and lone CRs, so that line ends fall on every place of the 64-byte steps the index pass
// takes, and pages start inside them.
std::string mixed_text(unsigned seed, std::size_t size, int longest) {
  std::string text;
  unsigned state = seed;
  const auto next = [&state](int below) {
    // Unsigned arithmetic wraps, so a seed gives the same text on each run. The low bits of such a
    // generator repeat soon, hence the shift before the remainder.
    state = state * 1103515245U + 12345U;
    return static_cast<int>((state >> 8) % static_cast<unsigned>(below));
  };
  while (text.size() < size) {
    const int length = next(4) == 0 ? 0 : next(longest + 1);
    for (int i = 0; i < length; ++i) {
      text += next(40) == 0 ? '\r' : static_cast<char>('a' + next(26));
    }
    text += next(3) == 0 ? "\n" : "\r\n";
  }
  return text;
}

TEST(PageIndexer, MixedTextsGiveThePageStartsOfTheReadsMadeOneByOne) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"short lines", mixed_text(1, 50'000, 20)},
      {"lines about one read long", mixed_text(2, 50'000, 90)},
      {"long lines", mixed_text(3, 50'000, 400)},
      {"a line end at every byte of a chunk", repeat(std::string(63, 'x') + "\r\n", 200)},
      {"CR LF split between blocks", repeat(line_of(77), 200)},
  };
  cases.push_back(
      {"Ctrl-Z inside a chunk", cases[1].bytes.substr(0, 20'037) + "\x1A" + cases[2].bytes});
  for (const Case& c : cases) {
    const std::vector<std::int64_t> expected = starts_by_reads(c.bytes);
    for (const std::size_t block :
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{78},
          std::size_t{4096}, c.bytes.size()}) {
      shell::PageIndexer indexer;
      const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
      for (std::size_t at = 0; at < c.bytes.size(); at += block) {
        // A Ctrl-Z in the text ends it; the starts found tell where.
        static_cast<void>(indexer.feed({data + at, std::min(block, c.bytes.size() - at)}));
      }
      EXPECT_EQ(starts_of(indexer.finish()), expected) << c.name << ", blocks of " << block;
    }
  }
}

// The reads of the pages, one after the other, are the reads a text stream of the shared
// file access gives with a 79-byte buffer, and every page but the last holds 20 of them.
TEST(TextPages, PagesHoldTheReadsOfTheTextStream) {
  const fixture::TempTree dir;
  for (const IndexCase& c : index_cases()) {
    if (c.bytes.find('\0') != std::string::npos) {
      continue; // a line read cannot tell a NUL from its end
    }
    const std::string path = (dir.root() / "TEXT.TXT").string();
    write_file(path, c.bytes);

    std::vector<std::string> stream_reads;
    std::FILE* stream = fsh_open(path.c_str(), "r");
    ASSERT_NE(stream, nullptr) << c.name;
    char buffer[79];
    while (std::fgets(buffer, sizeof buffer, stream) != nullptr) {
      stream_reads.emplace_back(buffer);
    }
    fsh_close(stream);

    const int handle = sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary);
    ASSERT_NE(handle, -1) << c.name;
    const std::vector<std::int64_t> starts = starts_of(shell::index_text_pages(handle));
    EXPECT_EQ(starts, c.starts) << c.name;
    std::vector<std::string> page_reads;
    for (std::size_t page = 0; page < starts.size(); ++page) {
      const std::vector<std::string> reads = shell::read_text_page(handle, starts[page]);
      if (page + 1 < starts.size()) {
        EXPECT_EQ(reads.size(), 20U) << c.name << ", page " << page + 1;
      }
      page_reads.insert(page_reads.end(), reads.begin(), reads.end());
    }
    sh_close(handle);
    EXPECT_EQ(page_reads, stream_reads) << c.name;
  }
}

TEST(PageTable, FindsEveryStartAcrossItsAnchors) {
  shell::PageTable table;
  std::vector<std::int64_t> starts{0};
  std::int64_t start = 0;
  for (int page = 1; page < 1000; ++page) {
    // The distances run 97, 194 and so on to 1552 at page 16, then 68 at page 17, and never pass
    // 1580, the largest that add takes. 1000 pages reach the anchors of pages 256, 512 and 768.
    start += (page * 97) % 1581;
    ASSERT_TRUE(table.add(start));
    starts.push_back(start);
  }
  EXPECT_EQ(starts_of(table), starts);
}

TEST(TextPages, ReadsOfAPage) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> reads;
  };
  // The control-byte text gives its length because it holds a NUL. The Ctrl-Z text is split into
  // two literals, as the c and d after \x1A would be read as further hex digits.
  const Case cases[] = {
      {"line ends become one LF", "ab\r\ncd\nef", {"ab\n", "cd\n", "ef"}},
      {"200 characters",
       line_of(200),
       {std::string(78, 'x'), std::string(78, 'x'), std::string(44, 'x') + "\n"}},
      {"control bytes stay",
       std::string("\x1B[2J\a\b\0\r!\n", 10),
       {std::string("\x1B[2J\a\b\0\r!\n", 10)}},
      {"Ctrl-Z ends the page",
       "ab\r\n\x1A"
       "cd\r\n",
       {"ab\n"}},
      {"a CR at the end stays", "ab\r", {"ab\r"}},
      {"at most 20 reads", repeat("a\n", 25), std::vector<std::string>(20, "a\n")},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(shell::page_reads({data, c.bytes.size()}), c.reads) << c.name;
  }
}

// A page start beyond 4 GiB is reached with a 64-bit seek (the file is sparse).
TEST(TextPages, ReadsAPageBeyondFourGigabytes) {
  const fixture::TempTree dir;
  const std::string path = (dir.root() / "HUGE.TXT").string();
  const std::int64_t far = (std::int64_t{5} << 30) + 3;
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_NE(fd, -1);
  const char text[] = "far away\r\n";
  ASSERT_EQ(::pwrite(fd, text, std::strlen(text), far), static_cast<ssize_t>(std::strlen(text)));
  ::close(fd);

  const int handle = sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary);
  ASSERT_NE(handle, -1);
  EXPECT_EQ(shell::read_text_page(handle, far), std::vector<std::string>{"far away\n"});
  sh_close(handle);
}

} // namespace
