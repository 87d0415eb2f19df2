/*
 * Holds the kit's single state and the primitives that draw, print and read keys on it. Drawing
 * changes the cells in KitState and the backend is told separately through screen_changed; printed
 * lines pass through print_line, which picks the stream. Every key read goes through read_key,
 * which first ends the pending console line and flushes, then runs any operation bound to the key.
 * Such an operation may itself draw, read keys and change the bindings.
 */
#include "kit/kit_core.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <utility>

#include "kit/key_decoder.h"

namespace kit {

KitState& kit_state() {
  static KitState state;
  // Checked on every call, so callers may use the backend without testing for null.
  if (!state.backend) {
    // Before videoinit the kit is in line mode on the standard descriptors.
    state.backend = make_line_backend(0, 1, 2);
  }
  return state;
}

void reset_kit(std::unique_ptr<Backend> backend) {
  KitState& s = kit_state();
  // Pending text and the terminal are settled with the old backend while it still exists; the new
  // one is moved in last.
  end_console_line();
  s.backend->restore();
  s.screen = ScreenShot{};
  s.windows.clear();
  s.next_handle = 1;
  s.console_attr = 0x07;
  s.console_line.clear();
  s.error_lines = 0;
  s.last_line.clear();
  s.bindings.clear();
  s.menu_tree.reset();
  s.menus_being_defined.clear();
  s.menu_root_pending.reset();
  s.menu_handler_observer = nullptr;
  s.form = Form{};
  s.picked_path.clear();
  s.console_rows = {};
  s.console_written = false;
  s.backend = std::move(backend);
}

Window* active_window() {
  KitState& s = kit_state();
  return s.windows.empty() ? nullptr : &s.windows.back();
}

void put_cell(int row, int column, unsigned char ch, int attr) {
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
    return;
  }
  // Changes only the stored screen; the backend hears of it when the caller calls screen_changed.
  kit_state().screen.cells[row][column] = Cell{ch, static_cast<unsigned char>(attr)};
}

void screen_changed(Change change) {
  kit_state().backend->screen_changed(change);
}

void end_console_line() {
  KitState& s = kit_state();
  if (s.console_line.empty()) {
    return;
  }
  std::string line;
  // Taken out before printing, so the pending line is already empty when print_line runs.
  line.swap(s.console_line);
  // A line of blanks only becomes empty but is still printed, unlike a window text.
  line.erase(line.find_last_not_of(' ') + 1);
  print_line(line);
}

void print_line(std::string_view text) {
  KitState& s = kit_state();
  s.last_line = text;
  s.backend->print_line(text, s.error_lines > 0 ? LineStream::error : LineStream::output);
}

void print_window_text(std::string_view text) {
  if (kit_state().printing_held > 0) {
    return;
  }
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    return;
  }
  const auto last = text.find_last_not_of(' ');
  end_console_line();
  print_line(text.substr(first, last - first + 1));
}

PrintedInstead::PrintedInstead(std::string line) : line_(std::move(line)) {
  ++kit_state().printing_held;
}

PrintedInstead::~PrintedInstead() {
  // The count must fall first, or print_window_text would drop this line. When these objects nest,
  // only the outermost prints its line.
  --kit_state().printing_held;
  print_window_text(line_);
}

namespace {

struct Area {
  int top, left, rows, columns;
};

// The area inside the border: a boxed window from row 5 to 13 gives top 6 and 13 - 5 + 1 - 2 = 7
// rows.
Area window_area() {
  const Window* w = active_window();
  if (w == nullptr) {
    return {0, 0, kRows, kColumns};
  }
  return {w->inner_top(), w->inner_left(), w->inner_rows(), w->inner_columns()};
}

} // namespace

void draw_in_window(int row, int column, int attr, std::string_view text) {
  const Area area = window_area();
  if (row < 0 || row >= area.rows || column < 0) {
    return;
  }
  // Cut at the right edge: in 46 columns, ten characters from column 40 show six. A negative start
  // column draws nothing at all.
  for (std::size_t i = 0; i < text.size() && column + static_cast<int>(i) < area.columns; ++i) {
    put_cell(area.top + row, area.left + column + static_cast<int>(i),
             static_cast<unsigned char>(text[i]), attr);
  }
}

void place_cursor(int row, int column) {
  const Area area = window_area();
  ScreenShot& screen = kit_state().screen;
  // Kept on the screen, not within the window: a position past the window's edge is allowed.
  screen.cursor_row = std::clamp(area.top + row, 0, kRows - 1);
  screen.cursor_column = std::clamp(area.left + column, 0, kColumns - 1);
}

int read_key(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  KitState& s = kit_state();
  // Fixed once, so the time a bound operation takes counts towards the time-out.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    int remaining = -1;
    if (timeout_ms >= 0) {
      // Never below 0, because a negative value would make the backend wait for ever.
      remaining = static_cast<int>(std::max<long long>(
          0,
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
    }
    end_console_line();
    s.backend->flush();
    // The read ends the life of earlier console text; only what is written after this can be held
    // by hold_console_message.
    s.console_written = false;
    s.console_rows = {};
    const int key = s.backend->read_key(remaining);
    if (key < 0) {
      return key;
    }
    // A binding already running is passed over, so its key, pressed inside its own operation,
    // arrives as a plain key instead of starting it again.
    auto binding = std::find_if(s.bindings.begin(), s.bindings.end(), [key](const KeyBinding& b) {
      return b.key == key && !b.running && b.action != nullptr;
    });
    if (binding == s.bindings.end()) {
      return key;
    }
    // The bound operation draws its own windows and closes them again; the input that
    // waited goes on where it was.
    const KitAction action = binding->action;
    const int pass = binding->pass;
    binding->running = true;
    const ScreenShot before = s.screen;
    const int console_attr = s.console_attr;
    const std::string waiting_prompt = s.last_line;
    action();
    s.screen.cursor_row = before.cursor_row;
    s.screen.cursor_column = before.cursor_column;
    s.screen.cursor_shown = before.cursor_shown;
    s.console_attr = console_attr;
    for (KeyBinding& b : s.bindings) {
      if (b.key == key) {
        b.running = false;
      }
    }
    // A binding removed while its operation ran goes now.
    std::erase_if(s.bindings, [](const KeyBinding& b) { return b.action == nullptr; });
    screen_changed();
    // At a terminal in line mode the prompt of the input that waited, the line printed last
    // before the operation, is printed again, so that the keys it takes are in sight.
    if (s.backend->is_interactive_lines() && !waiting_prompt.empty()) {
      print_line(waiting_prompt);
    }
    // A non-zero pass hands the key to the waiting input as well; otherwise it is used up and the
    // wait goes on.
    if (pass != 0) {
      return key;
    }
    if (timeout_ms >= 0 && Clock::now() >= deadline) {
      return kNoKey;
    }
  }
}

void hold_console_message() {
  constexpr int kHoldTicks = 55;
  KitState& s = kit_state();
  if (!s.console_written || !s.backend->is_screen()) {
    return;
  }
  bool still_shown = false;
  for (int row = 0; row < kRows; ++row) {
    // A row counts if console text touched it, it has not changed since the last console write,
    // and it is not blank. One such row is enough to wait.
    if (s.console_rows[row] && s.screen.cells[row] == s.console_screen.cells[row] &&
        !s.screen.trimmed(row).empty()) {
      still_shown = true;
    }
  }
  if (still_shown) {
    waitkeyt(kHoldTicks);
  }
}

bool accepts(char position, unsigned char ch) {
  const bool printable = ch >= 0x20 && ch != 0x7F;
  switch (position) {
  case '?':
    return ch != 0;
  case 'U':
    // The 0x80 limit keeps the locale from letting code-page letters through; a blank is accepted
    // and case does not matter.
    return ch == ' ' || (ch < 0x80 && std::isalpha(ch) != 0);
  case '#':
    return ch >= '0' && ch <= '9';
  case '9':
    return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-' || ch == '.';
  case 'F':
    return printable && std::strchr("*?:;,=+<>|/[]\"", ch) == nullptr;
  default:
    // Bytes from 0x80 up count as printable, so accented letters and line-drawing glyphs pass.
    return printable;
  }
}

} // namespace kit
