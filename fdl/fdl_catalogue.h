// File distribution lists, the subscriber's side: the network's catalogue FDLDATA.FDL, the
// subscriptions (FDL lines of ZENDAR.CFG) with their ADD and DROP requests to the host, and
// the listings of subscribed and hosted lists.
//
// Also here: the state shared by every FDL operation, and the two line files the FDL
// operations keep, ZENDAR.CFG's subscription lines ("FDL <number> <dirfile> <dirpath>") and
// FDL.CFG's hosted lists ("<number> <dirfile> <dirpath>"), with the rewrite that edits them.
// Both files, like the catalogue, are outside input: a line that is not a well-formed entry
// is copied unchanged by a rewrite and passed over by every reader.
#pragma once

#include "fdl_records.h"
#include "temp_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// A well-formed line of one of the two line files.
struct FdlLine {
  std::string word; // "FDL" or how the subscription line spells it; empty for FDL.CFG
  std::int16_t number = 0;
  std::string dir_file;
  std::string dir_path;
};

// A ZENDAR.CFG line starting with "FDL": the word, the number, the directory file name and
// the directory path, separated by blanks or tabs. nullopt for any other line, or one with
// a missing field or a number that is not a 16-bit decimal.
[[nodiscard]] std::optional<FdlLine> parse_subscription_line(std::string_view line);

// An FDL.CFG line: the number, the directory file name and the directory path.
[[nodiscard]] std::optional<FdlLine> parse_hosted_line(std::string_view line);

// The rule of a line-file rewrite: what becomes of one line as read (its line feed
// included): the line to write (changed or not), or nullopt to drop it.
using LineRule = std::function<std::optional<std::string>(const std::string& line)>;
// The line to add after the last one, asked once every line has been seen (nullopt: none).
using LineAppend = std::function<std::optional<std::string>()>;

// Rewrites a text file line by line through the rule into a temporary file (mkstemp) in
// the same directory, which replaces the old file by a rename only once it is completely
// written, so the old content survives any failure. A line equal (case ignored) to the one
// just before it is dropped. A missing file counts as empty (and is created only when a
// line is added); one that exists but cannot be opened (no permission, a lock held
// elsewhere, a directory or a dangling link at its name) or read to its end is left as it
// is, with a "!!" line and the reason in ORB.LOG. False when the file could not be read or
// the new one not written.
[[nodiscard]] bool rewrite_line_file(const std::string& dos_path, const LineRule& rule,
                                     const LineAppend& appended);

// The two line files, both in the network directory.
enum class FdlLineFile {
  subscriptions, // ZENDAR.CFG: "FDL <number> <dirfile> <dirpath>" among the other settings
  hosted,        // FDL.CFG: "<number> <dirfile> <dirpath>"
};

// Adds the FDL's line to the file, or, when the file has a well-formed line of the FDL
// already, asks once ("Entry Already Exists in <file>!") whether to replace the first such
// line in place, whatever directory it names; a replaced subscription line keeps its word as
// it was spelled. A file that cannot be rewritten stays as it was, after "Error Writing
// <file>!" (and a "!!" line with the reason in ORB.LOG when it exists but cannot be opened).
// False when the file could not be rewritten.
[[nodiscard]] bool put_fdl_line(FdlLineFile file, std::int16_t fdl, const char* dirfile,
                                const char* dirpath);

// The screens the subscribing and the hosting forms share.
//
// The FDL number prompt (rows 8-12, columns 10-70): the title in row 0, the hint in the
// bottom border, the entry read at row 1, column 5 with the picture. The trimmed entry, or
// nullopt when it is blank or Esc was pressed.
[[nodiscard]] std::optional<std::string> ask_fdl_entry(const char* title, const char* message,
                                                       const char* picture);

// The directory prompt (rows 8-12, columns 5-75) with F1 showing the BBS's directory list:
// the title in row 0, the summary in row 1, the number read at row 2. Esc or a blank entry
// chooses directory 0. The directory's index, or nullopt after "Invalid Directory Number!"
// when the number lies outside the directory table.
[[nodiscard]] std::optional<std::size_t> ask_fdl_directory(const char* title,
                                                           const std::string& summary);

// The box of an entry that exists already: the heading, the line, "Replace? " and one of
// "YyNn" (Enter giving N). True for Y or y.
[[nodiscard]] bool ask_replace_entry(const char* heading, std::string_view line);

// Writes the bytes into the temporary file in one write and closes its handle (left -1):
// true when every byte was written.
[[nodiscard]] bool write_temp_text(platform::TempFile& temp, std::string_view bytes);

// The confirmation box of the FDL operations: the text centred in a box at rows 8-10 whose
// width follows the text (kept on the screen), the tune, a wait of at most 30 ticks.
void confirm_fdl(const std::string& text);
