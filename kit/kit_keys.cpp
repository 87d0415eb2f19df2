// Key input: single keys, questions, line entry and key bindings.
#include <algorithm>
#include <cstring>
#include <string>

#include "kit/key_decoder.h"
#include "kit/kit_core.h"

using kit::kit_state;

namespace {

// Codes from 0x80 to 0xFF count as printable, so only the control codes and 0x7F are left out.
bool printable(int ch) {
  return ch >= 0x20 && ch <= 0xFF && ch != 0x7F;
}

// Goes through teletype rather than put_cell, so the cursor moves on, wraps and scrolls inside the
// active window as other text does.
void echo(int ch) {
  const kit::Window* w = kit::active_window();
  const char text[1] = {static_cast<char>(ch)};
  kit::teletype(std::string_view(text, 1), w != nullptr ? w->text_attr : kit_state().console_attr,
                false);
  kit::screen_changed();
}

} // namespace

int getxch() {
  // A negative result, such as the end of input, is turned into Esc, so a caller that loops until
  // Esc also ends when no more keys can come.
  const int key = kit::read_key(-1);
  return key < 0 ? kit::kKeyEsc : key;
}

int waitkey() {
  // Keys typed before the call must not answer it, so they are dropped before the wait starts.
  kit_state().backend->discard_typeahead();
  return getxch();
}

int waitkeyt(int ticks) {
  // A timer tick is 1/18.2 s.
  const int milliseconds = std::max(ticks, 0) * 10000 / 182;
  // 91 ticks give 910000 / 182 = 5000 ms. A negative tick count waits 0 ms, and a wait that yields
  // no key is reported as -1.
  const int key = kit::read_key(milliseconds);
  return key < 0 ? -1 : key;
}

// Loops until a key in `valid` is typed; the match is case-sensitive. Esc returns 0, while Enter
// and the end of input return the default, which is not checked against `valid`. With a null or
// empty `valid` only those three end the loop.
int wgetchf(const char* valid, int default_char) {
  const std::string keys = valid != nullptr ? valid : "";
  for (;;) {
    const int key = kit::read_key(-1);
    int ch = key & 0xFF;
    if (key == kit::kKeyEsc) {
      return 0;
    }
    if (key == kit::kEndOfInput || key == kit::kKeyEnter) {
      ch = default_char & 0xFF;
    } else if (key < 0 || ch == 0 || keys.find(static_cast<char>(ch)) == std::string::npos) {
      continue;
    }
    if (printable(ch)) {
      echo(ch);
    }
    return ch;
  }
}

int wgetc() {
  const int key = kit::read_key(-1);
  const int ch = key < 0 ? kit::kKeyEsc & 0xFF : key & 0xFF;
  if (printable(ch)) {
    echo(ch);
  }
  return ch;
}

// The buffer must hold length + 1 bytes, since up to `length` characters and a NUL are copied.
// Typing is collected in `text`, and the buffer is written only when the entry ends.
int wgetns(char* buffer, int length) {
  if (buffer == nullptr || length < 0) {
    return kit::kEntryEscaped;
  }
  const kit::Window* w = kit::active_window();
  const int attr = w != nullptr ? w->text_attr : kit_state().console_attr;
  const int right_edge = w != nullptr ? w->inner_left() + w->inner_columns() : kit::kColumns;
  kit::ScreenShot& screen = kit_state().screen;
  const int row = screen.cursor_row;
  const int start = screen.cursor_column;
  std::string text;
  // Redraws from index `from` to one cell past the text, and that extra blank wipes a deleted
  // character: after Backspace on "abc", show(2) blanks the cell at start + 2. Text past the right
  // edge is kept but not drawn, and the cursor stops in the last column.
  auto show = [&](std::size_t from) {
    for (std::size_t i = from; i <= text.size(); ++i) {
      const int column = start + static_cast<int>(i);
      if (column < right_edge) {
        kit::put_cell(row, column, i < text.size() ? static_cast<unsigned char>(text[i]) : ' ',
                      attr);
      }
    }
    screen.cursor_row = row;
    screen.cursor_column = std::min(start + static_cast<int>(text.size()), right_edge - 1);
    kit::screen_changed();
  };
  for (;;) {
    const int key = kit::read_key(-1);
    const int ch = key & 0xFF;
    if (key < 0 || key == kit::kKeyEsc) {
      const std::size_t typed = text.size();
      text.clear();
      for (std::size_t i = 0; i < typed; ++i) {
        kit::put_cell(row, start + static_cast<int>(i), ' ', attr);
      }
      show(0);
      buffer[0] = '\0';
      return kit::kEntryEscaped;
    }
    if (key == kit::kKeyEnter || key == kit::kKeyCtrlEnter) {
      std::memcpy(buffer, text.c_str(), text.size() + 1);
      return kit::kEntryDone;
    }
    if (key == kit::kKeyBackspace) {
      if (!text.empty()) {
        text.pop_back();
        show(text.size());
      }
    } else if (ch != 0 && printable(ch) && static_cast<int>(text.size()) < length) {
      text += static_cast<char>(ch);
      show(text.size() - 1);
    }
  }
}

// Keeps at most one binding per key: a second call replaces the action and pass value, and a null
// action removes the binding.
int setonkey(int key, KitAction action, int pass) {
  auto& bindings = kit_state().bindings;
  auto found = std::find_if(bindings.begin(), bindings.end(),
                            [key](const kit::KeyBinding& b) { return b.key == key; });
  if (action == nullptr) {
    if (found != bindings.end() && !found->running) {
      bindings.erase(found);
    } else if (found != bindings.end()) {
      // A binding marked as running stays in the list with a null action, so its entry is not
      // erased while in use.
      found->action = nullptr;
    }
    return 0;
  }
  if (found != bindings.end()) {
    found->action = action;
    found->pass = pass;
  } else {
    bindings.push_back(kit::KeyBinding{key, action, pass, false});
  }
  return 0;
}

// Null means either that the key has no binding or that its action was removed while running.
KitAction onkey_action(int key) {
  const auto& bindings = kit_state().bindings;
  auto found = std::find_if(bindings.begin(), bindings.end(),
                            [key](const kit::KeyBinding& b) { return b.key == key; });
  return found != bindings.end() ? found->action : nullptr;
}
