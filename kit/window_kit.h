// The window kit: an 80 x 25 text screen of windows, menus, forms, keys and a file picker.
//
// Every screen of the program is drawn through these operations. They keep the names and
// argument orders the program's parts call them by, and they draw into one virtual screen
// of 80 x 25 cells (a code-page-437 byte and a PC attribute, background x 16 + foreground,
// 0x80 blinking). One of three backends shows that screen and supplies the keys:
//
// - line mode (the default after videoinit): every text put into a window or onto the
//   console comes out on standard output as a plain UTF-8 line (window texts without their
//   outer blanks, empty ones dropped; console text line by line as its LFs end it; a menu
//   prints its items as it opens, a form its prompts, the error box "[ Error ] " and its
//   text); no escape sequence is ever written; keys come from standard input (a terminal
//   there is read in raw mode); waits with a time-out return at once; at the end of input
//   a question with a default takes it, every other key read gets Esc; with a person at a
//   terminal (both descriptors terminals, as on a terminal that cannot address the cursor)
//   menus mark their letters and ask, and typed keys are echoed;
// - screen mode (enter_screen_mode): the whole terminal through ncursesw, each cell drawn in
//   the charset ORB_CHARSET or the locale chooses (utf8 glyphs, raw cp437 bytes or ascii
//   with line drawing), so no control byte from a text ever reaches the terminal; what is
//   drawn shows within 50 ms, also while long work runs;
// - the test backend (use_test_backend): keys queued by the test, the screen read back.
//
// Rows and columns count from 0 inside the active window (the most recently opened one);
// with no window open the whole screen is the window.
// Texts are NUL-terminated code-page-437 strings. Functions with an int result return 0 for
// success and 1 for failure unless their comment says otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// An operation with no arguments: menu handlers, on-open operations, key bindings, the
// on-entry and on-exit operations of form fields.
using KitAction = void (*)();

// Screen geometry and key codes (PC scan code x 256 + character).
namespace kit {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

inline constexpr int kKeyF1 = 0x3B00;
inline constexpr int kKeyUp = 0x4800;
inline constexpr int kKeyDown = 0x5000;
inline constexpr int kKeyLeft = 0x4B00;
inline constexpr int kKeyRight = 0x4D00;
inline constexpr int kKeyPgUp = 0x4900;
inline constexpr int kKeyPgDn = 0x5100;
inline constexpr int kKeyHome = 0x4700;
inline constexpr int kKeyEnd = 0x4F00;
inline constexpr int kKeyEnter = 0x1C0D;
inline constexpr int kKeyCtrlEnter = 0x1C0A;
inline constexpr int kKeyEsc = 0x011B;
inline constexpr int kKeyTab = 0x0F09;
inline constexpr int kKeyBackspace = 0x0E08;

// Box types of wopen.
inline constexpr int kBoxSingle = 0;
inline constexpr int kBoxDouble = 1;
inline constexpr int kBoxNone = 5;

// The wmenuitem flag of an item the bar skips, such as a separator.
inline constexpr int kMenuUnselectable = 2;

// Title positions of wtitle.
inline constexpr int kTitleLeft = 0;
inline constexpr int kTitleRight = 1;
inline constexpr int kTitleCentre = 2;

// Results of the text entries (wgetns, winputsf, winpread).
inline constexpr int kEntryDone = 0;
inline constexpr int kEntryEscaped = 1;

// The key for a printable character as a PC keyboard gives it: its scan code x 256 + the
// byte (so key_for('a') is 0x1E61); a byte that has no key of its own gets scan code 0.
int key_for(unsigned char ch);

} // namespace kit

// Video, windows and drawing.

// Prepares the kit at start-up: an empty screen, no windows, line mode on standard input
// and output, and the terminal restore registered with platform::on_exit.
void videoinit();

// Opens a window over the others (box 0 single line, 1 double line, 5 none) and makes it
// the active one; the cursor goes to its row 0, column 0. Gives the window's handle (1 or
// more), or 0 when the rectangle does not fit the screen, leaves no room inside its border
// or the box type is unknown.
int wopen(int top_row, int left_column, int bottom_row, int right_column, int box, int border_attr,
          int text_attr);

// Closes the active window, restoring what lay under it and under its shadow, and puts the
// cursor back where it was when the window opened. 1 when no window is open.
int wclose();

// Shadows the active window: the two columns right of it and the row below it (shifted two
// columns right) take this attribute over the characters already there.
int wshadow(int attr);

// Writes a title into the top border (position kTitleLeft, kTitleRight or kTitleCentre).
int wtitle(const char* text, int position, int attr);

// Writes a text into the bottom border (border 1) or the top border (border 0), starting
// this many columns right of the first column inside the border.
int wmessage(const char* text, int border, int column, int attr);

// Clears the inside of the active window in this attribute (which becomes its text
// attribute) and homes the cursor.
int wcclear(int attr);

// Centres a text in a row of the active window.
int wcenters(int row, int attr, const char* text);

// Writes a text at a row and column of the active window; it is cut at the window's edge.
int wprints(int row, int column, int attr, const char* text);

// Moves the cursor inside the active window. 1 when the place lies outside it.
int wgotoxy(int row, int column);

// Writes a text at the cursor in the window's text attribute; LF starts the next row, CR
// returns to column 0, the window scrolls at its bottom.
int wputs(const char* text);

// Sets the active window's text attribute (used by wputs and the entries).
void wtextattr(int attr);

void hidecur();
void showcur();

// Clears the whole screen (blanks in attribute 0x07) and homes the cursor.
void clrscrn();

// Fills a rectangle of the active window (rows and columns inside it) with one character.
int wfill(int top_row, int left_column, int bottom_row, int right_column, int ch, int attr);

// The kit's own version text.
const char* cxlver();

// Console output.

// Sets the colour of console output: the low four bits are the foreground, 0x80 blinks;
// the background stays black.
void textcolor(int colour);

// Writes a text to the console at the cursor in the console colour: CR goes to column 0,
// LF to the next row (the whole screen scrolls at its bottom), backspace one column back,
// byte 7 rings the bell; every other byte is drawn as its glyph. Gives the bytes written.
int cputs(const char* text);

// cputs of a formatted text (printf formats).
[[gnu::format(printf, 1, 2)]] int cprintf(const char* format, ...);

// cputs of an error message: on the screen the same; in line mode its text makes lines of
// its own on standard error.
int cputs_error(const char* text);

// Writes one character to the console as cputs does (7 rings the bell).
void stdoutch(int ch);

// Sound and time.

// The bell: the terminal bell once. Callers test `quiet` themselves. Writes nothing in line
// mode when standard output is not a terminal.
void ring_bell();

// The confirmation tune (500, 1000, 1500 and 2000 Hz for 100 ms each): the bell once and
// the tune's 400 ms. Callers test `quiet` themselves.
void play_tune();

// Pauses this many milliseconds (screen mode only; nothing waits in line mode or tests).
void delay_ms(int milliseconds);

// The date as m/d/yy (format 3; 18 February 1997 gives "2/18/97"); other formats give "".
std::string sysdate(int format);

// The time as h:mm with a or p (format 3; 14:05 gives "2:05p", 0:30 gives "12:30a");
// other formats give "".
std::string systime(int format);

// Error box.

// Shows the text in a one-row box (single border 0x4F, title "[ Error ]", text 0x4E)
// centred across the screen two rows below the cursor, or four rows above it when the
// cursor is on row 21 or lower; rings the bell, waits for a key and closes the box. CR and
// LF at the end of the text end its line and are not shown.
int wperror(const char* text);

// Keys.

// Reads one key (scan code x 256 + character). Esc at the end of input.
int getxch();

// Discards keys typed ahead (screen mode) and waits for one; gives it.
int waitkey();

// Waits at most this many timer ticks (18.2 a second) for a key; -1 on time-out. Returns
// -1 at once in line mode and in the test backend.
int waitkeyt(int ticks);

// Reads keys until one whose character is in `valid` (exact case), Enter (the default) or
// Esc (0); echoes the accepted character at the cursor and gives it. At the end of input
// it gives the default.
int wgetchf(const char* valid, int default_char);

// Reads one key and echoes it when it is printable; gives its character (0 for a key
// without one, such as F1 or an arrow).
int wgetc();

// Reads a line of at most `length` printable characters at the cursor into `buffer` (which
// holds length + 1 bytes): Backspace edits, Enter ends (kEntryDone), Esc empties the
// buffer (kEntryEscaped).
int wgetns(char* buffer, int length);

// Makes `key` run `action` whenever any input of the kit waits for a key (the key is then
// not seen by the input unless `pass` is non-zero); a null action removes the binding.
// The action does not run again from inside itself.
int setonkey(int key, KitAction action, int pass);

// The action bound to `key`, or null; lets an operation that binds a key for a while put
// back what was bound before.
KitAction onkey_action(int key);

// Forms.

// Begins a form: fields shown in `field_attr`, the field being edited in `current_attr`.
int winpbeg(int field_attr, int current_attr);

// Defines a field at a row and column of the active window. `buffer` holds the value and
// must have room for the field's width + 1 bytes. The picture: a quoted prompt ('text'),
// "!U!" (upper-case the input), then one letter per input position: '*' any printable
// character, '?' any character, 'U' a letter or blank (upper-cased), '#' a digit, '9' a
// digit, sign or point, 'F' any printable character but *?:;,=+<>|/[]". Conversion 'U'
// upper-cases the input. Mode 0 starts the field blank; mode 2 shows the buffer, and the
// first character typed replaces it. The two trailing arguments are taken as 0. 1 when no
// form is begun or the picture has no input position.
int winpdef(int row, int column, char* buffer, const char* picture, int conversion, int mode, int,
            int);

// Hooks an on-entry and an on-exit operation (either may be null) to the last defined
// field.
int winpfba(KitAction on_entry, KitAction on_exit);

// Runs the form: Enter, Tab, Up and Down move between fields (Left and Right move inside a
// field and across its ends); Enter on the last field or Ctrl-Enter anywhere completes it
// and stores every field, blank-padded to its width (kEntryDone); Esc stores nothing
// (kEntryEscaped). The form is then finished.
int winpread();

// Reads one field with this picture at the cursor in the window's text attribute, starting
// blank: Enter stores it blank-padded (kEntryDone); Esc empties the buffer (kEntryEscaped).
int winputsf(char* buffer, const char* picture);

// Menus.

// Begins a vertical menu in a window as for wopen; `on_open` (may be null) runs each time
// it opens. A menu begun right after an item (before the menu holding that item is ended)
// becomes that item's sub-menu.
int wmenubeg(int top_row, int left_column, int bottom_row, int right_column, int box,
             int border_attr, int text_attr, KitAction on_open);

// Adds an item at a row and column of the menu: its text, hot letter, tag, flags
// (kit::kMenuUnselectable makes it unselectable, as for a separator) and handler (null for a
// sub-menu opener or an item that ends wmenuget with its tag). The two trailing arguments are taken
// as 0.
int wmenuitem(int row, int column, const char* text, int hot_letter, int tag, int flags,
              KitAction handler, int, int);

// Ends the menu begun last: the bar opens on the item tagged `first_tag` (or the first
// selectable item); type 2 (vertical); a bar width of 0 makes the bar as wide as the
// item's text; then the attributes of items, hot letters, unselectable items and the bar.
int wmenuend(int first_tag, int type, int bar_width, int text_position, int item_attr, int hot_attr,
             int unselectable_attr, int bar_attr);

// Runs the menu tree defined last. Up, Down, Home and End move the bar over the selectable
// items; Enter or a hot letter (either case) chooses: a sub-menu opens, a handler runs with
// the menus open and the menu goes on with the bar on its item; an item without handler or
// sub-menu closes the menus and gives its tag. Esc closes a sub-menu (the bar back on its
// opener); Esc on the top menu closes it and gives -1.
int wmenuget();

// File picker.

// Lets the user choose a file matching the DOS pattern (such as "C:\FILES\*.*") in a window
// as for wopen, with the bar in `bar_attr`; with `directories` non-zero the directories
// are listed too (with a trailing backslash) and entered when chosen. At most 500 names,
// sorted. Gives the chosen file's full DOS path (kept until the next call), or null on Esc
// or when the directory cannot be read.
const char* wpickfile(int top_row, int left_column, int bottom_row, int right_column, int box,
                      int border_attr, int text_attr, int bar_attr, int directories,
                      const char* pattern, KitAction on_open);

// Texts.

// Cuts trailing blanks in place; gives `text`.
char* strtrim(char* text);
std::string& strtrim(std::string& text);

// Deletes the first occurrence of `part` (case ignored) in place; gives `text`.
char* stridel(char* text, const char* part);
std::string& stridel(std::string& text, std::string_view part);

// Finds the first occurrence of `part` in `text`, case ignored: its start, or null.
const char* striinc(const char* text, const char* part);

// Replaces the first occurrence of `search` (case ignored) by `replacement`, in place.
std::string& strisrep(std::string& text, std::string_view search, std::string_view replacement);

// The same on a fixed buffer of `size` bytes; when the result would not fit, `text` stays
// as it was. Gives `text`.
char* strisrep(char* text, std::size_t size, const char* search, const char* replacement);

// Backends.

namespace kit {

// Enters screen mode (ncursesw, the alternate screen) when standard input and output are
// a terminal whose terminfo entry can place the cursor and clear, and draws the screen as
// it stands; otherwise nothing changes. Terminals of the xterm family (and tmux, screen)
// are asked to report keys with modifiers, so that Ctrl-Enter differs from Enter; that is
// undone whenever the terminal is put back. Gives true when screen mode is on.
bool enter_screen_mode();

// True while screen mode is on.
bool in_screen_mode();

// Runs `run`, which starts another program (the sender) and waits for it, and gives its
// result. Meanwhile that program has the terminal: in screen mode it gets it as the shell
// has it (the normal screen, the cursor, keys echoed and by line), and the screen is drawn
// whole again afterwards, whatever it wrote on the terminal. Line mode leaves the terminal
// as it is.
[[nodiscard]] int with_terminal_lent(const std::function<int()>& run);

// Prints a line that only line mode shows (on the screen it has no place), such as the
// system's reason after a message.
void print_line_only(std::string_view text);

// While one lives, what line mode prints is an error message: its lines go to standard
// error instead of standard output, and console text begun before it, or left unended by
// it, ends as a line of its own. The screen shows the same either way.
class ErrorLines {
public:
  ErrorLines();
  ~ErrorLines();
  ErrorLines(const ErrorLines&) = delete;
  ErrorLines& operator=(const ErrorLines&) = delete;
};

// While one lives, texts put into windows (wprints, wcenters, wtitle, form prompts, ...) are
// drawn as always but not printed in line mode; when it ends, its own line is printed in
// their place (nothing when it is empty). A row drawn in pieces of several colours so comes
// out as the one line it reads as. Console text is printed as always.
class PrintedInstead {
public:
  explicit PrintedInstead(std::string line);
  ~PrintedInstead();
  PrintedInstead(const PrintedInstead&) = delete;
  PrintedInstead& operator=(const PrintedInstead&) = delete;

private:
  std::string line_;
};

// Puts the terminal back as it was (leaves screen mode, restores the standard input's
// settings) and writes out a console line still pending in line mode. Registered with
// platform::on_exit by videoinit and run on SIGINT, SIGTERM and SIGHUP.
void restore_terminal();

// Line mode on the given descriptors (videoinit uses 0, 1 and 2): keys from input_fd,
// lines on output_fd and error lines on error_fd. Resets the kit.
void use_line_mode(int input_fd, int output_fd, int error_fd = 2);

// The test backend: resets the kit (empty screen, no windows, no menus, no bindings) and
// makes every later key read take the next key of the test's queue; an empty queue reads
// as the end of input.
void use_test_backend();

// Queues keys for the test backend (kit::kKey... codes, or key_for of a character).
void push_keys(std::initializer_list<int> keys);

// Queues the keys of each byte of a text.
void push_text(std::string_view text);

// On the test backend, a menu item with a handler hands the handler to `observer` instead
// of calling it, so that a test sees which operation each item calls without running it;
// the menus go on as after a handler that returns. Null calls handlers again;
// use_test_backend starts without an observer.
void observe_menu_handlers(void (*observer)(KitAction handler));

struct Cell {
  unsigned char ch = ' ';
  unsigned char attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct ScreenShot {
  std::array<std::array<Cell, kColumns>, kRows> cells{};
  int cursor_row = 0;
  int cursor_column = 0;
  bool cursor_shown = true;

  // The 80 bytes of a row, and the same with trailing blanks cut.
  std::string text(int row) const;
  std::string trimmed(int row) const;
  int attr(int row, int column) const { return cells[row][column].attr; }
  // True when some row holds the text.
  bool contains(std::string_view text) const;
};

// The screen as it stands.
ScreenShot screen();

// The screen at each key read of the test backend, in order (one for every read,
// including a read at the end of the queue and each waitkeyt).
const std::vector<ScreenShot>& key_wait_screens();

// How often the bell has rung since the test backend was chosen.
int bell_count();

// The lines that line mode would have printed (texts of windows and of the console, as
// code-page-437 bytes) since the test backend was chosen.
const std::vector<std::string>& printed_lines();

// Of those, the lines that line mode would have printed on standard error, in order.
const std::vector<std::string>& printed_error_lines();

} // namespace kit
