/*
 * Decides which form a terminal is sent and turns code-page-437 bytes into that form.
 * terminal_charset tries the environment variable first and asks the locale only when that gives
 * nothing. encode_text takes the form as an argument: it hands a utf8 text whole to cp437_to_utf8
 * and puts other texts through cp437_form or ascii_form byte by byte. ascii_form leans on
 * line_piece, so box bytes are classified in one place.
 */
#include "kit/charset.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>

#include "kit/cp437_glyphs.h"

namespace kit {

// Writes `charset` only when it returns true; on an unset or unknown value the caller's variable
// stays as it was.
bool charset_from_environment(Charset& charset) {
  const char* value = std::getenv("ORB_CHARSET");
  if (value == nullptr) {
    return false;
  }
  std::string name;
  for (const char* p = value; *p != '\0'; ++p) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  if (name == "utf8" || name == "utf-8") {
    charset = Charset::utf8;
  } else if (name == "cp437") {
    charset = Charset::cp437;
  } else if (name == "ascii") {
    charset = Charset::ascii;
  } else {
    return false;
  }
  return true;
}

Charset terminal_charset() {
  Charset charset = Charset::utf8;
  if (charset_from_environment(charset)) {
    return charset;
  }
  // A program starts in the "C" locale, so without this call nl_langinfo would not report the
  // user's codeset and a UTF-8 terminal would get ascii.
  std::setlocale(LC_CTYPE, "");
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? Charset::utf8 : Charset::ascii;
}

// Single, double and mixed lines fall together: 0xDA, 0xC9, 0xD5 and 0xD6 are all upper_left.
LinePiece line_piece(unsigned char ch) {
  switch (ch) {
  case 0xB3:
  case 0xBA:
    return LinePiece::vertical;
  case 0xC4:
  case 0xCD:
    return LinePiece::horizontal;
  case 0xDA:
  case 0xC9:
  case 0xD5:
  case 0xD6:
    return LinePiece::upper_left;
  case 0xBF:
  case 0xBB:
  case 0xB8:
  case 0xB7:
    return LinePiece::upper_right;
  case 0xC0:
  case 0xC8:
  case 0xD4:
  case 0xD3:
    return LinePiece::lower_left;
  case 0xD9:
  case 0xBC:
  case 0xBE:
  case 0xBD:
    return LinePiece::lower_right;
  case 0xC3:
  case 0xCC:
  case 0xC6:
  case 0xC7:
    return LinePiece::left_tee;
  case 0xB4:
  case 0xB9:
  case 0xB5:
  case 0xB6:
    return LinePiece::right_tee;
  case 0xC2:
  case 0xCB:
  case 0xD1:
  case 0xD2:
    return LinePiece::top_tee;
  case 0xC1:
  case 0xCA:
  case 0xCF:
  case 0xD0:
    return LinePiece::bottom_tee;
  case 0xC5:
  case 0xCE:
  case 0xD8:
  case 0xD7:
    return LinePiece::cross;
  case 0xB0:
  case 0xB1:
  case 0xB2:
    return LinePiece::shade;
  case 0xDB:
  case 0xDC:
  case 0xDD:
  case 0xDE:
  case 0xDF:
  case 0xFE:
    return LinePiece::block;
  default:
    return LinePiece::none;
  }
}

char ascii_form(unsigned char ch) {
  switch (line_piece(ch)) {
  case LinePiece::horizontal:
    return '-';
  case LinePiece::vertical:
    return '|';
  case LinePiece::shade:
  case LinePiece::block:
    return '#';
  case LinePiece::none:
    break;
  // Corners, tees and the cross: 0xDA is upper_left and ends here as '+', while a letter is `none`
  // and goes on to the second switch.
  default:
    return '+';
  }
  switch (ch) {
  case 0x00:
  case 0xFF:
    return ' ';
  case 0x10:
  case 0x1A:
    return '>';
  case 0x11:
  case 0x1B:
    return '<';
  case 0x18:
  case 0x1E:
    return '^';
  case 0x19:
  case 0x1F:
    return 'v';
  default:
    return ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
  }
}

unsigned char cp437_form(unsigned char ch) {
  if (ch == 0x00) {
    return ' ';
  }
  return ch < 0x20 || ch == 0x7F ? '?' : ch;
}

std::string encode_text(std::string_view text, Charset charset) {
  if (charset == Charset::utf8) {
    return cp437_to_utf8(text);
  }
  std::string out;
  // Both forms left here give one byte for each byte, so this size is exact.
  out.reserve(text.size());
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    out += charset == Charset::cp437 ? static_cast<char>(cp437_form(byte)) : ascii_form(byte);
  }
  return out;
}

} // namespace kit
