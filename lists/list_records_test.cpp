/*
 * Pins the byte layout of three fixed-size records. Each test fills a record, builds the expected
 * bytes by hand in a zeroed vector, and gives both to expect_layout, which compares the encoded
 * bytes and then decodes them back.
 */
#include "list_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace {

// The caller sizes the buffer to hold offset plus the text; no NUL is written, so the zero fill
// has to supply it.
void place(std::span<std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  std::memcpy(bytes.data() + offset, text.data(), text.size());
}

void place_bytes(std::span<std::uint8_t> bytes, std::size_t offset,
                 std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

template <typename Record>
void expect_layout(const Record& r, const std::vector<std::uint8_t>& want) {
  // The loop indexes want up to kSize, so a wrong size must leave the helper here.
  ASSERT_EQ(want.size(), Record::kSize);
  const auto got = r.encode();
  for (std::size_t i = 0; i < Record::kSize; ++i) {
    EXPECT_EQ(got[i], want[i]) << "byte " << i;
  }
  EXPECT_EQ(Record::decode(got), r);
}

TEST(ListRecords, DirHeaderLayout) {
  DirHeaderRecord r;
  for (std::size_t i = 0; i < r.unused_0.size(); ++i) {
    r.unused_0[i] = static_cast<std::uint8_t>(i + 1);
  }
  // Four different bytes make a wrong byte order visible.
  r.entry_count = 0x01020304;

  std::vector<std::uint8_t> want(144, 0);
  for (std::size_t i = 0; i < 140; ++i) {
    want[i] = static_cast<std::uint8_t>(i + 1);
  }
  place_bytes(want, 140, {0x04, 0x03, 0x02, 0x01});
  expect_layout(r, want);
}

TEST(ListRecords, DirEntryLayout) {
  DirEntryRecord r;
  r.file_name = "FOO     .ZIP";
  r.description = std::string(116, 'd');
  r.excluded_node = 0x0457;
  r.unused_132 = {0xA1, 0xA2, 0xA3, 0xA4};
  r.upload_time = 0x32F0A1B2;
  r.file_size = 0x00989680;

  std::vector<std::uint8_t> want(144, 0);
  place(want, 0, "FOO     .ZIP");
  // Fills bytes 13 to 128, so bytes 12 and 129 must encode as zero.
  place(want, 13, std::string(116, 'd'));
  place_bytes(want, 130, {0x57, 0x04});
  place_bytes(want, 132, {0xA1, 0xA2, 0xA3, 0xA4});
  place_bytes(want, 136, {0xB2, 0xA1, 0xF0, 0x32});
  place_bytes(want, 140, {0x80, 0x96, 0x98, 0x00});
  expect_layout(r, want);
}

TEST(ListRecords, AllowRecordLayout) {
  AllowRecord r;
  r.name = "longname.zip";
  std::vector<std::uint8_t> want(13, 0);
  place(want, 0, "longname.zip");
  expect_layout(r, want);

  AllowRecord readme;
  readme.name = "readme.";
  want.assign(13, 0);
  place(want, 0, "readme.");
  expect_layout(readme, want);
}

} // namespace
