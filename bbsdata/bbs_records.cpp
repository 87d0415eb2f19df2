/*
 * Converts the WWIV records between their fixed-size byte images and structs of strings and
 * numbers. For each type, decode and encode go through the same fields by the same descriptors, so
 * a field added to one has to be added to the other. The fixed extent kSize of the spans makes the
 * image size part of the type, and callers with a larger block cut out one record first. Nothing
 * here opens files or keeps state between calls.
 */
#include "bbsdata/bbs_records.h"

namespace bbsdata {

ConfigRecord ConfigRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  ConfigRecord r;
  // The unused ranges are copied along so that encode can put them back; leaving one out would
  // turn those bytes into zeros.
  r.unused_0 = record::get_raw<kUnused0>(bytes);
  r.data_path = record::get_text<kDataPath>(bytes);
  r.sysop_path = record::get_text<kSysopPath>(bytes);
  r.unused_366 = record::get_raw<kUnused366>(bytes);
  r.bbs_name = record::get_text<kBbsName>(bytes);
  r.unused_823 = record::get_raw<kUnused823>(bytes);
  r.sysop_name = record::get_text<kSysopName>(bytes);
  r.unused_887 = record::get_raw<kUnused887>(bytes);
  r.unused_917 = record::get_raw<kUnused917>(bytes);
  r.wwiv_node = record::get_u16<kWwivNode>(bytes);
  r.unused_956 = record::get_raw<kUnused956>(bytes);
  // Stored low byte first, so the bytes 0x40 0x00 give a maximum of 64.
  r.max_dirs = record::get_u16<kMaxDirs>(bytes);
  r.unused_5634 = record::get_raw<kUnused5634>(bytes);
  return r;
}

ConfigRecord::Bytes ConfigRecord::encode() const {
  // Starting from zeros gives a defined value to any byte that no field writes.
  Bytes bytes{};
  record::put_raw<kUnused0>(bytes, unused_0);
  record::put_text<kDataPath>(bytes, data_path);
  record::put_text<kSysopPath>(bytes, sysop_path);
  record::put_raw<kUnused366>(bytes, unused_366);
  record::put_text<kBbsName>(bytes, bbs_name);
  record::put_raw<kUnused823>(bytes, unused_823);
  record::put_text<kSysopName>(bytes, sysop_name);
  record::put_raw<kUnused887>(bytes, unused_887);
  record::put_raw<kUnused917>(bytes, unused_917);
  record::put_u16<kWwivNode>(bytes, wwiv_node);
  record::put_raw<kUnused956>(bytes, unused_956);
  record::put_u16<kMaxDirs>(bytes, max_dirs);
  record::put_raw<kUnused5634>(bytes, unused_5634);
  return bytes;
}

NetworkRecord NetworkRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  NetworkRecord r;
  // A single byte has no byte order, so it is taken straight from its offset.
  r.type = bytes[kType.offset];
  r.name = record::get_text<kName>(bytes);
  r.directory = record::get_text<kDirectory>(bytes);
  r.node = record::get_u16<kNode>(bytes);
  r.unused_88 = record::get_raw<kUnused88>(bytes);
  return r;
}

NetworkRecord::Bytes NetworkRecord::encode() const {
  Bytes bytes{};
  bytes[kType.offset] = type;
  record::put_text<kName>(bytes, name);
  record::put_text<kDirectory>(bytes, directory);
  record::put_u16<kNode>(bytes, node);
  record::put_raw<kUnused88>(bytes, unused_88);
  return bytes;
}

DirsRecord DirsRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  DirsRecord r;
  r.name = record::get_text<kName>(bytes);
  r.dir_file = record::get_text<kDirFile>(bytes);
  r.path = record::get_text<kPath>(bytes);
  r.unused_131 = record::get_raw<kUnused131>(bytes);
  // Kept as the whole 16-bit value, so flag bits other than kListUnchecked survive a decode and
  // encode.
  r.flags = record::get_u16<kFlags>(bytes);
  r.unused_139 = record::get_raw<kUnused139>(bytes);
  return r;
}

DirsRecord::Bytes DirsRecord::encode() const {
  Bytes bytes{};
  record::put_text<kName>(bytes, name);
  record::put_text<kDirFile>(bytes, dir_file);
  record::put_text<kPath>(bytes, path);
  record::put_raw<kUnused131>(bytes, unused_131);
  record::put_u16<kFlags>(bytes, flags);
  record::put_raw<kUnused139>(bytes, unused_139);
  return bytes;
}

NodeRecord NodeRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  NodeRecord r;
  r.decode_into(bytes);
  return r;
}

// Every field has to be set here, because the record may still hold the previous node and a
// skipped field would keep that node's value. Assigning from text views lets the strings reuse the
// storage they have.
void NodeRecord::decode_into(std::span<const std::uint8_t, kSize> bytes) {
  node = record::get_u16<kNode>(bytes);
  listing_text.assign(record::get_text_view<kListingText>(bytes));
  system_name.assign(record::get_text_view<kSystemName>(bytes));
  unused_55 = record::get_raw<kUnused55>(bytes);
}

NodeRecord::Bytes NodeRecord::encode() const {
  Bytes bytes{};
  record::put_u16<kNode>(bytes, node);
  record::put_text<kListingText>(bytes, listing_text);
  record::put_text<kSystemName>(bytes, system_name);
  record::put_raw<kUnused55>(bytes, unused_55);
  return bytes;
}

NodeIndexRecord NodeIndexRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  NodeIndexRecord r;
  r.node = record::get_u16<kNode>(bytes);
  return r;
}

// The image is just the two bytes of the number, low byte first: node 258 becomes 0x02 0x01.
NodeIndexRecord::Bytes NodeIndexRecord::encode() const {
  Bytes bytes{};
  record::put_u16<kNode>(bytes, node);
  return bytes;
}

} // namespace bbsdata
