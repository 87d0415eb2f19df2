/*
 * Compares BBS records with byte images written out by hand. The layout tests give a record
 * distinct values, place the same values in a Bytes image at literal offsets and hand both to
 * expect_layout, so a field that moves or changes width shows against the numbers kept here.
 * Compile-time checks put good and bad field tables to fields_tile. The last two tests decode a
 * text that fills its field and a file image cut inside a record.
 */
#include "bbsdata/bbs_records.h"

#include "fixture/record_bytes.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace bbsdata {

namespace {

using fixture::Bytes;
using fixture::expect_layout;

// Counts up from the seed in steps of 7, modulo 256: seed 0x11 gives 0x11, 0x18, 0x1F. As 7 is
// odd, no value comes back within 256 bytes, so a shifted run shows. The counting calls on the
// expected image must use the same seed and step.
template <std::size_t N> void fill_pattern(std::array<std::uint8_t, N>& raw, std::uint8_t seed) {
  for (std::size_t i = 0; i < N; ++i) {
    raw[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
}

// A record of a number and a text, for the tiling check: it holds when the fields cover
// the record exactly and each width fits its member.
template <std::size_t Size, std::size_t NumberWidth, std::size_t TextAt, std::size_t TextWidth>
struct TwoFields {
  static constexpr std::size_t kSize = Size;
  std::uint16_t number = 0;
  std::string text;
  // The number is fixed at offset 0, so a table tiles when TextAt equals NumberWidth and TextAt +
  // TextWidth equals Size.
  static constexpr std::tuple kFields{
      record::Field{"number", 0, NumberWidth, record::Kind::number, &TwoFields::number},
      record::Field{"text", TextAt, TextWidth, record::Kind::text, &TwoFields::text},
  };
};

static_assert(record::fields_tile<TwoFields<6, 2, 2, 4>>());
static_assert(!record::fields_tile<TwoFields<6, 2, 3, 3>>()); // a gap
static_assert(!record::fields_tile<TwoFields<6, 2, 1, 5>>()); // an overlap
static_assert(!record::fields_tile<TwoFields<7, 2, 2, 4>>()); // the last byte left over
// This table does tile, 4 + 2 = 6, so the number's width against its member is what must reject
// it.
static_assert(!record::fields_tile<TwoFields<6, 4, 4, 2>>()); // 4 bytes for a 16-bit member

TEST(BbsRecords, ConfigImageLayout) {
  ConfigRecord r;
  fill_pattern(r.unused_0, 0x11);
  r.data_path = "C:\\BBS\\DATA\\";
  // 80 characters from offset 285 end at 364, which leaves one byte before unused_366: the longest
  // text with room for a NUL.
  r.sysop_path = std::string(80, 'S');
  fill_pattern(r.unused_366, 0x22);
  r.bbs_name = std::string(50, 'B');
  fill_pattern(r.unused_823, 0x88);
  r.sysop_name = "The Sysop";
  fill_pattern(r.unused_887, 0x99);
  fill_pattern(r.unused_917, 0x33);
  r.wwiv_node = 0x04D2;
  fill_pattern(r.unused_956, 0x44);
  // The two bytes differ, so a wrong byte order would show: 0xA164 is expected as 64 A1.
  r.max_dirs = 0xA164;
  fill_pattern(r.unused_5634, 0x55);

  Bytes want(5660);
  want.counting(0, 204, 0x11, 7);
  want.text(204, "C:\\BBS\\DATA\\");
  want.text(285, std::string(80, 'S'));
  want.counting(366, 406, 0x22, 7);
  want.text(772, std::string(50, 'B'));
  want.counting(823, 13, 0x88, 7);
  want.text(836, "The Sysop");
  want.counting(887, 30, 0x99, 7);
  want.counting(917, 37, 0x33, 7);
  want.raw(954, {0xD2, 0x04});
  want.counting(956, 4676, 0x44, 7);
  want.raw(5632, {0x64, 0xA1});
  want.counting(5634, 26, 0x55, 7);
  expect_layout(r, want.get());
}

TEST(BbsRecords, NetworkRecordLayout) {
  NetworkRecord r;
  r.type = 0x07;
  r.name = "KESTREL NET 15c";
  r.directory = std::string(68, 'D');
  r.node = 0xBEEF;
  fill_pattern(r.unused_88, 0x66);

  Bytes want(100);
  want.raw(0, {0x07});
  want.text(1, "KESTREL NET 15c");
  want.text(17, std::string(68, 'D'));
  want.raw(86, {0xEF, 0xBE});
  want.counting(88, 12, 0x66, 7);
  expect_layout(r, want.get());
}

TEST(BbsRecords, DirsRecordLayout) {
  DirsRecord r;
  r.name = std::string(40, 'N');
  r.dir_file = "UBSYSOP8";
  r.path = "C:\\BBS\\FILES\\SYSOP\\";
  fill_pattern(r.unused_131, 0xAA);
  r.flags = 0x8041;
  fill_pattern(r.unused_139, 0x77);

  Bytes want(141);
  want.text(0, std::string(40, 'N'));
  want.text(41, "UBSYSOP8");
  want.text(50, "C:\\BBS\\FILES\\SYSOP\\");
  want.counting(131, 6, 0xAA, 7);
  want.raw(137, {0x41, 0x80});
  want.counting(139, 2, 0x77, 7);
  expect_layout(r, want.get());
}

TEST(BbsRecords, NodeRecordLayout) {
  NodeRecord r;
  r.node = 0x7FFF;
  r.listing_text = "555-123-4567";
  r.system_name = std::string(39, 'R');
  fill_pattern(r.unused_55, 0xBB);

  Bytes want(68);
  want.raw(0, {0xFF, 0x7F});
  want.text(2, "555-123-4567");
  want.text(15, std::string(39, 'R'));
  want.counting(55, 13, 0xBB, 7);
  expect_layout(r, want.get());
}

TEST(BbsRecords, NodeIndexRecordLayout) {
  NodeIndexRecord r;
  r.node = 0x1234;
  expect_layout(r, {0x34, 0x12});
}

TEST(BbsRecords, TextFillingItsFieldEndsAtTheFieldEnd) {
  // A name of 16 bytes without NUL must not run into the directory that follows it.
  const std::vector<std::uint8_t> bytes =
      Bytes(NetworkRecord::kSize).text(1, "ABCDEFGHIJKLMNOP").text(17, "C:\\NET\\").get();
  // A span of fixed extent needs exactly kSize bytes behind it, which holds because the image was
  // built with that size.
  const NetworkRecord r =
      NetworkRecord::decode(std::span<const std::uint8_t, NetworkRecord::kSize>(bytes));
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
  // The 200 encoded bytes stay and 50 bytes of filler follow; 250 / 100 is 2, so the rest must add
  // no record.
  image.resize(250, 0xAA);
  EXPECT_EQ(record::decode_all<NetworkRecord>(image), networks);
}

} // namespace

} // namespace bbsdata
