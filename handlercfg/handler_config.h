// ZENDAR.CFG, the configuration file shared with the receive-side handlers RX601 and RX602.
//
// The file lies in the network directory (orb.netpath; while that is still empty, in the
// current directory). chk_cfg reads it into `settings` (and orb.MAIN_DIR from MAIN_BBS),
// writing the default file first when it is missing; it then takes the FDL coordinator's
// node (orb.fdl_coord) from FBACKHDR.NET and makes sure the sender HERALD.EXE is present,
// ending the process with exit code 1 when it is not. Both functions log to ORB.LOG.
//
// A setting line is a key and a value, the first two words of the line; keys are matched
// without regard to case; a line starting with ':' is a comment, one starting with a
// blank is ignored; each read takes at most 80 characters of a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads ZENDAR.CFG and FBACKHDR.NET of the network directory and checks for HERALD.EXE.
void chk_cfg();

// Writes the default ZENDAR.CFG (62 lines) into the network directory, replacing any file
// of that name. The file is written to a temporary file in the same directory and renamed
// into place, so a failure leaves the old file as it was.
void create_cfg_file();

// Applies one line of ZENDAR.CFG (without its line end) to the settings.
void apply_cfg_line(std::string_view line);

// The FDL coordinator's node carried by one line of FBACKHDR.NET (without its line end),
// or nullopt when the line carries none.
std::optional<std::uint16_t> fdl_coordinator_of(std::string_view line);
