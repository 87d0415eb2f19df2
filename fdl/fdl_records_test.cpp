/*
 * Pins the byte layout of a catalogue record and the handling of a torn catalogue.
 */
#include "fdl/fdl_records.h"

#include "fixture/record_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace fdl {

namespace {

TEST(FdlRecords, FdlDataLayout) {
  FdlDataRecord r;
  r.name = std::string(60, 'n');
  r.number = -300;
  // This is 50000, above the signed 16-bit limit of 32767, so a host read as signed would turn
  // negative.
  r.host = 0xC350;
  for (std::size_t i = 0; i < r.unused_65.size(); ++i) {
    r.unused_65[i] = static_cast<std::uint8_t>(0x80 + i);
  }

  fixture::Bytes want(110);
  want.text(0, std::string(60, 'n'));
  want.raw(61, {0xD4, 0xFE}); // -300 is 0xFED4
  want.raw(63, {0x50, 0xC3});
  want.counting(65, 45, 0x80, 1);
  fixture::expect_layout(r, want.get());
}

TEST(FdlRecords, CatalogueKeepsWholeRecordsOnly) {
  std::vector<FdlDataRecord> fdls(3);
  fdls[0].number = 100;
  fdls[1].number = 200;
  fdls[2].number = 300;
  std::vector<std::uint8_t> image = record::encode_all<FdlDataRecord>(fdls);
  // Three records take 330 bytes; of the remaining 329 only two records are whole, and the third
  // is dropped.
  image.resize(image.size() - 1);
  const auto back = record::decode_all<FdlDataRecord>(image);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].number, 200);
}

} // namespace

} // namespace fdl
