// ZENDAR.CFG, the configuration file shared with the receive-side handlers RX601 and RX602.
//
// The file lies in the network directory (orb.netpath; while that is still empty, in the
// current directory). chk_cfg reads it into `settings` (and orb.MAIN_DIR from MAIN_BBS),
// writing the default file first when it is missing; it then takes the FDL coordinator's
// node (orb.fdl_coord) from FBACKHDR.NET and makes sure the sender HERALD.EXE is present,
// ending the process with exit code 1 when it is not. Both functions log to ORB.LOG.
//
// A ZENDAR.CFG that exists but cannot be opened (no permission, a lock another program
// holds beyond the retries, a directory at its name) is never replaced by the default
// file: it is left as it is, and reported.
//
// A setting line is a key and a value, the first two words of the line; keys are matched
// without regard to case; a line starting with ':' is a comment, one starting with a
// blank is ignored; each read takes at most 80 characters of a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace handlercfg {

// Reads ZENDAR.CFG and FBACKHDR.NET of the network directory and checks for HERALD.EXE.
// A ZENDAR.CFG that cannot be opened ends the process as start-up's errors do: a "!!" line
// in ORB.LOG, the error box naming the file and the reason, exit code 1.
void chk_cfg();

// chk_cfg for the editor: a ZENDAR.CFG that cannot be opened is reported in ORB.LOG and in
// the error box, and gives false with the settings unchanged.
[[nodiscard]] bool reread_cfg();

// Writes the default ZENDAR.CFG (62 lines) into the network directory when no file of that
// name exists. The file is written to a temporary file in the same directory and given the
// name only while it is free, so an existing file is never replaced.
void create_cfg_file();

// How a ZENDAR.CFG that exists but cannot be opened is reported.
enum class UnreadableCfg {
  end_process, // start-up: the error box and exit code 1
  report,      // the error box, and the caller goes on
};

// Writes the "!!" line naming the file (a DOS path) and the reason to ORB.LOG, then reports
// as asked.
void report_unreadable_cfg(const std::string& path, const std::string& reason,
                           UnreadableCfg unreadable);

// Applies one line of ZENDAR.CFG (without its line end) to the settings.
void apply_cfg_line(std::string_view line);

// The FDL coordinator's node carried by one line of FBACKHDR.NET (without its line end),
// or nullopt when the line carries none.
[[nodiscard]] std::optional<std::uint16_t> fdl_coordinator_of(std::string_view line);

} // namespace handlercfg

// The program's operations and shared state, at global scope where the layers above call them.
using handlercfg::chk_cfg;
using handlercfg::create_cfg_file;
