// The tables of fields that describe the fixed-size binary records of the BBS and the
// network.
//
// Each record struct lists its fields once, in `kFields`: a tuple of Field entries, each
// with the field's name, offset, width, kind and the member that holds it. Decoding,
// encoding, the compile-time check that the fields tile the record, and the dump of a
// record all walk that table; the walk is unrolled at compile time, so a decoder is the
// same straight sequence of little-endian reads as one written out by hand.
#pragma once

#include "platform/record_codec.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace record {

enum class Kind {
  number, // little-endian, as wide as its member, signed when the member is
  text,   // ends at its first NUL or at the field's end; written as its text and NULs
  unused, // bytes of the BBS or the network software, kept as read and not shown
};

// What a dump shows after a number field's own value, made from the number: the time it
// counts in seconds since 1970, the name of the code it holds, or whether a bit is set.
struct Also {
  enum class As { nothing, time, code_name, bit };
  As as = As::nothing;
  std::string_view name;
  const char* (*code_name)(std::uint16_t) = nullptr;
  std::uint16_t bit = 0;
};

constexpr Also as_time(std::string_view name) {
  return {Also::As::time, name};
}

constexpr Also as_code_name(std::string_view name, const char* (*code_name)(std::uint16_t)) {
  return {Also::As::code_name, name, code_name};
}

constexpr Also as_bit(std::string_view name, std::uint16_t bit) {
  return {Also::As::bit, name, nullptr, bit};
}

template <typename Record, typename Member> struct Field {
  std::string_view name;
  std::size_t offset;
  std::size_t width;
  Kind kind;
  Member Record::*member;
  Also also = {};
};

// A field's record and member type come from its member pointer.
template <typename Record, typename Member>
Field(std::string_view, std::size_t, std::size_t, Kind, Member Record::*) -> Field<Record, Member>;
template <typename Record, typename Member>
Field(std::string_view, std::size_t, std::size_t, Kind, Member Record::*, Also)
    -> Field<Record, Member>;

template <typename> struct MemberPointer;
template <typename Record, typename Member> struct MemberPointer<Member Record::*> {
  using RecordType = Record;
  using MemberType = Member;
};

template <typename> inline constexpr bool kIsByteArray = false;
template <std::size_t N> inline constexpr bool kIsByteArray<std::array<std::uint8_t, N>> = true;

// Calls `visit` with std::integral_constant<std::size_t, I> for each field I of Record.
template <typename Record, typename Visit> constexpr void for_each_index(Visit&& visit) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(std::integral_constant<std::size_t, I>{}), ...);
  }
  (std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(Record::kFields)>>>{});
}

// Whether a field's kind and width agree with its member's type.
template <typename Record, typename Member>
constexpr bool field_fits(const Field<Record, Member>& field) {
  switch (field.kind) {
  case Kind::number:
    return std::is_integral_v<Member> && field.width == sizeof(Member) &&
           (field.width == 1 || field.width == 2 || field.width == 4);
  case Kind::text:
    return std::is_same_v<Member, std::string> && field.width != 0;
  case Kind::unused:
    if constexpr (kIsByteArray<Member>) {
      return field.width == std::tuple_size_v<Member>;
    }
    return false;
  }
  return false;
}

// True when the fields, in the table's order, cover the record's kSize bytes from its
// first byte to its last, with neither gap nor overlap, and each field fits its member.
template <typename Record> constexpr bool fields_tile() {
  std::size_t next = 0;
  bool fit = true;
  for_each_index<Record>([&](auto i) {
    const auto& field = std::get<decltype(i)::value>(Record::kFields);
    fit = fit && field.offset == next && field_fits(field);
    next = field.offset + field.width;
  });
  return fit && next == Record::kSize;
}

template <typename A, typename B> constexpr bool same_member(A a, B b) {
  if constexpr (std::is_same_v<A, B>) {
    return a == b;
  } else {
    return false;
  }
}

// The table entry of a member, e.g. field<&DirEntryRecord::file_size>().
template <auto Member> constexpr const auto& field() {
  using Record = typename MemberPointer<decltype(Member)>::RecordType;
  constexpr std::size_t index = [] {
    std::size_t found = 0;
    std::size_t count = 0;
    for_each_index<Record>([&](auto i) {
      if (same_member(std::get<decltype(i)::value>(Record::kFields).member, Member)) {
        found = decltype(i)::value;
        ++count;
      }
    });
    return count == 1 ? found : ~std::size_t{0};
  }();
  return std::get<index>(Record::kFields);
}

template <typename Record, typename Member>
void read_field(const Field<Record, Member>& field, std::span<const std::uint8_t> bytes,
                Member& value) {
  if constexpr (std::is_same_v<Member, std::string>) {
    value.assign(codec::get_text_view(bytes, field.offset, field.width));
  } else if constexpr (kIsByteArray<Member>) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(field.offset), value.size(),
                value.begin());
  } else if constexpr (sizeof(Member) == 1) {
    value = static_cast<Member>(bytes[field.offset]);
  } else if constexpr (sizeof(Member) == 2) {
    value = static_cast<Member>(codec::get_u16(bytes, field.offset));
  } else {
    static_assert(sizeof(Member) == 4);
    value = static_cast<Member>(codec::get_u32(bytes, field.offset));
  }
}

template <typename Record, typename Member>
void write_field(const Field<Record, Member>& field, std::span<std::uint8_t> bytes,
                 const Member& value) {
  if constexpr (std::is_same_v<Member, std::string>) {
    codec::put_text(bytes, field.offset, field.width, value);
  } else if constexpr (kIsByteArray<Member>) {
    std::copy(value.begin(), value.end(),
              bytes.begin() + static_cast<std::ptrdiff_t>(field.offset));
  } else if constexpr (sizeof(Member) == 1) {
    bytes[field.offset] = static_cast<std::uint8_t>(value);
  } else if constexpr (sizeof(Member) == 2) {
    codec::put_u16(bytes, field.offset, static_cast<std::uint16_t>(value));
  } else {
    static_assert(sizeof(Member) == 4);
    codec::put_u32(bytes, field.offset, static_cast<std::uint32_t>(value));
  }
}

// Decodes into `r`, whose texts keep their storage (a pass over a file can decode into one
// record again and again).
template <typename Record>
void decode_into(std::span<const std::uint8_t, Record::kSize> bytes, Record& r) {
  for_each_index<Record>([&](auto i) {
    constexpr const auto& field = std::get<decltype(i)::value>(Record::kFields);
    read_field(field, bytes, r.*field.member);
  });
}

template <typename Record> Record decode(std::span<const std::uint8_t, Record::kSize> bytes) {
  Record r;
  decode_into(bytes, r);
  return r;
}

template <typename Record> std::array<std::uint8_t, Record::kSize> encode(const Record& r) {
  std::array<std::uint8_t, Record::kSize> bytes{};
  for_each_index<Record>([&](auto i) {
    constexpr const auto& field = std::get<decltype(i)::value>(Record::kFields);
    write_field(field, bytes, r.*field.member);
  });
  return bytes;
}

// One field read from the bytes of its record, without decoding the rest: a number, or a
// text as a view into `bytes`.
template <auto Member> auto get(std::span<const std::uint8_t> bytes) {
  constexpr const auto& f = field<Member>();
  using Type = typename MemberPointer<decltype(Member)>::MemberType;
  if constexpr (std::is_same_v<Type, std::string>) {
    return codec::get_text_view(bytes, f.offset, f.width);
  } else {
    Type value{};
    read_field(f, bytes, value);
    return value;
  }
}

// Calls `show(field, value)` for each field of `r` that is not unused, in the table's order.
template <typename Record, typename Show> void for_each_shown(const Record& r, Show&& show) {
  for_each_index<Record>([&](auto i) {
    constexpr const auto& field = std::get<decltype(i)::value>(Record::kFields);
    if constexpr (field.kind != Kind::unused) {
      show(field, r.*field.member);
    }
  });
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
