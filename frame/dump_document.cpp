/*
 * Builds a tree of DumpValue nodes and writes it as indented lines or as JSON. The static
 * functions make a node of one kind, add and push move children into it, and plain and json walk
 * the tree recursively, each appending to a single string passed down. Both take the bytes of a
 * text as code page 437 and differ in how they escape them.
 */
#include "dump_document.h"

#include "cp437_glyphs.h"

#include <cstdio>

namespace {

bool is_control(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F;
}

std::string hex_escape(const char* pattern, unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, pattern, byte);
  return text;
}

std::string plain_text(const std::string& bytes) {
  std::string out = "\"";
  for (const char ch : bytes) {
    // char may be signed. Without the cast, byte 0x80 and above could turn negative, pass for a
    // control byte and miss the glyph table.
    const auto byte = static_cast<unsigned char>(ch);
    if (is_control(byte)) {
      out += hex_escape("\\x%02X", byte);
    } else if (byte >= 0x80) {
      kit::append_utf8(out, kit::kCp437Glyphs[byte]);
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

void json_text(std::string& out, const std::string& bytes) {
  out += '"';
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    // Tested first because these two printable characters need a backslash in JSON. Plain text
    // leaves them as they are.
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (is_control(byte)) {
      out += hex_escape("\\u%04x", byte);
    } else if (byte >= 0x80) {
      kit::append_utf8(out, kit::kCp437Glyphs[byte]);
    } else {
      out += ch;
    }
  }
  out += '"';
}

// "<open>" the elements, each written by `write(i)`, separated by commas, then "<close>".
template <typename Write>
void json_sequence(std::string& out, char open, char close, std::size_t count, Write write) {
  out += open;
  for (std::size_t i = 0; i < count; ++i) {
    // The comma goes before each element but the first, so zero elements give just the brackets.
    if (i != 0) {
      out += ',';
    }
    write(i);
  }
  out += close;
}

} // namespace

DumpValue DumpValue::number(std::int64_t value) {
  DumpValue v(Kind::number);
  v.number_ = value;
  return v;
}

DumpValue DumpValue::text(std::string bytes) {
  DumpValue v(Kind::text);
  v.text_ = std::move(bytes);
  return v;
}

DumpValue DumpValue::boolean(bool value) {
  DumpValue v(Kind::boolean);
  // Booleans share number_ with numbers, and the writers test it against 0.
  v.number_ = value ? 1 : 0;
  return v;
}

DumpValue DumpValue::list() {
  return DumpValue(Kind::list);
}

DumpValue DumpValue::object() {
  return DumpValue(Kind::object);
}

// The reference points into a vector, so a further add to the same object may invalidate it. Equal
// names are not merged: both members are kept and written, in the order added.
DumpValue& DumpValue::add(std::string name, DumpValue value) {
  members_.emplace_back(std::move(name), std::move(value));
  return members_.back().second;
}

DumpValue& DumpValue::push(DumpValue value) {
  items_.push_back(std::move(value));
  return items_.back();
}

std::string DumpValue::plain() const {
  std::string out;
  // The root has no name, so its members start at indent 0. A root without members gives an empty
  // string.
  plain_members(out, 0);
  return out;
}

void DumpValue::plain_members(std::string& out, int indent) const {
  for (const auto& [name, value] : members_) {
    value.plain_member(out, indent, name);
  }
}

// One member as lines: a scalar or a list of numbers on the member's line, an object's
// members indented below it, each object of a list under "name[i]:", texts of a list one
// to a line.
void DumpValue::plain_member(std::string& out, int indent, const std::string& name) const {
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  switch (kind_) {
  case Kind::number:
    out += pad + name + ": " + std::to_string(number_) + "\n";
    return;
  case Kind::boolean:
    out += pad + name + ": " + (number_ != 0 ? "yes" : "no") + "\n";
    return;
  case Kind::text:
    out += pad + name + ": " + plain_text(text_) + "\n";
    return;
  case Kind::object:
    out += pad + name + ":\n";
    plain_members(out, indent + 2);
    return;
  case Kind::list:
    break;
  }
  // The first item decides the form for the whole list, so a list should hold one kind. The empty
  // test must come first, as front() needs an item. Numbers 1 and 2 give "name: [1, 2]".
  if (items_.empty() || items_.front().kind_ == Kind::number) {
    out += pad + name + ": [";
    for (std::size_t i = 0; i < items_.size(); ++i) {
      out += (i == 0 ? "" : ", ") + std::to_string(items_[i].number_);
    }
    out += "]\n";
    return;
  }
  if (items_.front().kind_ == Kind::text) {
    out += pad + name + ":\n";
    for (const DumpValue& item : items_) {
      out += pad + "  " + plain_text(item.text_) + "\n";
    }
    return;
  }
  // Objects, booleans and nested lists come here. The index becomes part of the name: "nodes[0]:",
  // with its members indented by two more.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    items_[i].plain_member(out, indent, name + "[" + std::to_string(i) + "]");
  }
}

std::string DumpValue::json() const {
  std::string out;
  json_into(out);
  return out;
}

void DumpValue::json_into(std::string& out) const {
  switch (kind_) {
  case Kind::number:
    out += std::to_string(number_);
    return;
  case Kind::boolean:
    out += number_ != 0 ? "true" : "false";
    return;
  case Kind::text:
    json_text(out, text_);
    return;
  case Kind::list:
    json_sequence(out, '[', ']', items_.size(), [&](std::size_t i) { items_[i].json_into(out); });
    return;
  case Kind::object:
    json_sequence(out, '{', '}', members_.size(), [&](std::size_t i) {
      // Names are escaped like texts. A member n of 3 gives {"n":3}.
      json_text(out, members_[i].first);
      out += ':';
      members_[i].second.json_into(out);
    });
    return;
  }
}
