/*
 * Splits a picture into prompt, positions and upper-case flag, and edits a value against those
 * positions. A FieldEditor is started with enter, then fed keys through handle, whose Outcome
 * tells the caller whether to stay or leave the field; draw shows the current state. The value and
 * the positions have the same length, so one cursor indexes both.
 */
#include "kit/input_field.h"

#include <algorithm>

#include "kit/kit_core.h"

namespace kit {

// "'Name: '!U!XXX" gives the prompt "Name: ", upper set and the positions "XXX". A null picture
// gives an empty result, and an unclosed ' or ! takes in the rest of the text.
Picture parse_picture(const char* picture) {
  Picture result;
  const std::string text = picture != nullptr ? picture : "";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '\'' || ch == '!') {
      const auto end = text.find(ch, i + 1);
      const std::string inside =
          text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      if (ch == '\'') {
        result.prompt += inside;
      } else if (inside.find_first_of("Uu") != std::string::npos) {
        result.upper = true;
      }
      if (end == std::string::npos) {
        break;
      }
      i = end;
    } else {
      result.positions += ch;
    }
  }
  return result;
}

FieldEditor::FieldEditor(std::string positions, bool upper, std::string value)
    : positions_(std::move(positions)), upper_(upper), value_(std::move(value)) {
  // Pads a short value and cuts a long one, which keeps value_ and positions_ the same length.
  value_.resize(positions_.size(), ' ');
}

void FieldEditor::enter(bool fresh, bool at_end) {
  fresh_ = fresh;
  cursor_ = at_end ? static_cast<int>(positions_.size()) - 1 : 0;
}

FieldEditor::Outcome FieldEditor::handle(int key) {
  const int width = static_cast<int>(positions_.size());
  // These keys return before fresh_ is touched; the editing keys below clear it, so typing after a
  // cursor move changes the old value instead of replacing it.
  switch (key) {
  case kKeyEsc:
    return Outcome::escape;
  case kKeyEnter:
    return Outcome::enter;
  case kKeyCtrlEnter:
    return Outcome::complete;
  case kKeyTab:
  case kKeyDown:
    return Outcome::next;
  case kKeyUp:
    return Outcome::previous;
  default:
    break;
  }
  const bool was_fresh = fresh_;
  fresh_ = false;
  switch (key) {
  case kKeyLeft:
    if (cursor_ == 0) {
      return Outcome::previous;
    }
    --cursor_;
    return Outcome::stay;
  case kKeyRight:
    if (cursor_ >= width - 1) {
      return Outcome::next;
    }
    ++cursor_;
    return Outcome::stay;
  case kKeyHome:
    cursor_ = 0;
    return Outcome::stay;
  case kKeyEnd:
    // For an all-blank value npos + 1 wraps to 0, the start. A full field would give the width, so
    // the next line caps it at the last position.
    cursor_ = static_cast<int>(value_.find_last_not_of(' ') + 1);
    cursor_ = std::min(cursor_, width - 1);
    return Outcome::stay;
  case kKeyBackspace:
    if (cursor_ > 0) {
      --cursor_;
      value_[cursor_] = ' ';
    }
    return Outcome::stay;
  default:
    break;
  }
  auto ch = static_cast<unsigned char>(key & 0xFF);
  if (ch == 0) {
    fresh_ = was_fresh; // a key without a character (F-keys) changes nothing
    return Outcome::stay;
  }
  if (was_fresh) {
    value_.assign(positions_.size(), ' ');
    cursor_ = 0;
  }
  // Typing into the last position leaves the cursor at the width; further characters are ignored
  // there.
  if (cursor_ >= width) {
    return Outcome::stay;
  }
  const char position = positions_[cursor_];
  // Comes before accepts, which therefore judges the upper-case letter.
  if ((upper_ || position == 'U') && ch >= 'a' && ch <= 'z') {
    ch = static_cast<unsigned char>(ch - 'a' + 'A');
  }
  if (accepts(position, ch)) {
    value_[cursor_++] = static_cast<char>(ch);
  }
  return Outcome::stay;
}

void FieldEditor::draw(int row, int column, int attr, bool place) const {
  const Window* w = active_window();
  const int columns = w != nullptr ? w->inner_columns() : kColumns;
  const int visible = columns - column;
  // With no room the offset below could pass the end of the value, and substr would throw.
  if (visible <= 0) {
    return;
  }
  // Scrolls just far enough to show the cursor: with 10 visible columns and the cursor at 12 the
  // offset is 3, and the cursor lands in the tenth column.
  const int offset = cursor_ >= visible ? cursor_ - visible + 1 : 0;
  draw_in_window(row, column, attr, std::string_view(value_).substr(offset));
  if (place) {
    place_cursor(row, column + cursor_ - offset);
  }
  screen_changed();
}

} // namespace kit
