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

namespace requests {

// Record 0 of a *.DIR file.
//
//   offset  size  field
//        0   140  unused_0
//      140     4  entry_count  number of file entries that follow
struct DirHeaderRecord {
  static constexpr std::size_t kSize = 144;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kUnused0{0, 140};
  static constexpr RecordField kEntryCount{140, 4};

  std::array<std::uint8_t, kUnused0.size> unused_0{};
  std::uint32_t entry_count = 0;

  static DirHeaderRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const DirHeaderRecord&) const = default;
};

static_assert(fields_tile(DirHeaderRecord::kSize,
                          {DirHeaderRecord::kUnused0, DirHeaderRecord::kEntryCount}));

// Records 1 to n of a *.DIR file: one file of the directory each.
//
//   offset  size  field
//        0    13  file_name      padded form: 8 name characters (blank-padded), a point and
//                                3 extension characters, e.g. "FOO     .ZIP"
//       13    59  description
//       72    58  unused_72      the BBS's upload date text, uploader, file date, file type
//                                and download count
//      130     2  excluded_node  node that distributing the file to an FDL leaves out
//      132     4  unused_132     the BBS's uploading user and file type mask
//      136     4  upload_time    seconds since 1 January 1970
//      140     4  file_size      file size in bytes
struct DirEntryRecord {
  static constexpr std::size_t kSize = 144;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kFileName{0, 13};
  static constexpr RecordField kDescription{13, 59};
  static constexpr RecordField kUnused72{72, 58};
  static constexpr RecordField kExcludedNode{130, 2};
  static constexpr RecordField kUnused132{132, 4};
  static constexpr RecordField kUploadTime{136, 4};
  static constexpr RecordField kFileSize{140, 4};

  std::string file_name;
  std::string description;
  std::array<std::uint8_t, kUnused72.size> unused_72{};
  std::uint16_t excluded_node = 0;
  std::array<std::uint8_t, kUnused132.size> unused_132{};
  std::uint32_t upload_time = 0;
  std::uint32_t file_size = 0;

  static DirEntryRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const DirEntryRecord&) const = default;
};

static_assert(fields_tile(DirEntryRecord::kSize,
                          {DirEntryRecord::kFileName, DirEntryRecord::kDescription,
                           DirEntryRecord::kUnused72, DirEntryRecord::kExcludedNode,
                           DirEntryRecord::kUnused132, DirEntryRecord::kUploadTime,
                           DirEntryRecord::kFileSize}));

// ALLOW.DAT: the names of the files the BBS already has, in canonical form (lower case,
// no blanks, no path, "readme." for a name without extension), sorted in ascending byte
// order.
//
//   offset  size  field
//        0    13  name
struct AllowRecord {
  static constexpr std::size_t kSize = 13;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kName{0, 13};

  std::string name;

  static AllowRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const AllowRecord&) const = default;
};

static_assert(fields_tile(AllowRecord::kSize, {AllowRecord::kName}));

} // namespace requests
