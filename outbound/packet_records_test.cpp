/*
 * Pins the byte layout of the packet header and the request record, low byte first, and the
 * cutting of texts that outgrow their field. The layout tests give the fields differing values, so
 * two swapped fields or a shifted offset show up as a mismatch. The last test takes a record
 * through encode and back through decode.
 */
#include "outbound/packet_records.h"

#include "fixture/record_bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace outbound {

namespace {

using fixture::Bytes;
using fixture::expect_layout;

TEST(PacketRecords, HeaderLayout) {
  PacketHeader h;
  h.to_node = 0x0102;
  h.to_user = 0x0304;
  h.from_node = 0x0506;
  h.from_user = 0x0708;
  h.main_type = 0x090A;
  h.minor_type = 0x0B0C;
  h.list_length = 0x0D0E;
  h.created = 0x11121314;
  h.payload_length = 0x21222324;
  h.handler = 0x0F10;
  expect_layout(h, {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B,
                    0x0E, 0x0D, 0x14, 0x13, 0x12, 0x11, 0x24, 0x23, 0x22, 0x21, 0x10, 0x0F});
}

TEST(PacketRecords, RequestRecordLayout) {
  RequestRecord r;
  r.file_name = "FILENAME.EXT";
  // The high byte of each unsigned word set here is the field's own offset: 0x0D is 13, so bytes
  // 13 and 14 must hold 01 0D. Only fdl differs, because it is signed: -2 is stored as FE FF.
  r.word_13 = 0x0D01;
  r.word_15 = 0x0F02;
  r.description = std::string(58, 'd');
  r.word_76 = 0x4C03;
  r.word_78 = 0x4E04;
  r.kind = 0x5005;
  r.fdl = -2;
  r.fdl_add = 0x5406;
  r.word_86 = 0x5607;
  r.bbs_name = std::string(59, 'b');
  r.to_network = "KESTREL TO 15ch";
  r.to_node = 0xA408;
  r.to_user = 0xA609;
  r.from_network = "KESTREL";
  r.from_node = 0xB80A;
  r.from_user = 0xBA0B;
  r.request_code = 0xBC0C;
  r.key_request = 0xBE0D;
  r.extra_text = "extra";

  Bytes want(208);
  want.text(0, "FILENAME.EXT");
  want.raw(13, {0x01, 0x0D});
  want.raw(15, {0x02, 0x0F});
  want.text(17, std::string(58, 'd'));
  want.raw(76, {0x03, 0x4C});
  want.raw(78, {0x04, 0x4E});
  want.raw(80, {0x05, 0x50});
  want.raw(82, {0xFE, 0xFF});
  want.raw(84, {0x06, 0x54});
  want.raw(86, {0x07, 0x56});
  want.text(88, std::string(59, 'b'));
  want.text(148, "KESTREL TO 15ch");
  want.raw(164, {0x08, 0xA4});
  want.raw(166, {0x09, 0xA6});
  want.text(168, "KESTREL");
  want.raw(184, {0x0A, 0xB8});
  want.raw(186, {0x0B, 0xBA});
  want.raw(188, {0x0C, 0xBC});
  want.raw(190, {0x0D, 0xBE});
  want.text(192, "extra");
  expect_layout(r, want.get());
}

TEST(PacketRecords, LongTextsAreCutToTheirField) {
  // A BBS name of 70 characters keeps 59 and its NUL; the network name after it is intact.
  RequestRecord r;
  r.bbs_name = std::string(70, 'x');
  r.to_network = "KESTREL";
  const auto bytes = r.encode();
  // The name starts at offset 88, so its 59th character lies at 146 and its NUL at 147, right
  // before the network name at 148.
  EXPECT_EQ(bytes[146], 'x');
  EXPECT_EQ(bytes[147], 0);
  const RequestRecord back = RequestRecord::decode(bytes);
  EXPECT_EQ(back.bbs_name, std::string(59, 'x'));
  EXPECT_EQ(back.to_network, "KESTREL");
}

} // namespace

} // namespace outbound
