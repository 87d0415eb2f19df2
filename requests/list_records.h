// The binary records of the BBS's file databases: the per-directory *.DIR files and the
// table of file names ALLOW.DAT, both in the BBS's data directory.
//
// A *.DIR file is an array of 144-byte records: record 0 is a header that counts the file
// entries, records 1 to n are the entries. Numbers are little-endian; texts end at their
// first NUL or at the end of their field. Bytes the program does not use are kept as they
// were read, so a record whose texts are followed by NULs encodes back to its bytes.
#pragma once

#include "platform/record_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>

namespace requests {

// Record 0 of a *.DIR file.
struct DirHeaderRecord {
  static constexpr std::size_t kSize = 144;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::array<std::uint8_t, 140> unused_0{};
  std::uint32_t entry_count = 0; // number of file entries that follow

  static constexpr std::tuple kFields{
      record::Field{"unused_0", 0, 140, record::Kind::unused, &DirHeaderRecord::unused_0},
      record::Field{"entry_count", 140, 4, record::Kind::number, &DirHeaderRecord::entry_count},
  };

  static DirHeaderRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<DirHeaderRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const DirHeaderRecord&) const = default;
};

static_assert(record::fields_tile<DirHeaderRecord>());

// Records 1 to n of a *.DIR file: one file of the directory each. unused_72 holds the BBS's
// upload date text, uploader, file date, file type and download count, unused_132 its
// uploading user and file type mask.
struct DirEntryRecord {
  static constexpr std::size_t kSize = 144;
  using Bytes = std::array<std::uint8_t, kSize>;

  // Padded form: 8 name characters (blank-padded), a point and 3 extension characters,
  // e.g. "FOO     .ZIP".
  std::string file_name;
  std::string description;
  std::array<std::uint8_t, 58> unused_72{};
  std::uint16_t excluded_node = 0; // node that distributing the file to an FDL leaves out
  std::array<std::uint8_t, 4> unused_132{};
  std::uint32_t upload_time = 0; // seconds since 1 January 1970
  std::uint32_t file_size = 0;   // file size in bytes

  static constexpr std::tuple kFields{
      record::Field{"file_name", 0, 13, record::Kind::text, &DirEntryRecord::file_name},
      record::Field{"description", 13, 59, record::Kind::text, &DirEntryRecord::description},
      record::Field{"unused_72", 72, 58, record::Kind::unused, &DirEntryRecord::unused_72},
      record::Field{"excluded_node", 130, 2, record::Kind::number, &DirEntryRecord::excluded_node},
      record::Field{"unused_132", 132, 4, record::Kind::unused, &DirEntryRecord::unused_132},
      record::Field{"upload_time", 136, 4, record::Kind::number, &DirEntryRecord::upload_time,
                    record::as_time("upload_date")},
      record::Field{"file_size", 140, 4, record::Kind::number, &DirEntryRecord::file_size},
  };

  static DirEntryRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<DirEntryRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const DirEntryRecord&) const = default;
};

static_assert(record::fields_tile<DirEntryRecord>());

// ALLOW.DAT: the names of the files the BBS already has, in canonical form (lower case,
// no blanks, no path, "readme." for a name without extension), sorted in ascending byte
// order.
struct AllowRecord {
  static constexpr std::size_t kSize = 13;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::string name;

  static constexpr std::tuple kFields{
      record::Field{"name", 0, 13, record::Kind::text, &AllowRecord::name},
  };

  static AllowRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<AllowRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const AllowRecord&) const = default;
};

static_assert(record::fields_tile<AllowRecord>());

} // namespace requests
