// Code page 437 as Unicode from sources other than the program, for checking its glyphs:
// the C library's converter (iconv, of libc-bin) for the printable bytes 0x20-0x7E and
// 0x80-0xFF, and the IBM PC's glyphs of the control bytes 0x01-0x1F and 0x7F written out here
// (iconv keeps those as control characters); 0x00 shows as a blank.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace reliability {

using GlyphTable = std::array<std::string, 256>;

// The UTF-8 glyph of every byte; nullopt when iconv cannot be run or gives something else
// than one character a byte.
std::optional<GlyphTable> independent_cp437_glyphs();

// The UTF-8 form of a CP437 text through the table.
std::string glyphs_of(const GlyphTable& table, std::string_view text);

} // namespace reliability
