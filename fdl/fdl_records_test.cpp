#include "fdl_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(FdlRecords, FdlDataLayout) {
  FdlDataRecord r;
  r.name = std::string(60, 'n');
  r.number = -300;
  r.host = 0xC350;
  for (std::size_t i = 0; i < r.unused_65.size(); ++i) {
    r.unused_65[i] = static_cast<std::uint8_t>(0x80 + i);
  }

  std::vector<std::uint8_t> want(110, 0);
  std::memset(want.data(), 'n', 60);
  want[61] = 0xD4; // -300 is 0xFED4
  want[62] = 0xFE;
  want[63] = 0x50;
  want[64] = 0xC3;
  for (std::size_t i = 0; i < 45; ++i) {
    want[65 + i] = static_cast<std::uint8_t>(0x80 + i);
  }

  const auto got = r.encode();
  for (std::size_t i = 0; i < FdlDataRecord::kSize; ++i) {
    EXPECT_EQ(got[i], want[i]) << "byte " << i;
  }
  EXPECT_EQ(FdlDataRecord::decode(got), r);
}

TEST(FdlRecords, CatalogueKeepsWholeRecordsOnly) {
  std::vector<FdlDataRecord> fdls(3);
  fdls[0].number = 100;
  fdls[1].number = 200;
  fdls[2].number = 300;
  std::vector<std::uint8_t> image = record::encode_all<FdlDataRecord>(fdls);
  image.resize(image.size() - 1);
  const auto back = record::decode_all<FdlDataRecord>(image);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].number, 200);
}

} // namespace
