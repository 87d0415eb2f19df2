/*
 * Converts between code-page-437 bytes and Unicode, with kCp437Glyphs as the one table for both
 * directions.
 */
#include "kit/cp437_glyphs.h"

namespace kit {

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    // Three bytes, as for box lines: U+2500 becomes 0xE2 0x94 0x80.
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string cp437_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
    append_utf8(out, kCp437Glyphs[static_cast<unsigned char>(ch)]);
  }
  return out;
}

int cp437_from_code_point(char32_t code_point) {
  // Searches the upper half only, so a code point whose glyph stands below 0x80 gives -1.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    if (kCp437Glyphs[byte] == code_point) {
      return byte;
    }
  }
  return -1;
}

} // namespace kit
