/*
 * Reads and edits the two FDL line files. Lines are split into fields and checked by one common
 * parser, which the two public parsers call with a different position for the number. put_fdl_line
 * builds two callbacks over one shared flag and hands them to rewrite_line_file, which passes each
 * line through the first, asks the second for a line to add, and replaces the file in a single
 * step. The new text is gathered in memory with bare line feeds and gets its CR LF only when
 * written.
 */
#include "fdl/fdl_line_file.h"

#include "fdl/fdl_screens.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/file_handle.h"
#include "platform/formatted_text.h"
#include "platform/open_failure.h"
#include "platform/shared_file_access.h"
#include "platform/text_lines.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace fdl {

namespace {

std::string_view without_line_end(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

bool is_field_separator(char c) {
  // Line ends count as separators, so the last field of a line as read does not carry its CR or
  // LF.
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The fields of a line, split at blanks, tabs and line ends.
std::vector<std::string_view> fields_of(std::string_view line) {
  // The fields are views into the caller's line and are valid only as long as it is; fdl_line_from
  // copies what it keeps.
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_field_separator(line[at])) {
      ++at;
    }
    const std::size_t start = at;
    while (at < line.size() && !is_field_separator(line[at])) {
      ++at;
    }
    if (at > start) {
      fields.push_back(line.substr(start, at - start));
    }
  }
  return fields;
}

// A whole field that is a 16-bit decimal number (an optional sign, then digits).
std::optional<std::int16_t> number_field(std::string_view field) {
  std::size_t at = 0;
  bool negative = false;
  if (at < field.size() && (field[at] == '-' || field[at] == '+')) {
    negative = field[at] == '-';
    ++at;
  }
  // Nothing at all, or a sign alone, is not a number.
  if (at == field.size()) {
    return std::nullopt;
  }
  long value = 0;
  for (; at < field.size(); ++at) {
    if (field[at] < '0' || field[at] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (field[at] - '0');
    // Checking after each digit keeps value from overflowing on a long field. 32768 itself has to
    // pass here for -32768 to be accepted; without the minus sign it is turned down after the
    // loop.
    if (value > 32768) {
      return std::nullopt;
    }
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int16_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(value);
}

// The line whose number, directory file name and directory path stand in fields
// `number_at` to `number_at + 2`; a number after a leading field keeps that field as the word.
std::optional<FdlLine> fdl_line_from(const std::vector<std::string_view>& fields,
                                     std::size_t number_at) {
  // Fields after the directory path are ignored.
  if (fields.size() < number_at + 3) {
    return std::nullopt;
  }
  const std::optional<std::int16_t> number = number_field(fields[number_at]);
  if (!number) {
    return std::nullopt;
  }
  return FdlLine{number_at == 0 ? std::string() : std::string(fields[0]), *number,
                 std::string(fields[number_at + 1]), std::string(fields[number_at + 2])};
}

// A line file that exists but cannot be opened is left as it is: logged with the reason.
void report_unopened_line_file(const std::string& dos_path, const std::string& reason) {
  write_log(
      ("!! " + dos_path + " exists but cannot be opened (" + reason + "): it was left as it is\n")
          .c_str());
}

} // namespace

std::string dos_text(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // A CR is added without looking for one already there, so the text has to come with bare line
    // feeds: CR LF would turn into CR CR LF.
    if (c == '\n') {
      bytes.push_back('\r');
    }
    bytes.push_back(c);
  }
  return bytes;
}

std::optional<FdlLine> parse_subscription_line(std::string_view line) {
  // Only the first three characters are compared, in capitals and with no blank before them. A
  // line starting "FDLS 5" passes too, and its word is then "FDLS".
  if (line.substr(0, 3) != "FDL") {
    return std::nullopt;
  }
  return fdl_line_from(fields_of(line), 1);
}

std::optional<FdlLine> parse_hosted_line(std::string_view line) {
  return fdl_line_from(fields_of(line), 0);
}

bool put_fdl_line(FdlLineFile file, std::int16_t fdl, const char* dirfile, const char* dirpath) {
  const bool hosted = file == FdlLineFile::hosted;
  const std::string name = hosted ? "FDL.CFG" : "ZENDAR.CFG";
  const auto parse = hosted ? parse_hosted_line : parse_subscription_line;
  // A subscription line starts with its word ("FDL" as the line spells it), a hosted line
  // with the number.
  const auto line_with = [&](const std::string& word) {
    const std::string prefix = word.empty() ? "" : word + " ";
    return formatted("%s%d %s %s\n", prefix.c_str(), static_cast<int>(fdl), dirfile, dirpath);
  };
  // Shared by both callbacks: the rule sets it and the append reads it, which works because
  // rewrite_line_file asks for the append after the last line.
  bool entry_met = false;
  const LineRule rule = [&](const std::string& line) -> std::optional<std::string> {
    const std::optional<FdlLine> entry = parse(line);
    if (!entry || entry->number != fdl || entry_met) {
      return line;
    }
    // Set before the question, so that a refusal also prevents a second line from being added at
    // the end.
    entry_met = true;
    const std::string heading = "Entry Already Exists in " + name + "!";
    if (!ask_replace_entry(heading.c_str(), without_line_end(line))) {
      return line;
    }
    return line_with(entry->word);
  };
  const LineAppend appended = [&]() -> std::optional<std::string> {
    if (entry_met) {
      return std::nullopt;
    }
    return line_with(hosted ? "" : "FDL");
  };
  if (!rewrite_line_file(orb.netpath + name, rule, appended)) {
    services::note_failure();
    services::log_file_failure("Error Writing " + orb.netpath + name + "!");
    services::error_box_with_reason("Error Writing " + name + "!");
    return false;
  }
  return true;
}

bool rewrite_line_file(const std::string& dos_path, const LineRule& rule,
                       const LineAppend& appended) {
  SharedStream in(fsh_open(dos_path.c_str(), "r"));
  const bool existed = in != nullptr;
  if (!in) {
    const platform::OpenFailure failure = platform::open_failure(dos_path.c_str(), errno);
    // Only a missing file may count as empty. Going on after any other failure would replace the
    // existing content with the added line alone.
    if (!failure.missing) {
      report_unopened_line_file(dos_path, failure.reason);
      return false;
    }
  }
  std::string text;
  std::optional<std::string> previous;
  std::string line;
  while (in && platform::read_text_line(in.get(), line)) {
    std::optional<std::string> kept = rule(line);
    // The comparison is with what the rule returned, so a replacement equal to the line above it
    // is dropped as well. Of A, a, A in a row only the first stays.
    if (kept && !(previous && platform::equal_ignoring_case(*kept, *previous))) {
      text += *kept;
    }
    previous = kept ? std::move(*kept) : line;
  }
  // The loop ends the same way at a read error as at the end of the file; without this check the
  // unread rest would be lost in the rewrite.
  if (in && std::ferror(in.get()) != 0) {
    write_log(("!! Error Reading " + dos_path + "!  It was left as it is\n").c_str());
    return false;
  }
  // Closed here so that the file is not still held open when it is replaced.
  in.reset();
  if (std::optional<std::string> added = appended(); added) {
    // A last line without a line feed gets one, or the added entry would run on from its path.
    if (!text.empty() && text.back() != '\n') {
      text.push_back('\n');
    }
    text += *added;
  } else if (!existed) {
    // No file and nothing to add is a success, and no empty file is created.
    return true;
  }

  return platform::write_file_replacing(dos_path.c_str(), dos_text(text)) == 0;
}

bool write_temp_text(platform::TempFile& temp, std::string_view bytes) {
  // The handle moves out of temp, so it is closed here once, whether or not the write succeeds,
  // and temp is left without one to close again.
  const platform::FileHandle file(std::exchange(temp.handle, -1));
  return sh_write(file.get(), bytes.data(), static_cast<unsigned>(bytes.size())) ==
         static_cast<int>(bytes.size());
}

} // namespace fdl
