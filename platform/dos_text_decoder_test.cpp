#include "platform/dos_text_decoder.h"

#include "fixture/platform_test_support.h"
#include "platform/shared_file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using platform_test::TempDir;
using platform_test::write_file;

// The text of DOS bytes, made one byte at a time: CR LF is a line feed, a Ctrl-Z ends it.
std::string text_of(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
    if (bytes[i] != '\r' || i + 1 == bytes.size() || bytes[i + 1] != '\n') {
      text += bytes[i];
    }
  }
  return text;
}

// That text in the pieces fgets gives with a buffer of limit + 1 characters.
std::vector<std::string> pieces_of(const std::string& text, std::size_t limit) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t line_end = text.find('\n', at);
    const std::size_t end =
        std::min(line_end == std::string::npos ? text.size() : line_end + 1, at + limit);
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  return pieces;
}

// The pieces fgets gives from a text stream of the shared file access, with a buffer of
// limit + 1 characters.
std::vector<std::string> stream_pieces(const std::string& path, int limit) {
  std::vector<std::string> pieces;
  std::FILE* stream = fsh_open(path.c_str(), "r");
  std::vector<char> buffer(static_cast<std::size_t>(limit) + 1);
  while (stream != nullptr && std::fgets(buffer.data(), limit + 1, stream) != nullptr) {
    pieces.emplace_back(buffer.data());
  }
  fsh_close(stream);
  return pieces;
}

std::vector<std::string> reader_pieces(const std::string& path, int limit) {
  std::vector<std::string> pieces;
  std::FILE* binary = fsh_open(path.c_str(), "rb");
  platform::DosTextReader reader(binary);
  std::string piece;
  while (binary != nullptr && reader.read_line(piece, static_cast<std::size_t>(limit))) {
    pieces.push_back(piece);
  }
  fsh_close(binary);
  return pieces;
}

// The reader and the text stream give the pieces of the text, also where a CR LF, a lone CR
// or a Ctrl-Z falls on the edge of one of their blocks.
TEST(DosTextReader, ReadsTheLinesATextStreamReads) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::string mixed;
  for (int i = 0; mixed.size() < 40'000; ++i) {
    mixed += std::string(static_cast<std::size_t>(i * 7 % 131), static_cast<char>('a' + i % 26));
    mixed += i % 5 == 0 ? "\r" : "";
    mixed += i % 3 == 0 ? "\n" : "\r\n";
  }
  const std::vector<Case> cases = {
      {"mixed lines", mixed},
      {"CR LF across a block edge", std::string(8191, 'x') + "\r\nafter\r\n"},
      {"lone CR at a block edge", std::string(8191, 'x') + "\ry\r\n"},
      {"CR at the end of the file", std::string(8191, 'x') + "\r"},
      {"Ctrl-Z after a block", std::string(8192, 'x') + "\x1A" + "lost\r\n"},
      {"Ctrl-Z after a CR", "a\r\x1A"
                            "b"},
      {"empty", ""},
  };
  TempDir dir;
  const std::string path = dir / "TEXT.TXT";
  for (const Case& c : cases) {
    write_file(path, c.bytes);
    for (const int limit : {1, 80, 5000}) {
      const auto expected = pieces_of(text_of(c.bytes), static_cast<std::size_t>(limit));
      EXPECT_EQ(reader_pieces(path, limit), expected) << c.name << ", pieces of " << limit;
      EXPECT_EQ(stream_pieces(path, limit), expected) << c.name << ", pieces of " << limit;
    }
  }
}

} // namespace
