/*
 * Converts directory and allow-list records between their fixed-size byte form and structs. Each
 * decode takes a span whose length is part of its type, and the matching encode writes the same
 * fields back, so the two must change together.
 */
#include "requests/list_records.h"

namespace requests {

DirHeaderRecord DirHeaderRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  DirHeaderRecord r;
  r.unused_0 = record::get_raw<kUnused0>(bytes);
  r.entry_count = record::get_u32<kEntryCount>(bytes);
  return r;
}

DirHeaderRecord::Bytes DirHeaderRecord::encode() const {
  // Starts zeroed, so a byte that no put call writes is 0 rather than indeterminate.
  Bytes bytes{};
  record::put_raw<kUnused0>(bytes, unused_0);
  record::put_u32<kEntryCount>(bytes, entry_count);
  return bytes;
}

DirEntryRecord DirEntryRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  DirEntryRecord r;
  r.file_name = record::get_text<kFileName>(bytes);
  r.description = record::get_text<kDescription>(bytes);
  // Without this copy the member would keep its default zeros, and writing the entry back would
  // erase the BBS's own data.
  r.unused_72 = record::get_raw<kUnused72>(bytes);
  r.excluded_node = record::get_u16<kExcludedNode>(bytes);
  r.unused_132 = record::get_raw<kUnused132>(bytes);
  r.upload_time = record::get_u32<kUploadTime>(bytes);
  r.file_size = record::get_u32<kFileSize>(bytes);
  return r;
}

DirEntryRecord::Bytes DirEntryRecord::encode() const {
  Bytes bytes{};
  record::put_text<kFileName>(bytes, file_name);
  record::put_text<kDescription>(bytes, description);
  record::put_raw<kUnused72>(bytes, unused_72);
  // Sits between the two raw ranges: 72 + 58 = 130, and 130 + 2 = 132.
  record::put_u16<kExcludedNode>(bytes, excluded_node);
  record::put_raw<kUnused132>(bytes, unused_132);
  record::put_u32<kUploadTime>(bytes, upload_time);
  record::put_u32<kFileSize>(bytes, file_size);
  return bytes;
}

AllowRecord AllowRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  AllowRecord r;
  r.name = record::get_text<kName>(bytes);
  return r;
}

AllowRecord::Bytes AllowRecord::encode() const {
  Bytes bytes{};
  record::put_text<kName>(bytes, name);
  return bytes;
}

} // namespace requests
