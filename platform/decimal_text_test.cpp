/*
 * Runs each text through both conversions side by side, so the table shows where they part: beyond
 * the signed 16-bit range and for negative values.
 */
#include "platform/decimal_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DecimalText, ReadsASignAndLeadingDigitsWithinSixteenBits) {
  struct Case {
    const char* text;
    std::int16_t held;  // decimal_held_to_16_bits
    std::uint16_t kept; // decimal_in_16_bits
  };
  // For "-32769" the held value stops at -32768, while the kept one is 65536 - 32769 = 32767.
  const Case cases[] = {
      {"", 0, 0},
      {"-", 0, 0},
      {"+7", 7, 7},
      {"12abc", 12, 12},
      {"abc12", 0, 0},
      {" 12", 0, 0}, // what stands before the sign is the caller's to skip
      {"--5", 0, 0},
      {"32767", 32767, 32767},
      {"32768", 32767, 32768},
      {"-32768", -32768, 32768},
      {"-32769", -32768, 32767},
      {"65535", 32767, 65535},
      {"65536", 32767, 0},
      {"65537", 32767, 1},
      {"-1", -1, 65535},
      {"99999999999999999999", 32767, 65535}, // 10^20 - 1 keeps its low 16 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::decimal_held_to_16_bits(c.text), c.held) << '"' << c.text << '"';
    EXPECT_EQ(platform::decimal_in_16_bits(c.text), c.kept) << '"' << c.text << '"';
  }
}

} // namespace
