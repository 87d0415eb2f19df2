// Decimal numbers in text as the DOS run-time library's conversions read them: an optional
// sign, then digits, anything after them ignored; no digits give 0. What may stand before
// the sign (blanks, tabs, any white space) differs from caller to caller, so each skips that
// first and passes the rest.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Held to 16 bits, as a setting or an instance number is: a value beyond them gives 32767,
// or -32768 with a minus sign.
[[nodiscard]] std::int16_t decimal_held_to_16_bits(std::string_view text);

// Taken as 16 bits, as a node number is: the low 16 bits of the value (of its negation
// with a minus sign).
[[nodiscard]] std::uint16_t decimal_in_16_bits(std::string_view text);

} // namespace platform
