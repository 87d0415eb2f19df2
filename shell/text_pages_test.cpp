#include "text_pages.h"

#include "platform_test_support.h"
#include "shared_file_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using platform_test::TempDir;
using platform_test::write_file;

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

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
      {"lone CR is a character", repeat("\r" + line_of(77), 10), {0, 800}},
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
    indexer.feed({data, c.bytes.size()});
    EXPECT_EQ(starts_of(indexer.finish()), c.starts) << c.name;
  }
}

TEST(PageIndexer, GivesTheSameStartsWhateverTheBlockSize) {
  for (const IndexCase& c : index_cases()) {
    for (const std::size_t block : {1, 2, 3, 7, 79, 4096}) {
      shell::PageIndexer indexer;
      const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
      for (std::size_t at = 0; at < c.bytes.size(); at += block) {
        indexer.feed({data + at, std::min(block, c.bytes.size() - at)});
      }
      EXPECT_EQ(starts_of(indexer.finish()), c.starts) << c.name << ", blocks of " << block;
    }
  }
}

// The reads of the pages, one after the other, are the reads a text stream of the shared
// file access gives with a 79-byte buffer, and every page but the last holds 20 of them.
TEST(TextPages, PagesHoldTheReadsOfTheTextStream) {
  TempDir dir;
  for (const IndexCase& c : index_cases()) {
    if (c.bytes.find('\0') != std::string::npos) {
      continue; // a line read cannot tell a NUL from its end
    }
    const std::string path = dir / "TEXT.TXT";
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
  TempDir dir;
  const std::string path = dir / "HUGE.TXT";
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
