// How the code-page-437 bytes of the screen reach a terminal: ORB_CHARSET chooses one of
// three forms, and without it the locale does (a UTF-8 codeset: utf8; any other: ascii).
//
// - utf8: every byte as the Unicode glyph of its code-page-437 character;
// - cp437: every byte as itself, for terminals that speak code page 437;
// - ascii: box and shade characters as the terminal's line-drawing set where it has one,
//   else + - | and #; other bytes above 0x7F as '?'.
//
// In each form a control byte of a text (0x01-0x1F, 0x7F) never reaches the terminal as
// itself: utf8 shows its glyph, cp437 and ascii a '?' (arrows become < > ^ v in ascii).
#pragma once

#include <string>
#include <string_view>

namespace kit {

enum class Charset { utf8, cp437, ascii };

// The form ORB_CHARSET names ("utf8" or "utf-8", "cp437", "ascii", in any case), or none
// when it is unset or names none of them.
bool charset_from_environment(Charset& charset);

// The form a terminal gets: ORB_CHARSET's, else utf8 when the locale's codeset is UTF-8,
// else ascii. Sets the locale's character type from the environment.
Charset terminal_charset();

// The line-drawing piece a box or shade character of code page 437 stands for.
enum class LinePiece {
  none,
  horizontal,
  vertical,
  upper_left,
  upper_right,
  lower_left,
  lower_right,
  left_tee,
  right_tee,
  top_tee,
  bottom_tee,
  cross,
  shade,
  block,
};

LinePiece line_piece(unsigned char ch);

// The plain ASCII character for a cell's byte in the ascii form (without a line-drawing
// set).
char ascii_form(unsigned char ch);

// The byte a cp437 terminal is sent for a cell's byte.
unsigned char cp437_form(unsigned char ch);

// A text of code-page-437 bytes as it is written in a line in the form.
std::string encode_text(std::string_view text, Charset charset);

} // namespace kit
