// The error box: the text in a red one-row box near the cursor, the bell, a key.
#include <algorithm>
#include <cstring>
#include <string>

#include "kit/kit_core.h"

int wperror(const char* text) {
  std::string message = text != nullptr ? text : "";
  // A message that ends its line with CR LF, as console messages do, is one row: the line
  // end is no part of the text shown.
  message.erase(message.find_last_not_of("\r\n") + 1);
  const char* title = "[ Error ]";
  // One blank on each side of the text inside the border; the box is at least wide enough
  // for its title and at most as wide as the screen.
  const int inner = std::clamp(static_cast<int>(message.size()) + 2,
                               static_cast<int>(std::strlen(title)) + 2, kit::kColumns - 2);
  const int left = (kit::kColumns - (inner + 2)) / 2;
  const int cursor_row = kit::kit_state().screen.cursor_row;
  const int top = cursor_row >= 21 ? cursor_row - 4 : cursor_row + 2;
  if (wopen(top, left, top + 2, left + inner + 1, kit::kBoxSingle, 0x4F, 0x4E) == 0) {
    return 1;
  }
  const int title_length = static_cast<int>(std::strlen(title));
  for (int i = 0; i < title_length; ++i) {
    kit::put_cell(top, left + 1 + (inner - title_length) / 2 + i,
                  static_cast<unsigned char>(title[i]), 0x4F);
  }
  const std::string shown = message.substr(0, static_cast<std::size_t>(inner - 2));
  kit::draw_in_window(0, (inner - static_cast<int>(shown.size())) / 2, 0x4E, shown);
  {
    const kit::ErrorLines error;
    kit::print_window_text(std::string(title) + " " + shown);
  }
  kit::screen_changed();
  ring_bell();
  waitkey();
  wclose();
  return 0;
}
