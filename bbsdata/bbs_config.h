// The BBS's own data files: CONFIG.DAT, NETWORKS.DAT and DIRS.DAT, read once at start-up.
//
// read_config_dat reads the system configuration from MAIN_DIR, the list of networks and
// the list of file directories from the BBS's data directory, selects the KESTREL network
// (which sets orb.netpath, orb.thisnode, orb.net_sysnum and orb.kestrel) and fixes the
// instance number that names the outbound packet file (orb.instance, orb.nete). The files
// belong to the BBS software; nothing here writes them.
//
// Layering: the handler configuration (handlercfg) builds on this library, yet every
// KESTREL record found in NETWORKS.DAT must make the program reread the network
// directory's ZENDAR.CFG. Start-up therefore puts chk_cfg into
// bbs_data.reread_handler_config; read_config_dat calls it, when set, once for each
// KESTREL record, right after orb.netpath has been set from that record.
#pragma once

#include "bbsdata/bbs_records.h"
#include "platform/file_failure.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bbsdata {

using HandlerConfigReader = void (*)();

struct BbsData {
  // The first 5660 bytes of CONFIG.DAT as read (a shorter file leaves the rest zero).
  ConfigRecord::Bytes syscfg{};

  // NETWORKS.DAT, each name cut at its first blank; net_num_max entries.
  std::vector<NetworkRecord> net_networks;
  std::uint16_t net_num_max = 0;
  // Why NETWORKS.DAT could not be opened; error 0 when it was read.
  platform::FileFailure networks_failure;

  // DIRS.DAT: max_dirs entries (the maximum of CONFIG.DAT), the first num_dirs read from
  // the file, the others empty.
  std::vector<DirsRecord> directories;
  std::uint16_t max_dirs = 0;
  std::uint16_t num_dirs = 0;

  // Rereads the handler configuration of the network directory just selected (chk_cfg).
  HandlerConfigReader reread_handler_config = nullptr;
};

extern BbsData bbs_data;

// Back to the state at process start (no arrays, no hook), for tests.
void reset_bbs_data();

// Reads CONFIG.DAT (from orb.MAIN_DIR), NETWORKS.DAT, selects KESTREL, sets the instance
// and reads DIRS.DAT. Returns the result of read_dirs. When CONFIG.DAT cannot be opened it
// logs, shows the start-up error box and ends the process with exit code 1.
int read_config_dat();

// Loads bbs_data.directories from DIRS.DAT in the data directory: 0, or 1 when the file
// cannot be opened (after the kit's error message; num_dirs keeps its value).
[[nodiscard]] int read_dirs();

// Directions of huge_xfer.
inline constexpr int kXferRead = 0;
inline constexpr int kXferWrite = 1;

// Moves record_size x record_count bytes between an open handle and the buffer, at most
// 61440 bytes per call of sh_read / sh_write, stopping at the first short or failed
// transfer. Never moves more than the buffer holds. Returns the bytes moved.
std::uint32_t huge_xfer(int handle, std::span<std::uint8_t> buffer, std::uint16_t record_size,
                        std::uint16_t record_count, int direction);

// A zero-filled block of `size` bytes (a size of 0 gives one byte). When the memory cannot
// be had it reports "Insufficient memory (%ld bytes) for %s." and ends the process with
// exit code 2.
[[nodiscard]] std::unique_ptr<std::uint8_t[]> mallocx(std::uint32_t size, const char* label);

// The report of mallocx on its own: the terminal is put back, the message goes to standard
// output, and the process ends with exit code 2.
[[noreturn]] void report_insufficient_memory(std::uint32_t size, const char* label);

// The sysop's name, CONFIG.DAT offset 836: sender of mail and FDL requests.
[[nodiscard]] std::string sysop_name();

// The instance number and packet file extension for a value of WWIV_INSTANCE (nullopt
// when it is not set). Unset gives 1 and ".NET". Otherwise the number is the value's
// leading decimal digits (after blanks and a sign, 0 when there are none), held to the
// 16-bit range; 1 to 999 give "." and three digits, every other number ".NET". A number
// above 999 does not fit the three digits of the extension: it keeps ".NET", so its
// packets go to P-ORB-<number>.NET, a name no other instance uses.
struct InstanceChoice {
  std::int16_t instance = 1;
  std::string nete = ".NET";
};
[[nodiscard]] InstanceChoice choose_instance(const std::optional<std::string>& wwiv_instance);

} // namespace bbsdata

// The program's operations and shared state, at global scope where the layers above call them.
using bbsdata::huge_xfer;
using bbsdata::mallocx;
using bbsdata::read_config_dat;
using bbsdata::read_dirs;
