/*
 * Turns a tree of named values into indented plain lines or into one JSON document, chosen once by
 * the form given to the constructor. Output gathers in one buffer, which goes to the file
 * descriptor when it passes a threshold, when the first item ends, or when flush() is called. A
 * stack of frames holds the nesting: each begin call that opens an object, list or item pushes a
 * frame, and its matching end call pops it. Members must come between begin_document() and
 * end_document(), because they read the top frame without checking that there is one.
 */
#include "toolbox/dump_writer.h"

#include "kit/cp437_glyphs.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace toolbox {

namespace {

// Long number lists and texts test this size inside their loops too, so the buffer does not grow
// with the length of a single value.
constexpr std::size_t kFlushAt = 64 * 1024;

// How a byte of a text is written in each form: itself, its glyph, or an escape.
struct Escapes {
  std::array<std::string, 256> plain;
  std::array<std::string, 256> json;
};

const Escapes& escapes() {
  static const Escapes table = [] {
    Escapes t;
    for (int value = 0; value < 256; ++value) {
      const auto byte = static_cast<unsigned char>(value);
      char hex[8];
      if (byte < 0x20 || byte == 0x7F) {
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        t.plain[byte] = hex;
        std::snprintf(hex, sizeof hex, "\\u%04x", byte);
        t.json[byte] = hex;
      } else if (byte >= 0x80) {
        kit::append_utf8(t.plain[byte], kit::kCp437Glyphs[byte]);
        t.json[byte] = t.plain[byte];
      } else {
        t.plain[byte] = std::string(1, static_cast<char>(byte));
        t.json[byte] = byte == '"' || byte == '\\' ? std::string{'\\', static_cast<char>(byte)}
                                                   : t.plain[byte];
      }
    }
    return t;
  }();
  return table;
}

bool passes_plain(std::uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F;
}

// Must agree with the escape table: a byte that passes here is copied without a look at the table,
// so a quote or backslash let through would break the JSON string.
bool passes_json(std::uint8_t byte) {
  return passes_plain(byte) && byte != '"' && byte != '\\';
}

// The civil date of a day counted from 1970-01-01.
void civil_from_days(std::int64_t days, int& year, int& month, int& day) {
  // Moves day 0 to 0000-03-01, so that a leap day is the last day of its counted year. Day 0 of
  // 1970 becomes 719468: era 4, year 369 of it, day 306, shifted month 10, which gives 1 January;
  // January and February then add one to the year, 1600 + 369 + 1 = 1970.
  days += 719468;
  // Division truncates toward zero, so a negative count is lowered first to round down to the era
  // that holds it.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto day_of_era = static_cast<unsigned>(days - era * 146097);
  const unsigned year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const unsigned day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const unsigned shifted_month = (5 * day_of_year + 2) / 153;
  day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  year = static_cast<int>(year_of_era + era * 400 + (month <= 2 ? 1 : 0));
}

void two_digits(std::string& out, int value) {
  out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

long offset_at(std::int64_t seconds) {
  const std::time_t when = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    return 0;
  }
  return local.tm_gmtoff;
}

} // namespace

DumpWriter::DumpWriter(Form form, int fd) : form_(form), fd_(fd) {
  out_.reserve(2 * kFlushAt);
}

void DumpWriter::pad(int indent) {
  out_.append(static_cast<std::size_t>(indent), ' ');
}

void DumpWriter::put_number(std::int64_t value) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out_.append(digits, end);
}

long DumpWriter::local_offset(std::uint32_t seconds) {
  // Zones change their offset at most once in a quarter of an hour: one offset at both
  // ends of the quarter holds for all of it.
  const std::int64_t quarter = seconds / 900;
  // Times close together reuse the last lookup. For 1798828229 the quarter is 1998698, which
  // covers 1798828200 to 1798829099.
  if (quarter != offset_quarter_) {
    offset_quarter_ = quarter;
    offset_ = offset_at(quarter * 900);
    offset_uniform_ = offset_ == offset_at(quarter * 900 + 899);
  }
  // When the two ends differ, the change falls inside this quarter, and each time in it is looked
  // up by itself.
  return offset_uniform_ ? offset_ : offset_at(seconds);
}

void DumpWriter::put_time(std::uint32_t seconds) {
  // JSON times stay in UTC, which the closing Z states; plain times are shifted to local time and
  // carry their offset.
  const long offset = form_ == Form::plain ? local_offset(seconds) : 0;
  const std::int64_t when = std::int64_t{seconds} + offset;
  std::int64_t days = when / 86400;
  std::int64_t in_day = when % 86400;
  // A local time can fall before 1970: 0 seconds at offset -3600 gives -3600, which becomes 82800
  // on day -1, 1969-12-31 23:00:00.
  if (in_day < 0) {
    in_day += 86400;
    --days;
  }
  int year = 0;
  int month = 0;
  int day = 0;
  civil_from_days(days, year, month, day);
  out_ += '"';
  put_number(year);
  out_ += '-';
  two_digits(out_, month);
  out_ += '-';
  two_digits(out_, day);
  out_ += form_ == Form::plain ? ' ' : 'T';
  two_digits(out_, static_cast<int>(in_day / 3600));
  out_ += ':';
  two_digits(out_, static_cast<int>(in_day / 60 % 60));
  out_ += ':';
  two_digits(out_, static_cast<int>(in_day % 60));
  if (form_ == Form::json) {
    out_ += "Z\"";
    return;
  }
  // The sign is taken off before dividing, so -12600 seconds gives 210 minutes and prints as
  // -0330.
  const long minutes = (offset < 0 ? -offset : offset) / 60;
  out_ += offset < 0 ? " -" : " +";
  two_digits(out_, static_cast<int>(minutes / 60));
  two_digits(out_, static_cast<int>(minutes % 60));
  out_ += '"';
}

void DumpWriter::begin_document() {
  // Reset for each document, so that each one shows its first record early.
  first_record_out_ = false;
  stack_.assign(1, Frame{});
  if (form_ == Form::json) {
    out_ += '{';
  }
}

void DumpWriter::end_document() {
  stack_.clear();
  if (form_ == Form::json) {
    out_ += "}\n";
  }
  // A tail shorter than the threshold stays in the buffer: the caller has to call flush() to get
  // it out.
  maybe_flush();
}

// In JSON: the comma before every member but the first, and the member's name.
void DumpWriter::member_name(std::string_view name) {
  // The name goes out unescaped, so it must hold no quote, backslash or control character.
  Frame& frame = stack_.back();
  if (frame.count++ != 0) {
    out_ += ',';
  }
  out_ += '"';
  out_ += name;
  out_ += "\":";
}

// In JSON: the comma before every item but the first.
void DumpWriter::item_start() {
  if (stack_.back().count++ != 0) {
    out_ += ',';
  }
}

// A member's name before its value: "name": in JSON, the indent and name: in plain lines.
void DumpWriter::begin_member(std::string_view name) {
  if (form_ == Form::json) {
    member_name(name);
    return;
  }
  pad(stack_.back().indent);
  out_ += name;
  out_ += ": ";
}

void DumpWriter::end_member() {
  if (form_ == Form::plain) {
    out_ += '\n';
  }
}

void DumpWriter::number(std::string_view name, std::int64_t value) {
  begin_member(name);
  put_number(value);
  end_member();
}

void DumpWriter::boolean(std::string_view name, bool value) {
  begin_member(name);
  if (form_ == Form::json) {
    out_ += value ? "true" : "false";
  } else {
    out_ += value ? "yes" : "no";
  }
  end_member();
}

void DumpWriter::time(std::string_view name, std::uint32_t seconds) {
  begin_member(name);
  put_time(seconds);
  end_member();
}

void DumpWriter::text(std::string_view name, std::string_view bytes) {
  begin_text(name);
  text_piece({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  end_text();
}

void DumpWriter::begin_object(std::string_view name) {
  const int indent = stack_.back().indent;
  if (form_ == Form::json) {
    member_name(name);
    out_ += '{';
  } else {
    pad(indent);
    out_ += name;
    out_ += ":\n";
  }
  stack_.push_back(Frame{false, Items::objects, 0, {}, indent + 2});
}

void DumpWriter::end_object() {
  stack_.pop_back();
  if (form_ == Form::json) {
    out_ += '}';
  }
  maybe_flush();
}

void DumpWriter::begin_list(std::string_view name, Items items) {
  const int indent = stack_.back().indent;
  if (form_ == Form::json) {
    member_name(name);
    out_ += '[';
  } else if (items == Items::numbers) {
    pad(indent);
    out_ += name;
    out_ += ": [";
  }
  // The frame keeps its own copy of the name because plain lines repeat it for each item. In plain
  // form a list of objects or texts has written nothing yet: its first item, or end_list() if it
  // stays empty, writes the name.
  stack_.push_back(Frame{true, items, 0, std::string(name), indent});
}

void DumpWriter::end_list() {
  const Frame frame = std::move(stack_.back());
  stack_.pop_back();
  if (form_ == Form::json) {
    out_ += ']';
  } else if (frame.items == Items::numbers) {
    out_ += "]\n";
  } else if (frame.count == 0) {
    pad(frame.indent);
    out_ += frame.name;
    out_ += ": []\n";
  }
  maybe_flush();
}

void DumpWriter::item_number(std::int64_t value) {
  if (form_ == Form::json) {
    item_start();
  } else if (stack_.back().count++ != 0) {
    out_ += ", ";
  }
  put_number(value);
  if (out_.size() >= kFlushAt) {
    maybe_flush();
  }
}

void DumpWriter::begin_item() {
  Frame& list = stack_.back();
  if (form_ == Form::json) {
    item_start();
    out_ += '{';
  } else {
    pad(list.indent);
    out_ += list.name;
    out_ += '[';
    put_number(static_cast<std::int64_t>(list.count++));
    out_ += "]:\n";
  }
  // The push can move the frames in memory, so the list reference must not be used after it.
  stack_.push_back(Frame{false, Items::objects, 0, {}, list.indent + 2});
}

void DumpWriter::end_item() {
  stack_.pop_back();
  if (form_ == Form::json) {
    out_ += '}';
  }
  // The first item to end at any depth triggers this, and everything buffered before it goes out
  // as well.
  if (!first_record_out_) {
    first_record_out_ = true; // the first record is shown at once, not with the next 64 KiB
    // A failed write stays in ok(), which the document's writer looks at.
    static_cast<void>(flush());
  }
  maybe_flush();
}

void DumpWriter::begin_text(std::string_view name) {
  Frame& frame = stack_.back();
  if (!frame.list) {
    begin_member(name);
  } else if (form_ == Form::json) {
    item_start();
  } else {
    // The heading line is written once, by the first text; the texts follow two columns deeper.
    if (frame.count++ == 0) {
      pad(frame.indent);
      out_ += frame.name;
      out_ += ":\n";
    }
    pad(frame.indent + 2);
  }
  out_ += '"';
}

// May be called several times between begin_text() and end_text(): each byte is translated alone,
// so a text can be split anywhere. Runs of ordinary bytes are copied whole; for "Caf\x82 at 8"
// that is "Caf", then the glyph from the table, then " at 8".
void DumpWriter::text_piece(std::span<const std::uint8_t> bytes) {
  const Escapes& table = escapes();
  const bool json = form_ == Form::json;
  const auto& escaped = json ? table.json : table.plain;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t run = at;
    while (run < bytes.size() && (json ? passes_json(bytes[run]) : passes_plain(bytes[run]))) {
      ++run;
    }
    out_.append(reinterpret_cast<const char*>(bytes.data()) + at, run - at);
    if (run < bytes.size()) {
      out_ += escaped[bytes[run]];
      ++run;
    }
    at = run;
    if (out_.size() >= kFlushAt) {
      maybe_flush();
    }
  }
}

void DumpWriter::end_text() {
  out_ += form_ == Form::json ? "\"" : "\"\n";
}

// Adds the bytes as they are, with no escape, comma or indent, and leaves the frame counts alone.
void DumpWriter::raw(std::string_view bytes) {
  out_ += bytes;
  maybe_flush();
}

void DumpWriter::maybe_flush() {
  // With a negative descriptor nothing is written and the whole output stays in the buffer.
  if (fd_ >= 0 && out_.size() >= kFlushAt) {
    // A failed write stays in ok(), which the document's writer looks at.
    static_cast<void>(flush());
  }
}

// After a failed write ok_ stays false, and later calls drop the buffer without trying again, so a
// closed pipe does not make memory grow.
bool DumpWriter::flush() {
  if (fd_ < 0) {
    return ok_;
  }
  std::size_t at = 0;
  while (ok_ && at < out_.size()) {
    const ssize_t wrote = ::write(fd_, out_.data() + at, out_.size() - at);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      ok_ = false;
      break;
    }
    // write() may take only part of the buffer; the loop goes on from the first byte not yet
    // taken.
    at += static_cast<std::size_t>(wrote);
  }
  out_.clear();
  return ok_;
}

} // namespace toolbox
