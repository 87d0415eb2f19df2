/*
 * Feeds fixed texts to the two line readers through in-memory streams and compares all they
 * return. all_of calls a reader until it reports the end. read_text_line drops what exceeds its
 * limit, while read_text_piece leaves it for the next call.
 */
#include "platform/text_lines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Every line (or piece) a reader gives for `text`.
template <typename Read> std::vector<std::string> all_of(std::string text, Read read) {
  // The stream reads from text's own buffer, so the copy must outlive it; the explicit size lets
  // zero bytes through.
  std::FILE* stream = fmemopen(text.data(), text.size(), "r");
  std::vector<std::string> got;
  std::string line;
  while (read(stream, line)) {
    got.push_back(line);
  }
  std::fclose(stream);
  return got;
}

TEST(TextLines, WholeLinesKeepTheirLineFeedAndTheirFirstLimitCharacters) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::vector<std::string> lines;
  };
  // The limit leaves out the line feed: at 5, "abcdef\n" loses its f and gives "abcde\n".
  const Case cases[] = {
      {"", std::string::npos, {}},
      {"one\ntwo\n", std::string::npos, {"one\n", "two\n"}},
      {"one\ntwo", std::string::npos, {"one\n", "two"}},
      {"\n\n", std::string::npos, {"\n", "\n"}},
      {"abcd\nabcde\nabcdef\nabcdefg", 5, {"abcd\n", "abcde\n", "abcde\n", "abcde"}},
      {std::string("a\0b\n", 4), std::string::npos, {std::string("a\0b\n", 4)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        all_of(c.text, [&](std::FILE* s,
                           std::string& l) { return platform::read_text_line(s, l, c.limit); }),
        c.lines)
        << c.text;
  }
}

TEST(TextLines, PiecesAreWhatFgetsGivesForABufferOfLimitPlusOne) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  // Here the line feed counts: at 4, "abcd\n" gives "abcd", then "\n".
  const Case cases[] = {
      {"", {}},
      {"abc\nabcd\nabcde\n", {"abc\n", "abcd", "\n", "abcd", "e\n"}},
      {"abcdefghi", {"abcd", "efgh", "i"}},
      {"\n\nab", {"\n", "\n", "ab"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all_of(c.text, [](std::FILE* s,
                                std::string& p) { return platform::read_text_piece(s, p, 4); }),
              c.pieces)
        << c.text;
  }
}

} // namespace
