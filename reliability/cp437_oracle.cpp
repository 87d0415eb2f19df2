/*
 * Builds a table from byte to UTF-8 glyph by sending the printable bytes through iconv and filling
 * in the rest from constants, then translates texts with it.
 */
#include "reliability/cp437_oracle.h"

#include "reliability/child_process.h"

#include <chrono>

namespace reliability {

namespace {

// The glyphs of 0x00-0x1F as the PC draws them.
constexpr const char* kControlGlyphs[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};
constexpr const char* kDeleteGlyph = "⌂";

} // namespace

std::optional<GlyphTable> independent_cp437_glyphs() {
  // Each printable byte on a line of its own.
  ChildPlan plan;
  plan.arguments = {"/usr/bin/iconv", "-f", "CP437", "-t", "UTF-8"};
  plan.directory = "/";
  plan.input = ChildInput::keys;
  // 223 bytes with a line feed each make 446, well within the 4096 that Child::start accepts as
  // keys.
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte != 0x7F) {
      plan.keys += static_cast<char>(byte);
      plan.keys += '\n';
    }
  }
  const ChildResult result = run_child(plan, std::chrono::seconds(10));
  if (result.exit_code != 0) {
    return std::nullopt;
  }
  GlyphTable table;
  for (int byte = 0; byte < 0x20; ++byte) {
    table[static_cast<std::size_t>(byte)] = kControlGlyphs[byte];
  }
  table[0x7F] = kDeleteGlyph;
  std::size_t at = 0;
  for (int byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) {
      continue;
    }
    // Lines come back in the order sent: " \n" for 0x20 gives end 1, and the next line starts at
    // 2.
    const std::size_t end = result.output.find('\n', at);
    if (end == std::string::npos || end == at) {
      return std::nullopt;
    }
    table[static_cast<std::size_t>(byte)] = result.output.substr(at, end - at);
    at = end + 1;
  }
  // Standard error lands in the same output, so a stray message also voids the table.
  if (at != result.output.size()) {
    return std::nullopt;
  }
  return table;
}

std::string glyphs_of(const GlyphTable& table, std::string_view text) {
  std::string out;
  for (const char c : text) {
    // A plain char may be negative from 0x80 up; the cast keeps the index within 0 to 255.
    out += table[static_cast<unsigned char>(c)];
  }
  return out;
}

} // namespace reliability
