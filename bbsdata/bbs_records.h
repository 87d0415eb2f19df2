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
#include <tuple>

namespace bbsdata {

// CONFIG.DAT: the first 5660 bytes of the file form the image `syscfg`. The program uses
// six fields of it; everything else is the BBS's own and is kept as raw bytes. Each text
// field has the size the BBS gives it, so a text without its NUL ends there and never runs
// into the field that follows. Of the unused bytes, unused_823 holds the BBS's phone number
// and unused_887 the first bytes of its event command.
struct ConfigRecord {
  static constexpr std::size_t kSize = 5660;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::array<std::uint8_t, 204> unused_0{};
  std::string data_path;  // data directory, with trailing backslash
  std::string sysop_path; // root of the download directories, with trailing backslash
  std::array<std::uint8_t, 406> unused_366{};
  std::string bbs_name;
  std::array<std::uint8_t, 13> unused_823{};
  std::string sysop_name;
  std::array<std::uint8_t, 30> unused_887{};
  std::array<std::uint8_t, 37> unused_917{};
  std::uint16_t wwiv_node = 0; // the system's own WWIV node number
  std::array<std::uint8_t, 4676> unused_956{};
  std::uint16_t max_dirs = 0; // the maximum number of file directories
  std::array<std::uint8_t, 26> unused_5634{};

  static constexpr std::tuple kFields{
      record::Field{"unused_0", 0, 204, record::Kind::unused, &ConfigRecord::unused_0},
      record::Field{"data_path", 204, 81, record::Kind::text, &ConfigRecord::data_path},
      record::Field{"sysop_path", 285, 81, record::Kind::text, &ConfigRecord::sysop_path},
      record::Field{"unused_366", 366, 406, record::Kind::unused, &ConfigRecord::unused_366},
      record::Field{"bbs_name", 772, 51, record::Kind::text, &ConfigRecord::bbs_name},
      record::Field{"unused_823", 823, 13, record::Kind::unused, &ConfigRecord::unused_823},
      record::Field{"sysop_name", 836, 51, record::Kind::text, &ConfigRecord::sysop_name},
      record::Field{"unused_887", 887, 30, record::Kind::unused, &ConfigRecord::unused_887},
      record::Field{"unused_917", 917, 37, record::Kind::unused, &ConfigRecord::unused_917},
      record::Field{"wwiv_node", 954, 2, record::Kind::number, &ConfigRecord::wwiv_node},
      record::Field{"unused_956", 956, 4676, record::Kind::unused, &ConfigRecord::unused_956},
      record::Field{"max_dirs", 5632, 2, record::Kind::number, &ConfigRecord::max_dirs},
      record::Field{"unused_5634", 5634, 26, record::Kind::unused, &ConfigRecord::unused_5634},
  };

  static ConfigRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<ConfigRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const ConfigRecord&) const = default;
};

static_assert(record::fields_tile<ConfigRecord>());

// NETWORKS.DAT: one record per network of the BBS, as many as the file length / 100.
struct NetworkRecord {
  static constexpr std::size_t kSize = 100;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::uint8_t type = 0;  // network type (not used)
  std::string name;       // network name; the program cuts it at its first blank
  std::string directory;  // the network's directory, with trailing backslash
  std::uint16_t node = 0; // this system's node number in that network
  std::array<std::uint8_t, 12> unused_88{};

  static constexpr std::tuple kFields{
      record::Field{"type", 0, 1, record::Kind::number, &NetworkRecord::type},
      record::Field{"name", 1, 16, record::Kind::text, &NetworkRecord::name},
      record::Field{"directory", 17, 69, record::Kind::text, &NetworkRecord::directory},
      record::Field{"node", 86, 2, record::Kind::number, &NetworkRecord::node},
      record::Field{"unused_88", 88, 12, record::Kind::unused, &NetworkRecord::unused_88},
  };

  static NetworkRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<NetworkRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const NetworkRecord&) const = default;
};

static_assert(record::fields_tile<NetworkRecord>());

// DIRS.DAT: one record per file directory of the BBS; the directory number is the index
// from 0. unused_131 holds the BBS's access levels and file limit for the directory,
// unused_139 its directory type.
struct DirsRecord {
  static constexpr std::size_t kSize = 141;
  using Bytes = std::array<std::uint8_t, kSize>;

  // Flag bit: the BBS's file list names every entry of the directory without checking
  // that its file exists.
  static constexpr std::uint16_t kListUnchecked = 0x40;

  std::string name; // the directory's name shown to users
  // Base name (at most 8 characters) of the file database <data directory><dir_file>.DIR.
  std::string dir_file;
  std::string path; // the directory's DOS path, with trailing backslash
  std::array<std::uint8_t, 6> unused_131{};
  std::uint16_t flags = 0; // kListUnchecked and the BBS's own flags
  std::array<std::uint8_t, 2> unused_139{};

  static constexpr std::tuple kFields{
      record::Field{"name", 0, 41, record::Kind::text, &DirsRecord::name},
      record::Field{"dir_file", 41, 9, record::Kind::text, &DirsRecord::dir_file},
      record::Field{"path", 50, 81, record::Kind::text, &DirsRecord::path},
      record::Field{"unused_131", 131, 6, record::Kind::unused, &DirsRecord::unused_131},
      record::Field{"flags", 137, 2, record::Kind::number, &DirsRecord::flags,
                    record::as_bit("list_unchecked", kListUnchecked)},
      record::Field{"unused_139", 139, 2, record::Kind::unused, &DirsRecord::unused_139},
  };

  static DirsRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<DirsRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const DirsRecord&) const = default;
};

static_assert(record::fields_tile<DirsRecord>());

// BBSDATA.NET: one record per node of the network, in the network software's order.
// unused_55 holds the network software's group, speed, route and cost of the node.
struct NodeRecord {
  static constexpr std::size_t kSize = 68;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::uint16_t node = 0;
  // Text of at most 12 characters shown beside the node number in the node listing.
  std::string listing_text;
  std::string system_name;
  std::array<std::uint8_t, 13> unused_55{};

  static constexpr std::tuple kFields{
      record::Field{"node", 0, 2, record::Kind::number, &NodeRecord::node},
      record::Field{"listing_text", 2, 13, record::Kind::text, &NodeRecord::listing_text},
      record::Field{"system_name", 15, 40, record::Kind::text, &NodeRecord::system_name},
      record::Field{"unused_55", 55, 13, record::Kind::unused, &NodeRecord::unused_55},
  };

  static NodeRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<NodeRecord>(bytes);
  }
  // The same into this record, whose texts keep their storage (a pass over a node list
  // decodes into one record again and again).
  void decode_into(std::span<const std::uint8_t, kSize> bytes) {
    record::decode_into(bytes, *this);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const NodeRecord&) const = default;
};

static_assert(record::fields_tile<NodeRecord>());

// BBSDATA.IND: the node numbers of BBSDATA.NET alone, in the same order. A packet's list of
// destination nodes is the same: a node number of 2 bytes each.
struct NodeIndexRecord {
  static constexpr std::size_t kSize = 2;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::uint16_t node = 0;

  static constexpr std::tuple kFields{
      record::Field{"node", 0, 2, record::Kind::number, &NodeIndexRecord::node},
  };

  static NodeIndexRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<NodeIndexRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const NodeIndexRecord&) const = default;
};

static_assert(record::fields_tile<NodeIndexRecord>());

} // namespace bbsdata
