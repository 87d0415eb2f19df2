// The binary record of the network's FDL catalogue FDLDATA.FDL (network directory): one
// record per file distribution list, no header, as many as the file length / 110.
#pragma once

#include "platform/record_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>

namespace fdl {

struct FdlDataRecord {
  static constexpr std::size_t kSize = 110;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::string name;        // the FDL's one-line description
  std::int16_t number = 0; // FDL number
  std::uint16_t host = 0;  // the node that hosts the FDL
  std::array<std::uint8_t, 45> unused_65{};

  static constexpr std::tuple kFields{
      record::Field{"name", 0, 61, record::Kind::text, &FdlDataRecord::name},
      record::Field{"number", 61, 2, record::Kind::number, &FdlDataRecord::number},
      record::Field{"host", 63, 2, record::Kind::number, &FdlDataRecord::host},
      record::Field{"unused_65", 65, 45, record::Kind::unused, &FdlDataRecord::unused_65},
  };

  static FdlDataRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<FdlDataRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const FdlDataRecord&) const = default;
};

static_assert(record::fields_tile<FdlDataRecord>());

} // namespace fdl
