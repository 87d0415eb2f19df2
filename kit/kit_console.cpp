// Console output at the cursor in a text colour, the bell, the tune and pauses.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "kit/kit_core.h"

using kit::kit_state;

void textcolor(int colour) {
  kit::KitState& s = kit_state();
  s.console_attr = (s.console_attr & 0x70) | (colour & 0x8F);
}

int cputs(const char* text) {
  if (text == nullptr) {
    return 0;
  }
  kit::KitState& s = kit_state();
  const std::string_view bytes(text);
  // Line mode prints the console's texts line by line: LF ends a line, CR and the bell
  // leave it, backspace takes back the last character.
  for (char byte : bytes) {
    if (byte == '\n') {
      const std::string line = s.console_line;
      s.console_line.clear();
      kit::print_line(line.substr(0, line.find_last_not_of(' ') + 1));
    } else if (byte == '\b') {
      if (!s.console_line.empty()) {
        s.console_line.pop_back();
      }
    } else if (byte != '\r' && byte != 7) {
      s.console_line += byte;
    }
  }
  const int first_row = s.screen.cursor_row;
  kit::teletype(bytes, s.console_attr, true);
  if (s.backend->is_screen()) {
    // The rows from the first to the last the text reached; a text that scrolled the screen
    // may have reached any.
    const int last_row = s.screen.cursor_row;
    for (int row = 0; row < kit::kRows; ++row) {
      if (last_row < first_row || (row >= first_row && row <= last_row)) {
        s.console_rows[row] = true;
      }
    }
    s.console_written = true;
    s.console_screen = s.screen;
  }
  kit::screen_changed();
  return static_cast<int>(bytes.size());
}

int cprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length < 0) {
    va_end(args);
    return 0;
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.resize(static_cast<std::size_t>(length));
  // A NUL produced by %c stops the text there, as it would on the console.
  return cputs(text.c_str());
}

int cputs_error(const char* text) {
  const kit::ErrorLines error;
  return cputs(text);
}

void stdoutch(int ch) {
  const char text[2] = {static_cast<char>(ch), '\0'};
  if (text[0] != '\0') {
    cputs(text);
  }
}

void ring_bell() {
  kit_state().backend->bell();
}

void play_tune() {
  ring_bell();
  delay_ms(400);
}

void delay_ms(int milliseconds) {
  if (milliseconds > 0) {
    kit_state().backend->flush();
    kit_state().backend->delay(milliseconds);
  }
}
