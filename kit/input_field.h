// One input field of a picture: its prompt, its positions and the editing of its value.
#pragma once

#include <string>

namespace kit {

struct Picture {
  std::string prompt;    // the quoted text shown before the field
  std::string positions; // one picture letter for each input position
  bool upper = false;    // "!U!"
};

Picture parse_picture(const char* picture);

class FieldEditor {
public:
  enum class Outcome { stay, previous, next, enter, complete, escape };

  FieldEditor(std::string positions, bool upper, std::string value);

  // Starts editing the field (again): the cursor at the start; with `fresh` the first
  // character typed replaces the whole value.
  void enter(bool fresh, bool at_end = false);

  // Acts on a key: editing keys change the value; the others say what the caller does.
  Outcome handle(int key);

  // Draws the value at a row and column of the active window; a field reaching past the
  // window's right edge shows the part around the cursor. With `place` the cursor goes to
  // the editing position.
  void draw(int row, int column, int attr, bool place) const;

  const std::string& value() const { return value_; }

private:
  std::string positions_;
  bool upper_;
  std::string value_; // as wide as the field, blank-padded
  int cursor_ = 0;    // 0 ... width (width: after the last position)
  bool fresh_ = false;
};

} // namespace kit
