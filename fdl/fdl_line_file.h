// The two line files the FDL operations keep: ZENDAR.CFG's subscription lines
// ("FDL <number> <dirfile> <dirpath>") and FDL.CFG's hosted lists
// ("<number> <dirfile> <dirpath>"), and the rewrite that edits them. Both files are outside
// input: a line that is not a well-formed entry is copied unchanged by a rewrite and passed
// over by every reader.
#pragma once

#include "platform/temp_file.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fdl {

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
[[nodiscard]] bool put_fdl_line(FdlLineFile file, std::int16_t fdl, const char* dirfile, const char* dirpath);

// Text written to a DOS text file: each line feed becomes CR LF.
std::string dos_text(std::string_view text);

// Writes the bytes into the temporary file in one write and closes its handle (left -1):
// true when every byte was written.
[[nodiscard]] bool write_temp_text(platform::TempFile& temp, std::string_view bytes);

} // namespace fdl
