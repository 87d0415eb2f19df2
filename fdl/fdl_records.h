// The binary record of the network's FDL catalogue FDLDATA.FDL (network directory): one
// record per file distribution list, no header, as many as the file length / 110.
#pragma once

#include "platform/record_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fdl {

//   offset  size  field
//        0    61  name       the FDL's one-line description
//       61     2  number     FDL number, signed
//       63     2  host       the node that hosts the FDL
//       65    45  unused_65
struct FdlDataRecord {
  static constexpr std::size_t kSize = 110;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kName{0, 61};
  static constexpr RecordField kNumber{61, 2};
  static constexpr RecordField kHost{63, 2};
  static constexpr RecordField kUnused65{65, 45};

  std::string name;
  std::int16_t number = 0;
  std::uint16_t host = 0;
  std::array<std::uint8_t, kUnused65.size> unused_65{};

  static FdlDataRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const FdlDataRecord&) const = default;
};

static_assert(fields_tile(FdlDataRecord::kSize, {FdlDataRecord::kName, FdlDataRecord::kNumber,
                                                 FdlDataRecord::kHost, FdlDataRecord::kUnused65}));

} // namespace fdl
