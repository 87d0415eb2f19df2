// Windows on the virtual screen: opening, closing, borders, shadows and texts.
#include <algorithm>
#include <cstring>

#include "kit/kit_core.h"
#include "platform/process_exit.h"

namespace kit {
namespace {

// The two tables below are filled by position, so a change in the order of the fields must be made
// there too.
struct BoxChars {
  unsigned char top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
};
constexpr BoxChars kSingleLine = {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
constexpr BoxChars kDoubleLine = {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};

// Gives restore_terminal the signature that on_exit expects; the kind of exit makes no difference
// here.
void restore_terminal_on_exit(platform::ExitKind) {
  restore_terminal();
}

// Packs a position into one number, which cell_at splits again by division and remainder. That
// works only for columns from 0 to kColumns - 1, so the caller checks the range first.
int cell_index(int row, int column) {
  return row * kColumns + column;
}

Cell& cell_at(int index) {
  return kit_state().screen.cells[index / kColumns][index % kColumns];
}

// The area inside the active window (or the whole screen for the console) scrolls up by
// one row; the new bottom row is blank.
void scroll_window(const Window* w) {
  ScreenShot& screen = kit_state().screen;
  const int top = w != nullptr ? w->inner_top() : 0;
  const int left = w != nullptr ? w->inner_left() : 0;
  const int rows = w != nullptr ? w->inner_rows() : kRows;
  const int columns = w != nullptr ? w->inner_columns() : kColumns;
  const int attr = w != nullptr ? w->text_attr : kit_state().console_attr;
  // Rows are copied from the top down, each from the one below it. The other direction would
  // overwrite rows before they were copied and fill the area with the last one.
  for (int r = top; r < top + rows - 1; ++r) {
    for (int c = left; c < left + columns; ++c) {
      screen.cells[r][c] = screen.cells[r + 1][c];
    }
  }
  for (int c = left; c < left + columns; ++c) {
    put_cell(top + rows - 1, c, ' ', attr);
  }
}

} // namespace

// Writes text at the cursor within the active window, or on the whole screen when `console` is set
// or no window is open. In console mode '\n' only moves down, and backspace and bell are obeyed;
// otherwise '\n' also returns to the first column, and those two codes are drawn as characters.
// The caller reports the change with screen_changed, as echo and wputs do.
void teletype(std::string_view text, int attr, bool console) {
  KitState& s = kit_state();
  const Window* w = console ? nullptr : active_window();
  const int top = w != nullptr ? w->inner_top() : 0;
  const int left = w != nullptr ? w->inner_left() : 0;
  const int rows = w != nullptr ? w->inner_rows() : kRows;
  const int columns = w != nullptr ? w->inner_columns() : kColumns;
  // Row and column count from the area's corner. A cursor that lies outside the area is pulled to
  // its nearest cell, so writing cannot start on the border.
  int row = std::clamp(s.screen.cursor_row - top, 0, rows - 1);
  int column = std::clamp(s.screen.cursor_column - left, 0, columns - 1);
  // On the last row the area scrolls and the row number stays the same.
  auto next_row = [&] {
    if (row == rows - 1) {
      scroll_window(w);
    } else {
      ++row;
    }
  };
  for (char byte : text) {
    // Without this cast, codes from 0x80 up could be negative where char is signed.
    const auto ch = static_cast<unsigned char>(byte);
    if (ch == '\n') {
      next_row();
      if (!console) {
        column = 0;
      }
    } else if (ch == '\r') {
      column = 0;
    } else if (console && ch == '\b') {
      column = std::max(column - 1, 0);
    } else if (console && ch == 7) {
      ring_bell();
    } else {
      put_cell(top + row, left + column, ch, attr);
      // The wrap comes as soon as the last column is filled, not with the next character. In an
      // area 10 wide, 10 characters followed by '\n' therefore leave an empty row.
      if (++column == columns) {
        column = 0;
        next_row();
      }
    }
  }
  s.screen.cursor_row = top + row;
  s.screen.cursor_column = left + column;
}

} // namespace kit

using kit::active_window;
using kit::kit_state;

void videoinit() {
  kit::use_line_mode(0, 1);
  // Registered here so that a program that called videoinit gets its terminal restored on exit.
  platform::on_exit(kit::restore_terminal_on_exit);
}

// Returns the new window's handle, or 0 when the position or box is refused. All checks come
// before the first change, so a refused call leaves the screen and the handle counter as they
// were.
int wopen(int top_row, int left_column, int bottom_row, int right_column, int box, int border_attr,
          int text_attr) {
  if (top_row < 0 || left_column < 0 || bottom_row >= kit::kRows || right_column >= kit::kColumns ||
      top_row > bottom_row || left_column > right_column) {
    return 0;
  }
  if (box != kit::kBoxSingle && box != kit::kBoxDouble && box != kit::kBoxNone) {
    return 0;
  }
  // A box needs at least three rows and three columns to leave one inner cell: rows 2 to 4 have
  // only row 3 inside.
  if (box != kit::kBoxNone && (bottom_row - top_row < 2 || right_column - left_column < 2)) {
    return 0;
  }
  kit::KitState& s = kit_state();
  kit::Window w{s.next_handle++, top_row, left_column, bottom_row,
                right_column,    box,     border_attr, text_attr};
  w.saved_cursor_row = s.screen.cursor_row;
  w.saved_cursor_column = s.screen.cursor_column;
  // The covered cells must be saved before the window is drawn. They are stored row by row from
  // the left, the order in which wclose reads them back.
  for (int r = top_row; r <= bottom_row; ++r) {
    for (int c = left_column; c <= right_column; ++c) {
      w.under.push_back(s.screen.cells[r][c]);
    }
  }
  for (int r = top_row; r <= bottom_row; ++r) {
    for (int c = left_column; c <= right_column; ++c) {
      kit::put_cell(r, c, ' ', text_attr);
    }
  }
  if (box != kit::kBoxNone) {
    const kit::BoxChars& chars = box == kit::kBoxSingle ? kit::kSingleLine : kit::kDoubleLine;
    // The edges stop one cell short of each corner, and the four corners are drawn separately
    // afterwards.
    for (int c = left_column + 1; c < right_column; ++c) {
      kit::put_cell(top_row, c, chars.horizontal, border_attr);
      kit::put_cell(bottom_row, c, chars.horizontal, border_attr);
    }
    for (int r = top_row + 1; r < bottom_row; ++r) {
      kit::put_cell(r, left_column, chars.vertical, border_attr);
      kit::put_cell(r, right_column, chars.vertical, border_attr);
    }
    kit::put_cell(top_row, left_column, chars.top_left, border_attr);
    kit::put_cell(top_row, right_column, chars.top_right, border_attr);
    kit::put_cell(bottom_row, left_column, chars.bottom_left, border_attr);
    kit::put_cell(bottom_row, right_column, chars.bottom_right, border_attr);
  }
  // The window joins the list before the cursor is placed, so that 0, 0 is taken as its own first
  // inner cell and not that of the window below.
  s.windows.push_back(std::move(w));
  kit::place_cursor(0, 0);
  kit::screen_changed();
  // `w` has been moved from by now, so the handle is read from the stored window.
  return s.windows.back().handle;
}

// Closes the window opened last, so windows must be closed in the reverse order of opening.
// Returns 1 when none is open.
int wclose() {
  kit::KitState& s = kit_state();
  if (s.windows.empty()) {
    return 1;
  }
  const kit::Window& w = s.windows.back();
  // Runs backwards because two wshadow calls save the same cells twice: the second copy already
  // holds shadow attributes, and the first, with the original ones, must be written last.
  for (auto it = w.under_shadow.rbegin(); it != w.under_shadow.rend(); ++it) {
    kit::cell_at(it->first) = it->second;
  }
  std::size_t i = 0;
  for (int r = w.top; r <= w.bottom; ++r) {
    for (int c = w.left; c <= w.right; ++c) {
      s.screen.cells[r][c] = w.under[i++];
    }
  }
  s.screen.cursor_row = w.saved_cursor_row;
  s.screen.cursor_column = w.saved_cursor_column;
  // `w` refers to this element, so it may be removed only after its saved cells and cursor have
  // been used.
  s.windows.pop_back();
  kit::screen_changed();
  return 0;
}

// Darkens two columns to the right of the window and one row below it, shifted down by one and
// right by two. For rows 2 to 7 and columns 10 to 30 that is columns 31 and 32 on rows 3 to 7, and
// row 8 from column 12 to 32. The characters stay, and only their attribute changes.
int wshadow(int attr) {
  kit::Window* w = active_window();
  if (w == nullptr) {
    return 1;
  }
  auto shade = [&](int row, int column) {
    // A window at the edge of the screen has a partial shadow or none; cells off the screen are
    // skipped, not moved.
    if (row < 0 || row >= kit::kRows || column < 0 || column >= kit::kColumns) {
      return;
    }
    const int index = kit::cell_index(row, column);
    kit::Cell& cell = kit::cell_at(index);
    // The cell is saved before its attribute changes, so that wclose can bring it back.
    w->under_shadow.emplace_back(index, cell);
    cell.attr = static_cast<unsigned char>(attr);
  };
  for (int r = w->top + 1; r <= w->bottom; ++r) {
    shade(r, w->right + 1);
    shade(r, w->right + 2);
  }
  for (int c = w->left + 2; c <= w->right + 2; ++c) {
    shade(w->bottom + 1, c);
  }
  kit::screen_changed();
  return 0;
}

namespace {

// Writes on a border row between the corners; column 0 is the cell just right of the left corner.
// Fails with 1 when there is no window, no box or no text.
int border_text(const char* text, int row, int column_from_left, int attr) {
  const kit::Window* w = active_window();
  if (w == nullptr || w->box == kit::kBoxNone || text == nullptr) {
    return 1;
  }
  const int width = w->inner_columns();
  // Text that would reach the right corner is cut. When the column lies beyond the width the
  // length is negative: the loop draws nothing, and the max below keeps it from turning into a
  // huge size.
  const int length = std::min(static_cast<int>(std::strlen(text)), width - column_from_left);
  for (int i = 0; i < length; ++i) {
    kit::put_cell(row, w->left + 1 + column_from_left + i, static_cast<unsigned char>(text[i]),
                  attr);
  }
  kit::print_window_text(std::string_view(text, std::max(length, 0)));
  kit::screen_changed();
  return 0;
}

} // namespace

int wtitle(const char* text, int position, int attr) {
  const kit::Window* w = active_window();
  if (w == nullptr || text == nullptr) {
    return 1;
  }
  const int width = w->inner_columns();
  // The length is cut to the width first, so the column cannot become negative for a long title.
  const int length = std::min(static_cast<int>(std::strlen(text)), width);
  int column = 0;
  if (position == kit::kTitleCentre) {
    // An odd remainder goes to the right: a title of 4 in a width of 19 starts at column 7, with 7
    // cells before it and 8 after.
    column = (width - length) / 2;
  } else if (position == kit::kTitleRight) {
    column = width - length;
  }
  return border_text(text, w->top, column, attr);
}

// A border of 0 means the top row and any other value the bottom one. The column must not be
// negative, as border_text checks only the right side.
int wmessage(const char* text, int border, int column, int attr) {
  const kit::Window* w = active_window();
  if (w == nullptr || column < 0) {
    return 1;
  }
  return border_text(text, border == 0 ? w->top : w->bottom, column, attr);
}

int wcclear(int attr) {
  kit::Window* w = active_window();
  if (w == nullptr) {
    return 1;
  }
  // The attribute is kept as the window's own, so text written later by wputs matches the cleared
  // background. The border is left as it is.
  w->text_attr = attr;
  for (int r = 0; r < w->inner_rows(); ++r) {
    for (int c = 0; c < w->inner_columns(); ++c) {
      kit::put_cell(w->inner_top() + r, w->inner_left() + c, ' ', attr);
    }
  }
  kit::place_cursor(0, 0);
  kit::screen_changed(kit::Change::cleared);
  return 0;
}

int wcenters(int row, int attr, const char* text) {
  if (text == nullptr) {
    return 1;
  }
  const kit::Window* w = active_window();
  const int width = w != nullptr ? w->inner_columns() : kit::kColumns;
  const int length = static_cast<int>(std::strlen(text));
  // Text wider than the area starts at column 0 instead of a negative column, which wprints would
  // refuse. The row is checked there as well.
  return wprints(row, std::max((width - length) / 2, 0), attr, text);
}

int wprints(int row, int column, int attr, const char* text) {
  const kit::Window* w = active_window();
  const int rows = w != nullptr ? w->inner_rows() : kit::kRows;
  const int columns = w != nullptr ? w->inner_columns() : kit::kColumns;
  // The position counts from the area's first inner cell. A bad one is refused before anything is
  // drawn or printed.
  if (text == nullptr || row < 0 || row >= rows || column < 0 || column >= columns) {
    return 1;
  }
  kit::draw_in_window(row, column, attr, text);
  kit::print_window_text(text);
  kit::screen_changed();
  return 0;
}

// Takes the same coordinates as wprints. Outside the area it returns 1 and the cursor stays where
// it was.
int wgotoxy(int row, int column) {
  const kit::Window* w = active_window();
  const int rows = w != nullptr ? w->inner_rows() : kit::kRows;
  const int columns = w != nullptr ? w->inner_columns() : kit::kColumns;
  if (row < 0 || row >= rows || column < 0 || column >= columns) {
    return 1;
  }
  kit::place_cursor(row, column);
  kit::screen_changed();
  return 0;
}

// Sends the text out twice: whole to teletype for the screen, then split at each '\n' for
// print_window_text.
int wputs(const char* text) {
  if (text == nullptr) {
    return 1;
  }
  const kit::Window* w = active_window();
  kit::teletype(text, w != nullptr ? w->text_attr : kit_state().console_attr, false);
  std::string_view rest(text);
  // "a\n\nb\n" gives the lines "a", "" and "b": an empty line in the middle is kept, but the final
  // '\n' does not add one more.
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // CR belongs to the line end, as on the screen.
    while (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    kit::print_window_text(line);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  kit::screen_changed();
  return 0;
}

// Only text written afterwards takes the new attribute. Without an open window the call does
// nothing, and the console attribute stays.
void wtextattr(int attr) {
  if (kit::Window* w = active_window()) {
    w->text_attr = attr;
  }
}

void hidecur() {
  kit_state().screen.cursor_shown = false;
  kit::screen_changed();
}

void showcur() {
  kit_state().screen.cursor_shown = true;
  kit::screen_changed();
}

// Clears the cells and the cursor position but leaves the list of windows alone, so a later wclose
// still puts back the cells its window had saved.
void clrscrn() {
  kit::ScreenShot& screen = kit_state().screen;
  for (auto& row : screen.cells) {
    row.fill(kit::Cell{});
  }
  screen.cursor_row = 0;
  screen.cursor_column = 0;
  kit::screen_changed(kit::Change::cleared);
}

// Fills the part of the rectangle that lies inside the area. Reversed corners, or columns wholly
// outside it, return 1; rows wholly outside draw nothing and still return 0.
int wfill(int top_row, int left_column, int bottom_row, int right_column, int ch, int attr) {
  const kit::Window* w = active_window();
  const int rows = w != nullptr ? w->inner_rows() : kit::kRows;
  const int columns = w != nullptr ? w->inner_columns() : kit::kColumns;
  if (top_row > bottom_row || left_column > right_column) {
    return 1;
  }
  const int first = std::max(left_column, 0);
  const int last = std::min(right_column, columns - 1);
  if (first > last) {
    return 1;
  }
  // Holds one row of the clipped width. In an area 20 wide, columns 15 to 30 become 15 to 19, so
  // the line has 5 characters.
  const std::string line(static_cast<std::size_t>(last - first + 1), static_cast<char>(ch));
  for (int r = std::max(top_row, 0); r <= std::min(bottom_row, rows - 1); ++r) {
    kit::draw_in_window(r, first, attr, line);
  }
  kit::screen_changed();
  return 0;
}

const char* cxlver() {
  return "1.0";
}
