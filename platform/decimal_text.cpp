/*
 * Both conversions share the sign and digit scan and differ only in overflow: one stops at the
 * limits of 16 bits, the other wraps around.
 */
#include "platform/decimal_text.h"

#include <algorithm>

namespace platform {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The position after an optional sign, and whether the sign was a minus.
std::size_t after_sign(std::string_view text, bool& negative) {
  negative = !text.empty() && text[0] == '-';
  return !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
}

} // namespace

std::int16_t decimal_held_to_16_bits(std::string_view text) {
  bool negative = false;
  long value = 0;
  for (std::size_t at = after_sign(text, negative); at < text.size() && is_digit(text[at]); ++at) {
    // Capped at 32768, one above the positive limit, so that -32768 stays reachable; the cap also
    // keeps long digit strings from overflowing value.
    value = std::min(value * 10 + (text[at] - '0'), 32768L);
  }
  return static_cast<std::int16_t>(negative ? -value : std::min(value, 32767L));
}

std::uint16_t decimal_in_16_bits(std::string_view text) {
  bool negative = false;
  std::uint16_t value = 0;
  for (std::size_t at = after_sign(text, negative); at < text.size() && is_digit(text[at]); ++at) {
    value = static_cast<std::uint16_t>(value * 10 + (text[at] - '0'));
  }
  return negative ? static_cast<std::uint16_t>(-value) : value;
}

} // namespace platform
