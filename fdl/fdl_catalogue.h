// File distribution lists, the subscriber's side: the network's catalogue FDLDATA.FDL, the
// subscriptions (FDL lines of ZENDAR.CFG) with their ADD and DROP requests to the host, and
// the listings of subscribed and hosted lists.
//
// Also here: the state shared by every FDL operation. The catalogue is outside input: a part
// record at its end is left out. The line files are fdl_line_file.h's, the screens the forms
// share fdl_screens.h's.
#pragma once

#include "fdl/fdl_records.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fdl {

// Shows a text file page by page (the shell's text viewer), headed by the title, or by the
// file's path when the title is null.
using TextViewer = void (*)(const char* dos_path, const char* title);

// destination_node after a drop that found no subscription line.
inline constexpr std::uint16_t kNotSubscribed = 0xFFFE;

struct FdlState {
  // The name of the FDL last found by get_fdl; emptied at the start of every lookup.
  std::string fdl_name;
  // What list_fdls shows: 0 the subscriptions (ZENDAR.CFG), 1 the hosted lists (FDL.CFG).
  std::int16_t listmode = 0;
  // The FDLs the catalogue names this system as host of, in catalogue order, however many,
  // and their count (get_fdl2).
  std::vector<std::int16_t> fdlmark;
  int mark = 0;
  // What the processing of one hosted FDL handed to the sender with success: the files, and
  // the subscribers they went to (each counted once).
  int files_sent = 0;
  std::set<std::uint16_t> reached;
  // The files found that did not reach every subscriber: the subscriber list could not be
  // read, a job could not be written, or the sender failed.
  int files_not_sent = 0;
  // The viewer of view_fdl and list_fdls. The shell lies above this library, so start-up
  // puts its view_file here; without it nothing is shown.
  TextViewer view_file = nullptr;
};

extern FdlState fdl_state;

// Back to the state at process start, for tests.
void reset_fdl_state();

// 1 when FDLDATA.FDL (network directory) holds the FDL: fdl_state.fdl_name becomes its name
// and orb.destination_node its host. Else 0, destination_node untouched; a catalogue that
// cannot be opened shows "Error Reading FDLDATA.FDL" first. Only the first record of a
// number counts; a partial record at the end is ignored.
[[nodiscard]] int get_fdl(std::int16_t fdl);

// The whole records of FDLDATA.FDL (network directory) in file order, a part record at its
// end left out; nullopt when the file cannot be opened (the failure noted for its report).
[[nodiscard]] std::optional<std::vector<FdlDataRecord>> read_fdl_catalogue();
// The same; when the catalogue cannot be opened, the failure is also logged ("Error Reading"
// and its path) and shown in an error box with this message.
[[nodiscard]] std::optional<std::vector<FdlDataRecord>>
read_fdl_catalogue_or_report(const char* message);

// Subscribes (ADD) and unsubscribes (DROP). Interactively (orb.command_line 0) they ask for
// the FDL (and the directory the files go to), edit ZENDAR.CFG and send the request to the
// FDL's host; from the command line they send the request for orb.thisfdl and leave
// ZENDAR.CFG alone. The request is confirmed and logged only when its packet was written;
// a host of 0 in the catalogue means node 1.
void add_fdl();
void drop_fdl();

// Adds the subscription line "FDL <fdl> <dirfile> <dirpath>" to ZENDAR.CFG, or, when the
// FDL has one already, asks once whether to replace the first such line in place. A file
// that cannot be rewritten stays as it was, after "Error Writing ZENDAR.CFG!".
void add_fdl_line(std::int16_t fdl, const char* dirfile, const char* dirpath);

// Removes every subscription line of the FDL from ZENDAR.CFG; when there was none,
// orb.destination_node becomes kNotSubscribed. A failed rewrite is reported as above and
// sets orb.destination_node to 0xFFFF (no node), so the drop goes no further.
void remove_fdl_line(std::int16_t fdl);

// 1 when ZENDAR.CFG holds a subscription line of the FDL, else 0.
[[nodiscard]] int check_for_fdl(std::int16_t fdl);

// Shows the subscriptions (fdl_state.listmode 0) or the hosted lists (1) with their names
// from the catalogue, or "Not Subscribed to any FDL's!" when there are none.
void list_fdls();

// Shows SUBS.FDL of the network directory.
void view_fdl();

// An FDL number as typed: a decimal prefix after blanks and a sign, in 16 bits; no digits
// give 0.
[[nodiscard]] std::int16_t fdl_number_of(std::string_view text);

} // namespace fdl

// The program's operations and shared state, at global scope where the layers above call them.
using fdl::add_fdl;
using fdl::add_fdl_line;
using fdl::check_for_fdl;
using fdl::drop_fdl;
using fdl::get_fdl;
using fdl::list_fdls;
using fdl::remove_fdl_line;
using fdl::view_fdl;
