// The binary records of the WWIV files that describe the system and its networks:
// CONFIG.DAT, NETWORKS.DAT and DIRS.DAT in the BBS's directories, BBSDATA.NET and
// BBSDATA.IND in each network's directory.
//
// Numbers are little-endian. A text field ends at its first NUL, or at the field's end
// when it holds none, and is written as its text and NULs to the field's end. Bytes the
// program does not use are kept as they were read, so a record whose texts are followed by
// NULs, as the BBS writes them, encodes back to the bytes it was decoded from.
#pragma once

#include "platform/record_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace bbsdata {

// CONFIG.DAT: the first 5660 bytes of the file form the image `syscfg`. The program uses
// six fields of it; everything else is the BBS's own and is kept as raw bytes. Each text
// field has the size the BBS gives it, so a text without its NUL ends there and never runs
// into the field that follows.
//
//   offset  size  field
//        0   204  unused_0
//      204    81  data_path     data directory, with trailing backslash
//      285    81  sysop_path    root of the download directories, with trailing backslash
//      366   406  unused_366
//      772    51  bbs_name      the BBS's name
//      823    13  unused_823    the BBS's phone number
//      836    51  sysop_name    the sysop's name
//      887    30  unused_887    the first bytes of the BBS's event command
//      917    37  unused_917
//      954     2  wwiv_node     the system's own WWIV node number
//      956  4676  unused_956
//     5632     2  max_dirs      the maximum number of file directories
//     5634    26  unused_5634
struct ConfigRecord {
  static constexpr std::size_t kSize = 5660;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kUnused0{0, 204};
  static constexpr RecordField kDataPath{204, 81};
  static constexpr RecordField kSysopPath{285, 81};
  static constexpr RecordField kUnused366{366, 406};
  static constexpr RecordField kBbsName{772, 51};
  static constexpr RecordField kUnused823{823, 13};
  static constexpr RecordField kSysopName{836, 51};
  static constexpr RecordField kUnused887{887, 30};
  static constexpr RecordField kUnused917{917, 37};
  static constexpr RecordField kWwivNode{954, 2};
  static constexpr RecordField kUnused956{956, 4676};
  static constexpr RecordField kMaxDirs{5632, 2};
  static constexpr RecordField kUnused5634{5634, 26};

  std::array<std::uint8_t, kUnused0.size> unused_0{};
  std::string data_path;
  std::string sysop_path;
  std::array<std::uint8_t, kUnused366.size> unused_366{};
  std::string bbs_name;
  std::array<std::uint8_t, kUnused823.size> unused_823{};
  std::string sysop_name;
  std::array<std::uint8_t, kUnused887.size> unused_887{};
  std::array<std::uint8_t, kUnused917.size> unused_917{};
  std::uint16_t wwiv_node = 0;
  std::array<std::uint8_t, kUnused956.size> unused_956{};
  std::uint16_t max_dirs = 0;
  std::array<std::uint8_t, kUnused5634.size> unused_5634{};

  static ConfigRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const ConfigRecord&) const = default;
};

static_assert(fields_tile(ConfigRecord::kSize, {ConfigRecord::kUnused0, ConfigRecord::kDataPath,
                                                ConfigRecord::kSysopPath, ConfigRecord::kUnused366,
                                                ConfigRecord::kBbsName, ConfigRecord::kUnused823,
                                                ConfigRecord::kSysopName, ConfigRecord::kUnused887,
                                                ConfigRecord::kUnused917, ConfigRecord::kWwivNode,
                                                ConfigRecord::kUnused956, ConfigRecord::kMaxDirs,
                                                ConfigRecord::kUnused5634}));

// NETWORKS.DAT: one record per network of the BBS, as many as the file length / 100.
//
//   offset  size  field
//        0     1  type        network type (not used)
//        1    16  name        network name; the program cuts it at its first blank
//       17    69  directory   the network's directory, with trailing backslash
//       86     2  node        this system's node number in that network
//       88    12  unused_88
struct NetworkRecord {
  static constexpr std::size_t kSize = 100;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kType{0, 1};
  static constexpr RecordField kName{1, 16};
  static constexpr RecordField kDirectory{17, 69};
  static constexpr RecordField kNode{86, 2};
  static constexpr RecordField kUnused88{88, 12};

  std::uint8_t type = 0;
  std::string name;
  std::string directory;
  std::uint16_t node = 0;
  std::array<std::uint8_t, kUnused88.size> unused_88{};

  static NetworkRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const NetworkRecord&) const = default;
};

static_assert(fields_tile(NetworkRecord::kSize,
                          {NetworkRecord::kType, NetworkRecord::kName, NetworkRecord::kDirectory,
                           NetworkRecord::kNode, NetworkRecord::kUnused88}));

// DIRS.DAT: one record per file directory of the BBS; the directory number is the index
// from 0.
//
//   offset  size  field
//        0    41  name        the directory's name shown to users
//       41     9  dir_file    base name (at most 8 characters) of the file database
//                             <data directory><dir_file>.DIR
//       50    81  path        the directory's DOS path, with trailing backslash
//      131     6  unused_131  the BBS's access levels and file limit for the directory
//      137     2  flags       kListUnchecked and the BBS's own flags
//      139     2  unused_139  the BBS's directory type
struct DirsRecord {
  static constexpr std::size_t kSize = 141;
  using Bytes = std::array<std::uint8_t, kSize>;

  // Flag bit: the BBS's file list names every entry of the directory without checking
  // that its file exists.
  static constexpr std::uint16_t kListUnchecked = 0x40;

  static constexpr RecordField kName{0, 41};
  static constexpr RecordField kDirFile{41, 9};
  static constexpr RecordField kPath{50, 81};
  static constexpr RecordField kUnused131{131, 6};
  static constexpr RecordField kFlags{137, 2};
  static constexpr RecordField kUnused139{139, 2};

  std::string name;
  std::string dir_file;
  std::string path;
  std::array<std::uint8_t, kUnused131.size> unused_131{};
  std::uint16_t flags = 0;
  std::array<std::uint8_t, kUnused139.size> unused_139{};

  static DirsRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const DirsRecord&) const = default;
};

static_assert(fields_tile(DirsRecord::kSize,
                          {DirsRecord::kName, DirsRecord::kDirFile, DirsRecord::kPath,
                           DirsRecord::kUnused131, DirsRecord::kFlags, DirsRecord::kUnused139}));

// BBSDATA.NET: one record per node of the network, in the network software's order.
//
//   offset  size  field
//        0     2  node          node number
//        2    13  listing_text  text of at most 12 characters shown beside the node number
//                               in the node listing
//       15    40  system_name   the system's name
//       55    13  unused_55     the network software's group, speed, route and cost of the
//                               node
struct NodeRecord {
  static constexpr std::size_t kSize = 68;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kNode{0, 2};
  static constexpr RecordField kListingText{2, 13};
  static constexpr RecordField kSystemName{15, 40};
  static constexpr RecordField kUnused55{55, 13};

  std::uint16_t node = 0;
  std::string listing_text;
  std::string system_name;
  std::array<std::uint8_t, kUnused55.size> unused_55{};

  static NodeRecord decode(std::span<const std::uint8_t, kSize> bytes);
  // The same into this record, whose texts keep their storage (a pass over a node list
  // decodes into one record again and again).
  void decode_into(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const NodeRecord&) const = default;
};

static_assert(fields_tile(NodeRecord::kSize, {NodeRecord::kNode, NodeRecord::kListingText,
                                              NodeRecord::kSystemName, NodeRecord::kUnused55}));

// BBSDATA.IND: the node numbers of BBSDATA.NET alone, in the same order.
//
//   offset  size  field
//        0     2  node
struct NodeIndexRecord {
  static constexpr std::size_t kSize = 2;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kNode{0, 2};

  std::uint16_t node = 0;

  static NodeIndexRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const NodeIndexRecord&) const = default;
};

static_assert(fields_tile(NodeIndexRecord::kSize, {NodeIndexRecord::kNode}));

} // namespace bbsdata
