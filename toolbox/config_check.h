// orb --check: what ORB would find if it started here, found the way start-up finds it,
// and written as plain lines, without writing anything at all (no ORB.LOG line, no default
// ZENDAR.CFG, no packet).
//
// It follows the start-up road: the drive map, the start directory, ZENDAR.CFG or
// CONFIG.DAT in it, CONFIG.DAT, NETWORKS.DAT and its KESTREL record, the network
// directory's ZENDAR.CFG, FBACKHDR.NET and HERALD.EXE; then it checks what the commands
// rely on: the node lists, the FDL catalogue, the hosted and subscribed FDLs, DIRS.DAT,
// the received lists and the files ORB appends to. Each problem is one line
// "problem: <what>; <hint>".
#pragma once

namespace toolbox {

// 0 without a problem, 3 with problems, 1 when no configuration is found (neither
// ZENDAR.CFG nor CONFIG.DAT in the start directory, or CONFIG.DAT cannot be read).
[[nodiscard]] int run_check();

} // namespace toolbox
