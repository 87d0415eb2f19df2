// Hosting a new FDL: the number is checked to be free in the catalogue, the BBS directory
// that feeds the list is recorded in FDL.CFG, the empty subscriber list F<fdl>.NET is
// created, and the new list is announced by mail to the network's FDL coordinator
// (orb.fdl_coord), who adds it to the catalogue. Until the catalogue names this system as
// the list's host, processing does not count the list as hosted.
#pragma once

#include <cstdint>
#include <string>

namespace fdl {

// The hosting operation; interactive only.
void new_fdl();

// Adds "<fdl> <dirfile> <dirpath>" to FDL.CFG (creating the file when there is none), or,
// when the FDL has a line already, asks once whether to replace the first one in place. A
// file that cannot be rewritten stays as it was, after "Error Writing FDL.CFG!". 0, or 1
// when FDL.CFG could not be rewritten.
[[nodiscard]] int add_new_fdl_line(std::int16_t fdl, const char* dirfile, const char* dirpath);

// Writes the announcement of the FDL (number, this node, the flag field "R"/"." and
// "P"/"." followed by "..", the description cut to 50 characters, which is cut in the
// caller's copy too) into a temporary file of the network directory and mails it to the
// sysop of orb.fdl_coord. 0, or 1 when the announcement could not be written (nothing is
// mailed then).
[[nodiscard]] int send_new_fdl_info(std::int16_t fdl, std::string& description,
                                    bool auto_requestable, bool postable);

// The four characters describing a list: "R" or ".", "P" or ".", then "..".
[[nodiscard]] std::string fdl_flag_field(bool auto_requestable, bool postable);

} // namespace fdl

// The program's operations and shared state, at global scope where the layers above call them.
using fdl::add_new_fdl_line;
using fdl::new_fdl;
using fdl::send_new_fdl_info;
