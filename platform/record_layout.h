// Field descriptors for the fixed-size binary records of the BBS and the network.
//
// Each record struct names its fields as RecordField constants (offset and size) and
// proves at compile time that they tile the record in order. The accessors below take
// the field as a template argument, so a 16-bit read of a 4-byte field does not compile,
// and they go through the little-endian helpers of record_codec.h.
#pragma once

#include "platform/record_codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct RecordField {
  std::size_t offset;
  std::size_t size;

  constexpr std::size_t end() const { return offset + size; }
};

// True when the fields, in the order given, cover a record of record_size bytes from its
// first byte to its last, with neither gap nor overlap.
constexpr bool fields_tile(std::size_t record_size, std::initializer_list<RecordField> fields) {
  std::size_t next = 0;
  for (const RecordField& field : fields) {
    if (field.offset != next || field.size == 0) {
      return false;
    }
    next = field.end();
  }
  return next == record_size;
}

namespace record {

template <RecordField F> std::uint16_t get_u16(std::span<const std::uint8_t> bytes) {
  static_assert(F.size == 2);
  return codec::get_u16(bytes, F.offset);
}

template <RecordField F> std::int16_t get_i16(std::span<const std::uint8_t> bytes) {
  static_assert(F.size == 2);
  return codec::get_i16(bytes, F.offset);
}

template <RecordField F> std::uint32_t get_u32(std::span<const std::uint8_t> bytes) {
  static_assert(F.size == 4);
  return codec::get_u32(bytes, F.offset);
}

template <RecordField F> std::string get_text(std::span<const std::uint8_t> bytes) {
  return codec::get_text(bytes, F.offset, F.size);
}

// The text of a field as a view into `bytes`.
template <RecordField F> std::string_view get_text_view(std::span<const std::uint8_t> bytes) {
  return codec::get_text_view(bytes, F.offset, F.size);
}

template <RecordField F>
std::array<std::uint8_t, F.size> get_raw(std::span<const std::uint8_t> bytes) {
  std::array<std::uint8_t, F.size> raw{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(F.offset), F.size, raw.begin());
  return raw;
}

template <RecordField F> void put_u16(std::span<std::uint8_t> bytes, std::uint16_t value) {
  static_assert(F.size == 2);
  codec::put_u16(bytes, F.offset, value);
}

template <RecordField F> void put_i16(std::span<std::uint8_t> bytes, std::int16_t value) {
  static_assert(F.size == 2);
  codec::put_u16(bytes, F.offset, static_cast<std::uint16_t>(value));
}

template <RecordField F> void put_u32(std::span<std::uint8_t> bytes, std::uint32_t value) {
  static_assert(F.size == 4);
  codec::put_u32(bytes, F.offset, value);
}

// At most F.size - 1 characters are kept; the rest of the field is zero.
template <RecordField F> void put_text(std::span<std::uint8_t> bytes, std::string_view text) {
  codec::put_text(bytes, F.offset, F.size, text);
}

template <RecordField F>
void put_raw(std::span<std::uint8_t> bytes, const std::array<std::uint8_t, F.size>& raw) {
  std::copy(raw.begin(), raw.end(), bytes.begin() + static_cast<std::ptrdiff_t>(F.offset));
}

// Decodes every whole record of a file image in order; a partial record at the end is
// ignored, as the program's readers ignore it.
template <typename Record> std::vector<Record> decode_all(std::span<const std::uint8_t> bytes) {
  std::vector<Record> records;
  for (std::size_t at = 0; at + Record::kSize <= bytes.size(); at += Record::kSize) {
    records.push_back(Record::decode(bytes.subspan(at).template first<Record::kSize>()));
  }
  return records;
}

template <typename Record> std::vector<std::uint8_t> encode_all(std::span<const Record> records) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(records.size() * Record::kSize);
  for (const Record& r : records) {
    const auto image = r.encode();
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

} // namespace record
