#include "bbs_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Writes the characters of text at offset; the NUL after them comes from the zeroed image.
void place(std::span<std::uint8_t> bytes, std::size_t offset, std::string_view text) {
  std::memcpy(bytes.data() + offset, text.data(), text.size());
}

template <std::size_t N> void fill_pattern(std::array<std::uint8_t, N>& raw, std::uint8_t seed) {
  for (std::size_t i = 0; i < N; ++i) {
    raw[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
}

template <std::size_t N>
void place_pattern(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t seed) {
  for (std::size_t i = 0; i < N; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(seed + i * 7);
  }
}

template <typename Record>
void expect_layout(const Record& r, const std::vector<std::uint8_t>& want) {
  ASSERT_EQ(want.size(), Record::kSize);
  const auto got = r.encode();
  for (std::size_t i = 0; i < Record::kSize; ++i) {
    EXPECT_EQ(got[i], want[i]) << "byte " << i;
  }
  EXPECT_EQ(Record::decode(got), r);
}

TEST(BbsRecords, ConfigImageLayout) {
  ConfigRecord r;
  fill_pattern(r.unused_0, 0x11);
  r.data_path = "C:\\BBS\\DATA\\";
  r.sysop_path = std::string(80, 'S');
  fill_pattern(r.unused_366, 0x22);
  r.bbs_name = std::string(63, 'B');
  r.sysop_name = "The Sysop";
  fill_pattern(r.unused_917, 0x33);
  r.wwiv_node = 0x04D2;
  fill_pattern(r.unused_956, 0x44);
  r.max_dirs = 0xA164;
  fill_pattern(r.unused_5634, 0x55);

  std::vector<std::uint8_t> want(5660, 0);
  place_pattern<204>(want, 0, 0x11);
  place(want, 204, "C:\\BBS\\DATA\\");
  place(want, 285, std::string(80, 'S'));
  place_pattern<406>(want, 366, 0x22);
  place(want, 772, std::string(63, 'B'));
  place(want, 836, "The Sysop");
  place_pattern<37>(want, 917, 0x33);
  want[954] = 0xD2;
  want[955] = 0x04;
  place_pattern<4676>(want, 956, 0x44);
  want[5632] = 0x64;
  want[5633] = 0xA1;
  place_pattern<26>(want, 5634, 0x55);
  expect_layout(r, want);
}

TEST(BbsRecords, NetworkRecordLayout) {
  NetworkRecord r;
  r.type = 0x07;
  r.name = "KESTREL NET 15c";
  r.directory = std::string(68, 'D');
  r.node = 0xBEEF;
  fill_pattern(r.unused_88, 0x66);

  std::vector<std::uint8_t> want(100, 0);
  want[0] = 0x07;
  place(want, 1, "KESTREL NET 15c");
  place(want, 17, std::string(68, 'D'));
  want[86] = 0xEF;
  want[87] = 0xBE;
  place_pattern<12>(want, 88, 0x66);
  expect_layout(r, want);
}

TEST(BbsRecords, DirsRecordLayout) {
  DirsRecord r;
  r.name = std::string(40, 'N');
  r.dir_file = "UBSYSOP8";
  r.path = "C:\\BBS\\FILES\\SYSOP\\";
  r.flags = 0x8041;
  fill_pattern(r.unused_139, 0x77);

  std::vector<std::uint8_t> want(141, 0);
  place(want, 0, std::string(40, 'N'));
  place(want, 41, "UBSYSOP8");
  place(want, 50, "C:\\BBS\\FILES\\SYSOP\\");
  want[137] = 0x41;
  want[138] = 0x80;
  place_pattern<2>(want, 139, 0x77);
  expect_layout(r, want);
}

TEST(BbsRecords, NodeRecordLayout) {
  NodeRecord r;
  r.node = 0x7FFF;
  r.listing_text = "555-123-4567";
  r.system_name = std::string(52, 'R');

  std::vector<std::uint8_t> want(68, 0);
  want[0] = 0xFF;
  want[1] = 0x7F;
  place(want, 2, "555-123-4567");
  place(want, 15, std::string(52, 'R'));
  expect_layout(r, want);
}

TEST(BbsRecords, NodeIndexRecordLayout) {
  NodeIndexRecord r;
  r.node = 0x1234;
  expect_layout(r, {0x34, 0x12});
}

TEST(BbsRecords, TextFillingItsFieldEndsAtTheFieldEnd) {
  // A name of 16 bytes without NUL must not run into the directory that follows it.
  NetworkRecord::Bytes bytes{};
  place(bytes, 1, "ABCDEFGHIJKLMNOP");
  place(bytes, 17, "C:\\NET\\");
  const NetworkRecord r = NetworkRecord::decode(bytes);
  EXPECT_EQ(r.name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(r.directory, "C:\\NET\\");
}

TEST(BbsRecords, FileImageKeepsWholeRecordsOnly) {
  // NETWORKS.DAT of 250 bytes holds two records and half of a third.
  std::vector<NetworkRecord> networks(2);
  networks[0].name = "WWIVNET";
  networks[1].name = "KESTREL";
  networks[1].node = 77;
  std::vector<std::uint8_t> image = record::encode_all<NetworkRecord>(networks);
  ASSERT_EQ(image.size(), 200u);
  image.resize(250, 0xAA);
  EXPECT_EQ(record::decode_all<NetworkRecord>(image), networks);
}

} // namespace
