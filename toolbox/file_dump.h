// orb --dump [--json] FILE...: every binary file ORB reads or writes, decoded field by
// field through the program's own record declarations.
//
// The format comes from the file's name (P-ORB-*, ORB$$$$$.TMP, BBSDATA.NET, BBSDATA.IND,
// FDLDATA.FDL, *.DIR, ALLOW.DAT, CONFIG.DAT, NETWORKS.DAT, DIRS.DAT, in any case), else
// from its content (packets, a sender job, a *.DIR database). A file that ends inside a
// record or a packet is decoded as far as it goes and the rest reported with its offset.
// Each file is read a window at a time and its document written as it is decoded, so that
// the memory used does not grow with the file. Nothing is written but standard output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace toolbox {

// One file's dump: plain lines (the problems as "problem: at offset N: ..." lines at
// the end) or one line of JSON, and whether it found a problem.
struct FileDumpText {
  std::string text;
  bool problem = false;
};

// Decodes the bytes of a file named `name` (only its last component counts), in memory.
[[nodiscard]] FileDumpText dump_file_bytes(std::string_view name,
                                           std::span<const std::uint8_t> bytes, bool json);

// The command: 0 when every file was decoded whole, 3 when a file is torn, malformed or
// of no known format, 1 when a file cannot be read or standard output cannot be written.
[[nodiscard]] int run_dump(const std::vector<std::string>& files, bool json);

} // namespace toolbox
