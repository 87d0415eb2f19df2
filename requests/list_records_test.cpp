/*
 * Pins the byte layout of the three list records. Each test fills a record, builds the expected
 * bytes by hand from literal offsets, and passes both to expect_layout, so a moved field shows up
 * as a mismatch.
 */
#include "requests/list_records.h"

#include "fixture/record_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace requests {

namespace {

using fixture::Bytes;
using fixture::expect_layout;

TEST(ListRecords, DirHeaderLayout) {
  DirHeaderRecord r;
  // Runs from 1 to 140, which still fits a byte, so no two positions share a value.
  for (std::size_t i = 0; i < r.unused_0.size(); ++i) {
    r.unused_0[i] = static_cast<std::uint8_t>(i + 1);
  }
  r.entry_count = 0x01020304;

  Bytes want(144);
  want.counting(0, 140, 1, 1);
  want.raw(140, {0x04, 0x03, 0x02, 0x01});
  expect_layout(r, want.get());
}

TEST(ListRecords, DirEntryLayout) {
  DirEntryRecord r;
  r.file_name = "FOO     .ZIP";
  // 58 characters leave one byte of the 59-byte field for the NUL.
  r.description = std::string(58, 'd');
  for (std::size_t i = 0; i < r.unused_72.size(); ++i) {
    r.unused_72[i] = static_cast<std::uint8_t>(0x40 + i);
  }
  r.excluded_node = 0x0457;
  r.unused_132 = {0xA1, 0xA2, 0xA3, 0xA4};
  r.upload_time = 0x32F0A1B2;
  r.file_size = 0x00989680;

  Bytes want(144);
  want.text(0, "FOO     .ZIP");
  want.text(13, std::string(58, 'd'));
  want.counting(72, 58, 0x40, 1);
  // Low byte first: 0x0457 is stored as 57 04.
  want.raw(130, {0x57, 0x04});
  want.raw(132, {0xA1, 0xA2, 0xA3, 0xA4});
  want.raw(136, {0xB2, 0xA1, 0xF0, 0x32});
  want.raw(140, {0x80, 0x96, 0x98, 0x00});
  expect_layout(r, want.get());
}

TEST(ListRecords, AllowRecordLayout) {
  AllowRecord r;
  // Twelve characters, the longest name that leaves room for a NUL in 13 bytes.
  r.name = "longname.zip";
  expect_layout(r, Bytes(13).text(0, "longname.zip").get());

  AllowRecord readme;
  readme.name = "readme.";
  expect_layout(readme, Bytes(13).text(0, "readme.").get());
}

} // namespace

} // namespace requests
