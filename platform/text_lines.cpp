/*
 * Reads a stream byte by byte, as whole lines or as bounded pieces.
 */
#include "platform/text_lines.h"

namespace platform {

bool read_text_line(std::FILE* stream, std::string& line, std::size_t limit) {
  line.clear();
  bool any = false;
  int ch = 0;
  while ((ch = std::getc(stream)) != EOF) {
    any = true;
    if (ch == '\n') {
      line.push_back('\n');
      break;
    }
    // The line feed is not counted: with limit 3, "abcdef\n" gives "abc\n".
    if (line.size() < limit) {
      line.push_back(static_cast<char>(ch));
    }
  }
  return any;
}

bool read_text_piece(std::FILE* stream, std::string& piece, std::size_t limit) {
  piece.clear();
  int ch = 0;
  // Tests the size first, so a full piece does not swallow the next character.
  while (piece.size() < limit && (ch = std::getc(stream)) != EOF) {
    piece.push_back(static_cast<char>(ch));
    if (ch == '\n') {
      break;
    }
  }
  return !piece.empty();
}

} // namespace platform
