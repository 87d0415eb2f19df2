/*
 * Pins the byte layout of numbers and text fields by writing into small arrays at odd offsets,
 * then checking both the raw bytes and the values read back.
 */
#include "platform/record_codec.h"

#include <array>
#include <gtest/gtest.h>

TEST(RecordCodec, NumbersAreLittleEndian) {
  std::array<std::uint8_t, 8> bytes{};
  codec::put_u16(bytes, 1, 0xABCD);
  codec::put_u32(bytes, 3, 0x01020304);
  EXPECT_EQ(bytes[1], 0xCD);
  EXPECT_EQ(bytes[2], 0xAB);
  EXPECT_EQ(bytes[3], 0x04);
  EXPECT_EQ(bytes[6], 0x01);
  EXPECT_EQ(codec::get_u16(bytes, 1), 0xABCD);
  // The same two bytes read as signed give 0xABCD - 0x10000 = -21555.
  EXPECT_EQ(codec::get_i16(bytes, 1), static_cast<std::int16_t>(0xABCD));
  EXPECT_EQ(codec::get_u32(bytes, 3), 0x01020304u);
}

TEST(RecordCodec, TextFieldBoundaries) {
  struct Case {
    std::string text;
    std::string stored;
  };
  // A field of 5 bytes holds at most 4 characters and always its NUL.
  const Case cases[] = {
      {"", ""}, {"abc", "abc"}, {"abcd", "abcd"}, {"abcde", "abcd"}, {"abcdef", "abcd"}};
  for (const auto& c : cases) {
    std::array<std::uint8_t, 7> bytes;
    // The nonzero fill exposes writes outside bytes 1 to 5 and padding left unwritten.
    bytes.fill(0xEE);
    codec::put_text(bytes, 1, 5, c.text);
    EXPECT_EQ(codec::get_text(bytes, 1, 5), c.stored) << "text: " << c.text;
    EXPECT_EQ(bytes[0], 0xEE) << "text: " << c.text;
    EXPECT_EQ(bytes[6], 0xEE) << "text: " << c.text;
    // The rest of the field must be zeroed: "abc" checks bytes 4 and 5, "abcd" only byte 5.
    for (std::size_t i = 1 + c.stored.size(); i < 6; ++i) {
      EXPECT_EQ(bytes[i], 0) << "text: " << c.text << " byte " << i;
    }
  }
}

TEST(RecordCodec, TextWithoutNulEndsAtFieldEnd) {
  std::array<std::uint8_t, 6> bytes{'A', 'B', 'C', 'D', 'E', 'F'};
  EXPECT_EQ(codec::get_text(bytes, 1, 4), "BCDE");
}
