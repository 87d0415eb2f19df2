// A small program of the kit alone: windows, a menu tree, a form, the file picker, the
// error box and the console, for trying the kit in a terminal.
#include <cstdio>
#include <cstring>

#include "kit/window_kit.h"
#include "platform/process_exit.h"

namespace {

// Shows the kit's operations from a menu: main paints a background, defines the menu tree and runs
// it, and each item's handler opens its own window, waits for a key and closes it again. The form
// edits the global buffers in place, so entries last from one visit to the next. The program ends
// through quit, whether chosen as an item or reached when the menu returns.
char g_name[32] = "SYSOP";
// Five digit positions and a terminator fit in these 8 bytes, as the twelve of the file field do
// in its 16; a longer picture needs a larger buffer.
char g_node[8] = "1";
char g_file[16] = "";

// Handed to the menus and the file picker as a callback without arguments, so the colour is fixed
// here.
void shadow() {
  wshadow(7);
}

// A double-lined box with its shadow.
void open_shadowed_box(int top, int left, int bottom, int right, int border_attr, int text_attr) {
  wopen(top, left, bottom, right, kit::kBoxDouble, border_attr, text_attr);
  shadow();
}

void help_line() {
  // Row 6 is the last inner row of the form's box: rows 5 to 13 less the border leave 0 to 6.
  wcenters(6, 0x4F, " Press F1 For Help ");
}

void clear_help() {
  // Blanks the whole row, 46 columns wide inside the border, in the form's own text colour.
  wfill(6, 0, 6, 45, ' ', 0x1F);
}

void show_help() {
  open_shadowed_box(10, 20, 14, 60, 0x4E, 0x4F);
  wcenters(0, 0x4F, "Help: type, then Enter");
  wcenters(1, 0x4E, "Ctrl-Enter saves, Esc aborts");
  waitkey();
  wclose();
}

void edit_form() {
  open_shadowed_box(5, 15, 13, 62, 0x1E, 0x1F);
  wtitle(" Form ", kit::kTitleCentre, 0x1E);
  wmessage(" A Blank Entry Quits ", 1, 2, 0x1C);
  // F1 is bound only while the form is open; the binding is taken back before the window closes.
  setonkey(kit::kKeyF1, show_help, 0);
  showcur();
  winpbeg(0x13, 0x1B);
  winpdef(1, 2, g_name, "'Name : '!U!**********", 0, 2, 0, 0);
  winpfba(help_line, clear_help);
  winpdef(2, 2, g_node, "'Node : '#####", 0, 2, 0, 0);
  winpdef(3, 2, g_file, "'File : 'FFFFFFFFFFFF", 'U', 0, 0, 0);
  const int result = winpread();
  hidecur();
  setonkey(kit::kKeyF1, nullptr, 0);
  wclose();
  char text[80];
  std::snprintf(text, sizeof text, result == kit::kEntryDone ? "Saved %s @%s" : "Aborted",
                strtrim(g_name), strtrim(g_node));
  wperror(text);
}

void show_error() {
  wperror("Error!  Couldn't Open C:\\BBS\\KESTREL.NWS!");
}

void console_listing() {
  wopen(0, 0, 24, 79, kit::kBoxNone, 0, 0);
  clrscrn();
  textcolor(11);
  cprintf(" File: %s             Page %d of %d\r\n", "DEMO.TXT", 1, 1);
  textcolor(12);
  // One short of the 80 columns, so the cursor does not wrap before the CR LF that follows.
  for (int i = 0; i < 79; ++i) {
    stdoutch(0xC4);
  }
  cputs("\r\n");
  textcolor(7);
  cputs("Control bytes are glyphs: \x1B[31m red? \x07 bell? \x01\x02\x03\r\n");
  wcenters(23, 0x0A, "[ENTER] To Continue, [ESC] To Abort!");
  getxch();
  wclose();
}

void ask() {
  open_shadowed_box(8, 10, 12, 70, 0x1E, 0x1F);
  wcenters(0, 0x1B, "Build New File List?");
  wgotoxy(1, 40);
  showcur();
  const int answer = wgetchf("YyNn", 'N');
  hidecur();
  wclose();
  wperror(answer == 'Y' || answer == 'y' ? "You said yes" : "You said no");
}

void pick_file() {
  const char* chosen =
      wpickfile(10, 10, 20, 65, kit::kBoxSingle, 0x1B, 0x13, 0x71, 1, "*.*", shadow);
  wperror(chosen != nullptr ? chosen : "Nothing chosen");
}

void quit() {
  open_shadowed_box(5, 10, 7, 70, 0x1B, 0x1E);
  wcenters(0, 0x1E, "Thanks for using the kit demo!");
  // The farewell goes at a key or when the time runs out, so leaving never depends on a key press.
  waitkeyt(36);
  wclose();
  platform::end_process(0);
}

} // namespace

int main() {
  videoinit();
  kit::enter_screen_mode();
  hidecur();
  wopen(0, 0, 24, 79, kit::kBoxNone, 0x11, 0x1F);
  wfill(1, 0, 23, 79, 0xB2, 0x1F);
  wcenters(0, 0x1F, "Kit Demo BBS");
  wcenters(24, 0x1F, "Window kit demo");

  wmenubeg(10, 29, 17, 50, kit::kBoxDouble, 0x1C, 0x1B, shadow);
  wmenuitem(0, 0, "      Forms Menu \x10  ", 'F', 1, 0, nullptr, 0, 0);
  // Begun before the outer menu is ended, so it becomes the submenu of the item just defined; the
  // first wmenuend closes this inner menu, the second the outer one.
  wmenubeg(11, 35, 16, 54, kit::kBoxDouble, 0x13, 0x1F, shadow);
  wmenuitem(0, 0, "    Edit  Form    ", 'E', 11, 0, edit_form, 0, 0);
  wmenuitem(1, 0, " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 ", 0, 12, 2,
            nullptr, 0, 0);
  wmenuitem(2, 0, "    Ask Question  ", 'A', 13, 0, ask, 0, 0);
  wmenuend(11, 2, 0, 0, 0x1E, 0x1C, 0x1B, 0x4F);
  wmenuitem(1, 0, "     Error  Box      ", 'E', 2, 0, show_error, 0, 0);
  wmenuitem(2, 0, "   Console Listing   ", 'C', 3, 0, console_listing, 0, 0);
  wmenuitem(3, 0, "     Pick a File     ", 'P', 5, 0, pick_file, 0, 0);
  wmenuitem(4, 0, "    Quit Program     ", 'Q', 4, 0, quit, 0, 0);
  wmenuend(1, 2, 0, 0, 0x1E, 0x1C, 0x1B, 0x4F);
  wmenuget();
  quit();
}
