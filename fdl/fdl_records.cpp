/*
 * Converts a catalogue record between its 110 bytes and its struct, carrying the 45 unused bytes
 * through unchanged so that a record read and written back loses nothing.
 */
#include "fdl/fdl_records.h"

namespace fdl {

FdlDataRecord FdlDataRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  FdlDataRecord r;
  r.name = record::get_text<kName>(bytes);
  r.number = record::get_i16<kNumber>(bytes);
  r.host = record::get_u16<kHost>(bytes);
  r.unused_65 = record::get_raw<kUnused65>(bytes);
  return r;
}

FdlDataRecord::Bytes FdlDataRecord::encode() const {
  Bytes bytes{};
  record::put_text<kName>(bytes, name);
  record::put_i16<kNumber>(bytes, number);
  record::put_u16<kHost>(bytes, host);
  record::put_raw<kUnused65>(bytes, unused_65);
  return bytes;
}

} // namespace fdl
