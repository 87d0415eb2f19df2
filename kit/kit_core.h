// The kit's inner state and the drawing primitives every operation shares.
//
// The kit is one screen with one stack of windows, as a PC has one screen: its state lives
// in a single KitState, reached through kit_state(). Backends (screen, line, test) see the
// screen only through the Backend interface.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/window_kit.h"

namespace kit {

// What a change did to the screen: drew on it, or cleared a window or the screen (which
// then is drawn again, so that the screen as it stands is no sight to show).
enum class Change { drawn, cleared };

// Where line mode puts a line: progress and confirmations on standard output, errors on
// standard error.
enum class LineStream { output, error };

// What shows the screen and supplies the keys.
class Backend {
public:
  virtual ~Backend() = default;
  // The screen has changed; a backend that shows it may flush (rate-limited).
  virtual void screen_changed(Change) {}
  // Shows every change now (before each key wait).
  virtual void flush() {}
  // A key (kit::kKey... code), kNoKey when none came within timeout_ms (-1 waits for
  // ever), or kEndOfInput.
  virtual int read_key(int timeout_ms) = 0;
  virtual void discard_typeahead() {}
  virtual void bell() = 0;
  // A text as line mode prints it (code-page-437 bytes), on the stream given.
  virtual void print_line(std::string_view text, LineStream stream) = 0;
  virtual void delay(int milliseconds) { (void)milliseconds; }
  // Puts the terminal back; the backend is not used again.
  virtual void restore() {}
  virtual bool is_screen() const { return false; }
  // Line mode with a person at a terminal on both ends: menus then show their letters and
  // ask, and typed keys are echoed.
  virtual bool is_interactive_lines() const { return false; }
  // Another program has the terminal until take_terminal_back: the screen backend gives it
  // the terminal as the shell has it and draws the whole screen again afterwards.
  virtual void lend_terminal() {}
  virtual void take_terminal_back() {}
};

struct Window {
  int handle = 0;
  int top = 0, left = 0, bottom = 0, right = 0; // the whole rectangle, border included
  int box = kBoxNone;
  int border_attr = 0;
  int text_attr = 0;
  std::vector<Cell> under{};                        // what lay under the rectangle
  std::vector<std::pair<int, Cell>> under_shadow{}; // cell index and what lay there
  int saved_cursor_row = 0;
  int saved_cursor_column = 0;

  int border() const { return box == kBoxNone ? 0 : 1; }
  int inner_top() const { return top + border(); }
  int inner_left() const { return left + border(); }
  int inner_rows() const { return bottom - top + 1 - 2 * border(); }
  int inner_columns() const { return right - left + 1 - 2 * border(); }
};

struct KeyBinding {
  int key = 0;
  KitAction action = nullptr;
  int pass = 0;
  bool running = false;
};

struct DefinedMenu;

struct DefinedItem {
  int row = 0, column = 0;
  std::string text;
  int hot_letter = 0;
  int tag = 0;
  int flags = 0;
  KitAction handler = nullptr;
  std::unique_ptr<DefinedMenu> sub_menu{};
};

struct DefinedMenu {
  int top = 0, left = 0, bottom = 0, right = 0, box = 0, border_attr = 0, text_attr = 0;
  KitAction on_open = nullptr;
  std::vector<DefinedItem> items{};
  int first_tag = 0;
  int bar_width = 0;
  int item_attr = 0, hot_attr = 0, unselectable_attr = 0, bar_attr = 0;
};

struct FormField {
  int row = 0, column = 0;
  char* buffer = nullptr;
  std::string prompt;
  std::string positions; // one picture letter for each input position
  bool upper = false;
  int mode = 0;
  KitAction on_entry = nullptr;
  KitAction on_exit = nullptr;
};

struct Form {
  bool begun = false;
  int field_attr = 0;
  int current_attr = 0;
  std::vector<FormField> fields;
};

struct KitState {
  ScreenShot screen;
  std::vector<Window> windows;
  int next_handle = 1;
  int console_attr = 0x07;
  std::string console_line; // console text not yet printed as a line
  int error_lines = 0;      // how many ErrorLines live: while any does, lines are errors
  std::unique_ptr<Backend> backend;
  std::vector<KeyBinding> bindings;
  std::unique_ptr<DefinedMenu> menu_tree;         // the tree wmenuget runs
  std::vector<DefinedMenu*> menus_being_defined;  // the open begin-end blocks, outermost first
  std::unique_ptr<DefinedMenu> menu_root_pending; // a tree whose top menu is not yet ended
  // The test backend's observer of menu handlers, or null.
  void (*menu_handler_observer)(KitAction) = nullptr;
  Form form;
  std::string picked_path; // wpickfile's result
  int printing_held = 0;   // PrintedInstead objects alive: window texts are not printed
  std::string last_line;   // the line line mode printed last
  // Console text written in screen mode since the last key read: the rows it touched and
  // the screen as it stood after it, so that a message still on the screen when an
  // operation returns to the menus can be held there.
  std::array<bool, kRows> console_rows{};
  bool console_written = false;
  ScreenShot console_screen;
};

KitState& kit_state();

// Forgets everything and takes a new backend.
void reset_kit(std::unique_ptr<Backend> backend);

std::unique_ptr<Backend> make_line_backend(int input_fd, int output_fd, int error_fd);

// Replaces the backend by line mode on these descriptors (error lines on standard error),
// keeping the screen and windows.
void switch_to_line_mode(int input_fd, int output_fd);

// The active window, or null when none is open.
Window* active_window();

// Drawing on the screen in absolute rows and columns; cells off the screen are dropped.
void put_cell(int row, int column, unsigned char ch, int attr);
// The screen has changed: lets the backend flush.
void screen_changed(Change change = Change::drawn);

// Prints a text as a line mode line: window texts cut of blanks at both ends, empty ones
// dropped; a pending console line goes first. Nothing while a PrintedInstead lives.
void print_window_text(std::string_view text);

// Hands one line to the backend, as an error while an ErrorLines lives, and keeps it as the
// last line printed.
void print_line(std::string_view text);
// Ends the pending console line, if any, as a printed line.
void end_console_line();

// Writes a text into the active window at a row and column (window coordinates), cut at
// its right edge; without a window the whole screen is the window.
void draw_in_window(int row, int column, int attr, std::string_view text);

// Writes bytes at the cursor inside the active window (the whole screen for the console),
// advancing, wrapping and scrolling as a teletype does: LF goes down (and, in a window, to
// column 0), CR to column 0; on the console backspace goes one column left and byte 7
// rings the bell.
void teletype(std::string_view text, int attr, bool console);

// Places the cursor at a row and column of the active window.
void place_cursor(int row, int column);

// Reads a key for every input of the kit: flushes, runs key bindings, keeps the time-out
// (timeout_ms < 0 waits for ever). Gives a key, kNoKey on time-out or kEndOfInput.
int read_key(int timeout_ms);

// Console text that an operation left on the screen in screen mode, not yet followed by a
// key read, stays until a key is pressed or a short wait (about three seconds) ends; the
// menus call this when an operation returns, before they draw over it.
void hold_console_message();

// Whether an input position of a picture takes this character.
bool accepts(char position, unsigned char ch);

} // namespace kit
