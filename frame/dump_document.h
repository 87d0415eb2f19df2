// The document a decoded file becomes: objects of named members, lists, numbers and texts,
// written either as indented plain lines or as one JSON document.
//
// Texts hold the bytes of the file (code page 437). Plain lines show a text between double
// quotes as it is (a DOS path keeps its single backslashes), bytes 0x80-0xFF as their
// glyphs and control bytes as \xNN; JSON gives bytes 0x80-0xFF as their glyphs too and
// every control byte as the code point of its value (\u0003 for byte 3), so a program
// reading the JSON gets the bytes back.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class DumpValue {
public:
  enum class Kind { number, text, boolean, list, object };

  static DumpValue number(std::int64_t value);
  static DumpValue text(std::string bytes);
  static DumpValue boolean(bool value);
  static DumpValue list();
  static DumpValue object();

  // Adds a member to an object, or an item to a list; gives the value added.
  DumpValue& add(std::string name, DumpValue value);
  DumpValue& push(DumpValue value);

  [[nodiscard]] std::string plain() const;
  [[nodiscard]] std::string json() const;

private:
  explicit DumpValue(Kind kind) : kind_(kind) {}
  void plain_members(std::string& out, int indent) const;
  void plain_member(std::string& out, int indent, const std::string& name) const;
  void json_into(std::string& out) const;

  Kind kind_;
  std::int64_t number_ = 0;
  std::string text_;
  std::vector<std::pair<std::string, DumpValue>> members_;
  std::vector<DumpValue> items_;
};
