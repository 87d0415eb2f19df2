// The main menu seen from outside on the kit's test backend: each menu's screen as it opens,
// cell by cell, and the operation each leaf hands to the kit when it is chosen.
#include "shell/main_menu.h"

#include "bbsdata/node_lookup.h"
#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_hosting.h"
#include "fdl/fdl_posting.h"
#include "fdl/fdl_processing.h"
#include "handlercfg/config_editor.h"
#include "handlercfg/directory_access.h"
#include "kit/cp437_glyphs.h"
#include "kit/window_kit.h"
#include "outbound/interactive_send.h"
#include "requests/file_list_builder.h"
#include "requests/list_ages.h"
#include "requests/requests.h"
#include "services/about_box.h"
#include "services/end_program.h"
#include "shell/text_viewer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The screens below are drawn over a backdrop of blanks in 0x70, so that every shadow shows.
constexpr int kBackdropAttr = 0x70;

// Golden screens: 25 rows of text (code page 437 shown as its glyphs) and 25 rows of
// attributes, each row between bars. One character stands for each attribute:
const std::map<char, int> kAttributeLegend = {
    {'.', 0x70}, // the backdrop
    {'_', 0x07}, // shadow
    {'c', 0x13}, // cyan on blue: the sub-menus' borders
    {'C', 0x1B}, // light cyan on blue: separators
    {'R', 0x1C}, // light red on blue: the top menu's border, hot letters
    {'Y', 0x1E}, // yellow on blue: items
    {'#', 0x4F}, // white on red: the bar
};

// The top menu as it opens, the bar on its first item.
constexpr const char* kTopMenuText = R"(
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                             ╔════════════════════╗                             |
|                             ║      FDL Menu     ►║                             |
|                             ║    Request Menu   ►║                             |
|                             ║     Send  Menu    ►║                             |
|                             ║  Maintenence Menu ►║                             |
|                             ║     About  ORB     ║                             |
|                             ║    Quit Program    ║                             |
|                             ╚════════════════════╝                             |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
)";
// The attribute 0x4F covers the whole 20-cell bar row, so the hot letter F of the first item does
// not show in red; the other items show theirs, for example Q of "Quit Program" at index 4 of its
// text, column 34. The shadow starts one row below the top border and is two columns wide, 51 and
// 52. Its bottom strip lies on row 18, as wide as the window but shifted right by two, columns 31
// to 52.
constexpr const char* kTopMenuAttributes = R"(
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|.............................RRRRRRRRRRRRRRRRRRRRRR.............................|
|.............................R####################R__...........................|
|.............................RYYYYRYYYYYYYYYYYYYYYR__...........................|
|.............................RYYYYYRYYYYYYYYYYYYYYR__...........................|
|.............................RYYRYYYYYYYYYYYYYYYYYR__...........................|
|.............................RYYYYYRYYYYYYYYYYYYYYR__...........................|
|.............................RYYYYRYYYYYYYYYYYYYYYR__...........................|
|.............................RRRRRRRRRRRRRRRRRRRRRR__...........................|
|...............................______________________...........................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
)";

// The FDL menu over the top menu, whose bar stays on "FDL Menu".
constexpr const char* kFdlMenuText = R"(
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                             ╔════════════════════╗                             |
|                             ║     ╔══════════════════╗                         |
|                             ║    R║     Add  FDL     ║                         |
|                             ║     ║     Drop FDL     ║                         |
|                             ║  Mai║ ──────────────── ║                         |
|                             ║     ║  View  SUBS.FDL  ║                         |
|                             ║    Q║ ──────────────── ║                         |
|                             ╚═════║ FDL Maintenence ►║                         |
|                                   ╚══════════════════╝                         |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
)";
// The window takes columns 35 to 54, so of the top menu's bar on row 11 only columns 30 to 34 stay
// visible, five cells of '#'. The separators on rows 14 and 16 carry 'C' over their whole width,
// blanks included. On row 18 four cells of the top menu's bottom shadow still show left of the new
// window, and the FDL menu's own bottom shadow follows on row 19, columns 37 to 56.
constexpr const char* kFdlMenuAttributes = R"(
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|.............................RRRRRRRRRRRRRRRRRRRRRR.............................|
|.............................R#####cccccccccccccccccccc.........................|
|.............................RYYYYRc##################c__.......................|
|.............................RYYYYYcYYYYYRYYYYYYYYYYYYc__.......................|
|.............................RYYRYYcCCCCCCCCCCCCCCCCCCc__.......................|
|.............................RYYYYYcYYRYYYYYYYYYYYYYYYc__.......................|
|.............................RYYYYRcCCCCCCCCCCCCCCCCCCc__.......................|
|.............................RRRRRRcYYYYYRYYYYYYYYYYYYc__.......................|
|...............................____cccccccccccccccccccc__.......................|
|.....................................____________________.......................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
)";

// The FDL maintenance menu over the FDL menu, the bar of that on "FDL Maintenence".
constexpr const char* kFdlMaintenanceMenuText = R"(
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                             ╔════════════════════╗                             |
|                             ║     ╔══════════════════╗                         |
|                             ║    R║     Add  FDL     ║                         |
|                             ║     ║     Drop FDL     ║                         |
|                             ║  Mai║ ──────────────── ║                         |
|                             ║     ║  View  SUBS.FDL  ║                         |
|                             ║    Q║ ──────────────── ║                         |
|                             ╚═════║ FDL╔══════════════════╗                    |
|                                   ╚════║ Update  FDL Date ║                    |
|                                        ║   Process  FDL   ║                    |
|                                        ║ Send File to FDL ║                    |
|                                        ║   Host New FDL   ║                    |
|                                        ╚══════════════════╝                    |
|                                                                                |
|                                                                                |
)";
// The FDL menu's bar has moved from "Add  FDL" to row 17, its item row 5, where four cells of it
// remain before the new window starts at column 40. "Add  FDL" is therefore drawn as a plain item
// again, with its hot letter visible. Row 19 keeps three cells of the FDL menu's bottom shadow,
// columns 37 to 39; the rest lies under the new window.
constexpr const char* kFdlMaintenanceMenuAttributes = R"(
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|.............................RRRRRRRRRRRRRRRRRRRRRR.............................|
|.............................R#####cccccccccccccccccccc.........................|
|.............................RYYYYRcYYYYYRYYYYYYYYYYYYc__.......................|
|.............................RYYYYYcYYYYYRYYYYYYYYYYYYc__.......................|
|.............................RYYRYYcCCCCCCCCCCCCCCCCCCc__.......................|
|.............................RYYYYYcYYRYYYYYYYYYYYYYYYc__.......................|
|.............................RYYYYRcCCCCCCCCCCCCCCCCCCc__.......................|
|.............................RRRRRRc####cccccccccccccccccccc....................|
|...............................____cccccc##################c__..................|
|.....................................___cYYYRYYYYYYYYYYYYYYc__..................|
|........................................cYRYYYYYYYYYYYYYYYYc__..................|
|........................................cYYYRYYYYYYYYYYYYYYc__..................|
|........................................cccccccccccccccccccc__..................|
|..........................................____________________..................|
|................................................................................|
)";

// The Request menu over the top menu.
constexpr const char* kRequestMenuText = R"(
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                             ╔════════════════════╗                             |
|                             ║      FDL Menu     ►║                             |
|                             ║    R╔═══════════════════╗                        |
|                             ║     ║ Request File List►║                        |
|                             ║  Mai║   Request  File   ║                        |
|                             ║     ║  Request PGP Key  ║                        |
|                             ║    Q║  View  File List  ║                        |
|                             ╚═════╚═══════════════════╝                        |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
)";
// This window is one column wider than the FDL menu, 35 to 55, so its bar has 19 cells. The bottom
// border shares row 17 with that of the top menu, and the two shadows on row 18 run together into
// one strip: columns 31 to 52 from the top menu and 37 to 57 from this one give 27 cells from 31
// to 57. Row 11 lies above this window, so the top menu's side shadow is still seen there.
constexpr const char* kRequestMenuAttributes = R"(
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|.............................RRRRRRRRRRRRRRRRRRRRRR.............................|
|.............................RYYYYYYRYYYYYYYYYYYYYR__...........................|
|.............................R#####ccccccccccccccccccccc........................|
|.............................RYYYYYc###################c__......................|
|.............................RYYRYYcYYYYYYYYYYYYRYYYYYYc__......................|
|.............................RYYYYYcYYYYYYYYYYRYYYYYYYYc__......................|
|.............................RYYYYRcYYRYYYYYYYYYYYYYYYYc__......................|
|.............................RRRRRRccccccccccccccccccccc__......................|
|...............................___________________________......................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
)";

// The Lists menu over the Request menu, the bar of that on "Request File List".
constexpr const char* kListsMenuText = R"(
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                             ╔════════════════════╗                             |
|                             ║      FDL Menu     ►║                             |
|                             ║    R╔═══════════════════╗                        |
|                             ║     ║ Req╔═══════════════════╗                   |
|                             ║  Mai║   R║ Update  All Lists ║                   |
|                             ║     ║  Re║  Update One List  ║                   |
|                             ║    Q║  Vi║ Request All Lists ║                   |
|                             ╚═════╚════║ Request File List ║                   |
|                                        ║  Request Missing  ║                   |
|                                        ╚═══════════════════╝                   |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
)";
// Three windows overlap here, and each covered bar leaves a stub that shows which item led
// further: five cells on row 12 for "Request Menu" and four on row 13 for "Request File List". The
// window reaches down to row 19, past the others, so on row 18 their joined shadow shows only in
// columns 31 to 39. The new bottom shadow lies on row 20, columns 42 to 62.
constexpr const char* kListsMenuAttributes = R"(
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|.............................RRRRRRRRRRRRRRRRRRRRRR.............................|
|.............................RYYYYYYRYYYYYYYYYYYYYR__...........................|
|.............................R#####ccccccccccccccccccccc........................|
|.............................RYYYYYc####ccccccccccccccccccccc...................|
|.............................RYYRYYcYYYYc###################c__.................|
|.............................RYYYYYcYYYYcYYYYYYYYYRYYYYYYYYYc__.................|
|.............................RYYYYRcYYRYcYYYYYYYYYRYYYYYYYYYc__.................|
|.............................RRRRRRccccccYYYYYYYYYRYYYYYYYYYc__.................|
|..............................._________cYYYYYYYYYYRYYYYYYYYc__.................|
|........................................ccccccccccccccccccccc__.................|
|.........................................._____________________.................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
)";

// The Send menu over the top menu.
constexpr const char* kSendMenuText = R"(
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                             ╔════════════════════╗                             |
|                             ║      FDL Menu     ►║                             |
|                             ║    Request Menu   ►║                             |
|                             ║     ╔══════════════════╗                         |
|                             ║  Mai║    Send  File    ║                         |
|                             ║     ║ Send File to FDL ║                         |
|                             ║    Q║  Send File List  ║                         |
|                             ╚═════╚══════════════════╝                         |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
)";
// The red cell marks the first character equal to the hot letter in the same case. In " Send File
// to FDL " with D the small d of "Send" at index 4 stays yellow and the D of "FDL" at index 15 is
// red; in "  Send File List  " with L the small l of "File" is passed over for index 12. A text
// changed in the menu table can move these cells.
constexpr const char* kSendMenuAttributes = R"(
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|.............................RRRRRRRRRRRRRRRRRRRRRR.............................|
|.............................RYYYYYYRYYYYYYYYYYYYYR__...........................|
|.............................RYYYYRYYYYYYYYYYYYYYYR__...........................|
|.............................R#####cccccccccccccccccccc.........................|
|.............................RYYRYYc##################c__.......................|
|.............................RYYYYYcYYYYYYYYYYYYYYYRYYc__.......................|
|.............................RYYYYRcYYYYYYYYYYYYRYYYYYc__.......................|
|.............................RRRRRRcccccccccccccccccccc__.......................|
|...............................__________________________.......................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
)";

// The Maintenance menu over the top menu.
constexpr const char* kMaintenanceMenuText = R"(
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                                                                |
|                                   ╔════════════════════╗                       |
|                             ╔═════║   View Subs List   ║                       |
|                             ║     ║   View  FDL List   ║                       |
|                             ║    R║      View Log      ║                       |
|                             ║     ║ View  Kestrel News ║                       |
|                             ║  Mai║ List Kestrel Nodes ║                       |
|                             ║     ║    View  Policy    ║                       |
|                             ║    Q║ View  Hall Of Fame ║                       |
|                             ╚═════║  View Region News  ║                       |
|                                   ║  ────────────────  ║                       |
|                                   ║  Edit  ZENDAR.CFG  ║                       |
|                                   ║  Edit DIRLIST.FTS  ║                       |
|                                   ║  ────────────────  ║                       |
|                                   ║  Build  File List  ║                       |
|                                   ╚════════════════════╝                       |
|                                                                                |
)";
// The tallest window, rows 9 to 23, starts one row above the top menu and so hides part of that
// menu's top border. Its 13 item rows fill the inside exactly, rows 10 to 22, with the separators
// at item rows 8 and 11 on screen rows 18 and 21. The bottom shadow falls on row 24, the last row
// of the screen, so the window cannot grow downwards and keep its whole shadow.
constexpr const char* kMaintenanceMenuAttributes = R"(
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|................................................................................|
|...................................cccccccccccccccccccccc.......................|
|.............................RRRRRRc####################c__.....................|
|.............................RYYYYYcYYYYYYYYYRYYYYYYYYYYc__.....................|
|.............................RYYYYRcYYYYYYRYYYYYYYYYYYYYc__.....................|
|.............................RYYYYYcYYYYYYYYYYYYYYYRYYYYc__.....................|
|.............................R#####cYRYYYYYYYYYYYYYYYYYYc__.....................|
|.............................RYYYYYcYYYYYYYYYYRYYYYYYYYYc__.....................|
|.............................RYYYYRcYYYYYYYRYYYYYYYYYYYYc__.....................|
|.............................RRRRRRcYYYYYYYRYYYYYYYYYYYYc__.....................|
|...............................____cCCCCCCCCCCCCCCCCCCCCc__.....................|
|...................................cYYYYYYYYYYYYYYYRYYYYc__.....................|
|...................................cYYYYYYYRYYYYYYYYYYYYc__.....................|
|...................................cCCCCCCCCCCCCCCCCCCCCc__.....................|
|...................................cYYRYYYYYYYYYYYYYYYYYc__.....................|
|...................................cccccccccccccccccccccc__.....................|
|.....................................______________________.....................|
)";

// The rows of a golden screen: the text between the bars of each line that has them.
std::vector<std::string> golden_rows(const char* golden) {
  // The raw strings begin with a line break, so splitting them yields an empty first line that
  // must not count as a row. Keeping only the lines between bars drops it without any counting,
  // and leaves the checks on the number of rows to expect_screen.
  std::vector<std::string> rows;
  std::istringstream lines(golden);
  std::string line;
  while (std::getline(lines, line)) {
    // The size test comes first because front() and back() need a non-empty line, and because a
    // lone bar would make size() - 2 wrap around below. Looking at single bytes is enough: the
    // glyphs are multi-byte UTF-8, whose bytes never equal the ASCII bar.
    if (line.size() >= 2 && line.front() == '|' && line.back() == '|') {
      // The length is in bytes, not cells: a row with box glyphs is longer than 80 bytes. Rows may
      // therefore be compared as whole strings but not indexed by screen column.
      rows.push_back(line.substr(1, line.size() - 2));
    }
  }
  return rows;
}

// Searches the legend from attribute to letter, against the direction of the map. This gives one
// answer because no two letters share a value; a new legend entry must keep that so, or the letter
// that sorts first would win.
char legend_of(int attr) {
  for (const auto& [letter, value] : kAttributeLegend) {
    if (value == attr) {
      return letter;
    }
  }
  // No golden screen contains a question mark, so an attribute outside the legend always shows up
  // as a difference in the row where it was drawn.
  return '?';
}

// Compares the screen with a golden one, row by row.
void expect_screen(const kit::ScreenShot& shown, const char* text, const char* attributes,
                   const std::string& name) {
  // Both golden screens are split before anything is compared, so that a malformed one is reported
  // as such and not as a list of wrong rows.
  const std::vector<std::string> text_rows = golden_rows(text);
  const std::vector<std::string> attribute_rows = golden_rows(attributes);
  // A fatal check, since the loop below indexes both vectors up to kRows and a short golden screen
  // would be read past its end. It leaves only this function: the calling test goes on with its
  // next screen.
  ASSERT_EQ(text_rows.size(), static_cast<std::size_t>(kit::kRows)) << name;
  ASSERT_EQ(attribute_rows.size(), static_cast<std::size_t>(kit::kRows)) << name;
  // The checks inside the loop are not fatal, so one run reports each row that differs, text and
  // attributes separately.
  for (int row = 0; row < kit::kRows; ++row) {
    std::string shown_attributes;
    for (int column = 0; column < kit::kColumns; ++column) {
      // Turning the attributes into letters makes a failure readable: the message prints two rows
      // of legend characters in which the wrong cells can be seen by position.
      shown_attributes += legend_of(shown.attr(row, column));
    }
    const auto index = static_cast<std::size_t>(row);
    // The menu texts hold code page 437 bytes such as 0x10 and 0xC4, while the golden text is
    // UTF-8, so the shown row has to be converted before the two can be equal.
    EXPECT_EQ(kit::cp437_to_utf8(shown.text(row)), text_rows[index]) << name << ", row " << row;
    EXPECT_EQ(shown_attributes, attribute_rows[index]) << name << ", attributes of row " << row;
  }
}

// The operations the menu items handed to the kit, in order.
std::vector<KitAction> calls;

// Has the form the kit expects of a menu observer: it receives the handler of the chosen item.
// Keeping the pointer is enough, because the tests compare it with the address of the expected
// operation and need none of its effects.
void record_call(KitAction handler) {
  calls.push_back(handler);
}

int key(char ch) {
  // The cast keeps a character of 0x80 or above from turning into a negative number where char is
  // signed.
  return kit::key_for(static_cast<unsigned char>(ch));
}

// Gives one key per letter, so the length of the string is also the number of key presses, which
// the tests use to pick the screen to look at. An empty string gives no keys and leaves the top
// menu as it opened.
std::vector<int> keys_of(const std::string& letters) {
  std::vector<int> keys;
  for (const char ch : letters) {
    keys.push_back(key(ch));
  }
  return keys;
}

// Runs the main menu over the backdrop on these keys, recording the operations chosen
// instead of running them (the end of input then closes every menu).
void run(const std::vector<int>& keys) {
  // The order of the steps matters: the test backend has to be in place before anything is drawn
  // or any key is queued. The tests count the waits for a key from 0 within each run, so each run
  // must begin with this call.
  kit::use_test_backend();
  kit::observe_menu_handlers(record_call);
  // The list is global and outlives a run, while the tests compare it as a whole; without this a
  // second run would still hold the operations of the first.
  calls.clear();
  // The corners are inclusive, hence the - 1 on both. The fill must come before the menu, since
  // the golden screens and the check that closed windows leave nothing behind both expect this
  // backdrop around and under the windows.
  wfill(0, 0, kit::kRows - 1, kit::kColumns - 1, ' ', kBackdropAttr);
  for (const int k : keys) {
    // The whole input is queued beforehand because main_menu keeps control until the tree ends,
    // and no test code can supply a key in between.
    kit::push_keys({k});
  }
  main_menu();
}

// The screen once every key has been read: the wait for the key after the last.
const kit::ScreenShot& after_keys(std::size_t keys) {
  // Entry n is the screen shown while waiting with n keys already read, so entry 0 is the menu as
  // it first opens and {F, Down} is judged by entry 2. If the tree ended before that many waits,
  // at() throws and the test fails instead of reading a wrong screen. The result refers to the
  // kit's own record, so finish with it before the next run.
  return kit::key_wait_screens().at(keys);
}

// One expected screen with two ways to reach it. Both key sequences must lead to the same picture,
// the bars of the parent menus included, because they are compared with the same text and
// attributes.
struct GoldenScreen {
  // Used only in failure messages, together with the way the menu was opened.
  const char* name;
  std::string letters;      // hot letters that open the menu
  std::vector<int> by_keys; // the same with the bar and Enter
  const char* text;
  const char* attributes;
};

// Checks the position, colours, shadow and overlap of each of the seven menus, opened once by hot
// letters and once by moving the bar. As both ways share a golden screen, the test also requires a
// hot letter to move the parent's bar to its item, not just to open the sub-menu.
TEST(MainMenu, EveryMenuOpensAsItsGoldenScreen) {
  const int down = kit::kKeyDown;
  const int enter = kit::kKeyEnter;
  // The bar sequences count presses, not rows. For FDL maintenance, Enter opens the FDL menu on
  // row 0, three times Down goes to rows 1, 3 and 5 past the separators at 2 and 4, and Enter
  // opens row 5. Lists needs no second Down, since "Request File List" is the first item of its
  // menu. Reordering items in the menu tables means changing these sequences too.
  const GoldenScreen screens[] = {
      {"top menu", "", {}, kTopMenuText, kTopMenuAttributes},
      {"FDL", "F", {enter}, kFdlMenuText, kFdlMenuAttributes},
      {"FDL maintenance",
       "FM",
       {enter, down, down, down, enter},
       kFdlMaintenanceMenuText,
       kFdlMaintenanceMenuAttributes},
      {"Request", "R", {down, enter}, kRequestMenuText, kRequestMenuAttributes},
      {"Lists", "RL", {down, enter, enter}, kListsMenuText, kListsMenuAttributes},
      {"Send", "S", {down, down, enter}, kSendMenuText, kSendMenuAttributes},
      {"Maintenance",
       "M",
       {down, down, down, enter},
       kMaintenanceMenuText,
       kMaintenanceMenuAttributes},
  };
  for (const GoldenScreen& golden : screens) {
    run(keys_of(golden.letters));
    // The number of letters picks the wait after the last of them: 0 for the top menu, 1 for "F",
    // 2 for "FM". Later screens do not matter, as the end of input then closes the menus.
    expect_screen(after_keys(golden.letters.size()), golden.text, golden.attributes,
                  std::string(golden.name) + " opened by \"" + golden.letters + "\"");
    // Starts again from a closed tree, so nothing from the run by letters can carry over. The
    // count differs between the ways: FDL maintenance takes two letters but five keys with the
    // bar.
    run(golden.by_keys);
    expect_screen(after_keys(golden.by_keys.size()), golden.text, golden.attributes,
                  std::string(golden.name) + " opened with the bar");
  }
}

// One menu item that calls an operation, with what is needed to reach it by the bar and by its
// letter.
struct Leaf {
  // Printed when a check fails, where the function pointer alone would tell the reader nothing.
  const char* operation_name;
  std::string menu_letters; // hot letters that open the leaf's menu
  // Separators take no press, so this can be smaller than the item's row: build_file_list stands
  // on row 12 of its menu but needs only 10 presses, the separators at rows 8 and 11 being
  // skipped.
  int downs;                // Down presses from the menu's first item to the leaf's
  // Written as a capital; the test derives the small letter itself.
  char letter;
  // Compared by address with what the kit handed to record_call.
  KitAction operation;
};

// Written out by hand and not derived from the menu tables, so that a wrong handler or letter
// there shows as a difference. A new operation in a menu needs its own entry here, and an item
// inserted above others raises their number of presses. An operation may stand in two menus under
// different letters: send_to_fdl is S in the FDL maintenance menu and D in the Send menu, view_fdl
// is V in the FDL menu and F in the Maintenance menu.
const Leaf kLeaves[] = {
    {"about", "", 4, 'A', about},
    {"endprogram", "", 5, 'Q', endprogram},
    {"add_fdl", "F", 0, 'A', add_fdl},
    {"drop_fdl", "F", 1, 'D', drop_fdl},
    {"view_fdl", "F", 2, 'V', view_fdl},
    {"update_fdl_date", "FM", 0, 'U', update_fdl_date},
    {"process_fdl", "FM", 1, 'P', process_fdl},
    {"send_to_fdl", "FM", 2, 'S', send_to_fdl},
    {"new_fdl", "FM", 3, 'H', new_fdl},
    {"request_file", "R", 1, 'F', request_file},
    {"request_pgp_key", "R", 2, 'P', request_pgp_key},
    {"view_file_list", "R", 3, 'V', view_file_list},
    {"update_all_lists", "RL", 0, 'U', update_all_lists},
    {"update_one_list", "RL", 1, 'O', update_one_list},
    {"request_all_lists", "RL", 2, 'A', request_all_lists},
    {"request_file_list", "RL", 3, 'F', request_file_list},
    {"request_missing", "RL", 4, 'M', request_missing},
    {"send_file1", "S", 0, 'S', send_file1},
    {"send_to_fdl", "S", 1, 'D', send_to_fdl},
    {"send_file_list", "S", 2, 'L', send_file_list},
    {"view_lst", "M", 0, 'S', view_lst},
    {"view_fdl", "M", 1, 'F', view_fdl},
    {"view_log", "M", 2, 'V', view_log},
    {"view_news", "M", 3, 'N', view_news},
    {"list_nodes", "M", 4, 'L', list_nodes},
    {"view_policy", "M", 5, 'P', view_policy},
    {"view_hall", "M", 6, 'H', view_hall},
    {"view_region", "M", 7, 'R', view_region},
    {"edit_zendar", "M", 8, 'C', edit_zendar},
    {"edit_dirlist2", "M", 9, 'D', edit_dirlist2},
    {"build_file_list", "M", 10, 'B', build_file_list},
};

// Chooses each entry of the table in three separate runs, with Enter, with the capital and with
// the small letter, and requires the same single operation from each. Items that open a menu are
// left to the golden screens.
TEST(MainMenu, EveryLeafCallsItsOperationByEnterAndByItsHotLetterInEitherCase) {
  for (const Leaf& leaf : kLeaves) {
    // The menu is opened by letters in all three ways, so the ways differ only in how the leaf
    // itself is chosen.
    std::vector<int> by_enter = keys_of(leaf.menu_letters);
    // Inserts as many copies of Down as the entry asks for, none for a first item. For
    // build_file_list the full sequence is M, ten times Down and Enter, 12 keys.
    by_enter.insert(by_enter.end(), static_cast<std::size_t>(leaf.downs), kit::kKeyDown);
    by_enter.push_back(kit::kKeyEnter);
    // tolower needs a value that fits an unsigned char; the letters of the table are plain ASCII
    // capitals, so they can be passed as they are.
    const std::string lower(1, static_cast<char>(std::tolower(leaf.letter)));
    // Each way is paired with a label for the failure message. Only the last letter is tried in
    // small, the letters that open the menus stay capitals.
    const std::vector<std::pair<std::string, std::vector<int>>> ways = {
        {"Enter", by_enter},
        {std::string(1, leaf.letter), keys_of(leaf.menu_letters + leaf.letter)},
        {lower, keys_of(leaf.menu_letters + lower)},
    };
    for (const auto& [way, keys] : ways) {
      run(keys);
      // Comparing the whole list with a list of one catches more than a wrong operation: a choice
      // that calls nothing, calls twice or also sets off another item fails as well.
      EXPECT_EQ(calls, std::vector<KitAction>{leaf.operation})
          << leaf.operation_name << " in the menu of \"" << leaf.menu_letters << "\" by " << way;
    }
  }
}

// The top row and left column of the menus whose bar the tests below follow.
struct MenuPlace {
  // The row of the top border; the first item stands one row below it.
  int top;
  // The column of the left border; the bar starts one column to the right.
  int left;
  // Counts the separators too, so that row numbers found on the screen equal the item's position
  // in its menu table.
  int rows;
};
// These places repeat the corners and item counts of the menu tables and must change with them.
// Here six items, on screen rows 11 to 16.
constexpr MenuPlace kTopMenu{10, 29, 6};
// Four items and two separators, at rows 2 and 4.
constexpr MenuPlace kFdlMenu{11, 35, 6};
// Five items and no separator.
constexpr MenuPlace kListsMenu{13, 40, 5};
// Eleven items and two separators, at rows 8 and 11.
constexpr MenuPlace kMaintenanceMenu{9, 35, 13};
// The same value that '#' stands for in the golden screens. None of the other attributes in the
// legend equals it, so a single cell is enough to recognise the bar.
constexpr int kBarAttr = 0x4F;

// The row of the menu whose first cell carries the bar, or -1.
int bar_row(const kit::ScreenShot& screen, const MenuPlace& menu) {
  // Walks down the rows from the top and stops at the first hit; a menu shows one bar, so there is
  // no second one to miss.
  for (int row = 0; row < menu.rows; ++row) {
    // The added ones step over the border: row 3 of the FDL menu is read at screen row 11 + 1 + 3
    // = 15, column 36. That first cell stays visible even while a sub-menu is open, because
    // sub-menus start further right. A bar found this way does not prove that the menu is the
    // topmost one.
    if (screen.attr(menu.top + 1 + row, menu.left + 1) == kBarAttr) {
      return row;
    }
  }
  // No test expects -1, so a menu that is not on the screen, or has lost its bar, fails the
  // comparison with a clear value.
  return -1;
}

// Moves the bar over separators in both directions and to both ends, and checks the row where it
// comes to rest after the last key.
TEST(MainMenu, TheBarSkipsSeparators) {
  struct Case {
    MenuPlace menu;
    std::vector<int> keys;
    // The expected row, counted from 0 with the separators included.
    int bar;
  };
  const int f = key('F');
  const int m = key('M');
  const int down = kit::kKeyDown;
  const int up = kit::kKeyUp;
  // In the FDL menu two Downs go 0, 1, 3 and a third goes to 5; from End at 5, Up goes to 3 and
  // then to 1. In the Maintenance menu seven Downs reach row 7 and the eighth passes the separator
  // at 8 to land on 9, while Up from End goes from 12 past 11 to 10. The first key of each case
  // opens the menu and puts the bar on row 0.
  const Case cases[] = {
      {kFdlMenu, {f, down, down}, 3},
      {kFdlMenu, {f, down, down, down}, 5},
      {kFdlMenu, {f, kit::kKeyEnd, up}, 3},
      {kFdlMenu, {f, kit::kKeyEnd, up, up}, 1},
      {kFdlMenu, {f, kit::kKeyEnd}, 5},
      {kFdlMenu, {f, kit::kKeyEnd, kit::kKeyHome}, 0},
      {kMaintenanceMenu, {m, down, down, down, down, down, down, down, down}, 9},
      {kMaintenanceMenu, {m, kit::kKeyEnd, up}, 10},
      {kMaintenanceMenu, {m, kit::kKeyEnd}, 12},
  };
  for (const Case& c : cases) {
    run(c.keys);
    // The letter that opens the menu counts as a key as well, so the size of the whole list
    // selects the wait after the last move.
    EXPECT_EQ(bar_row(after_keys(c.keys.size()), c.menu), c.bar)
        << "after " << c.keys.size() << " keys in the menu at row " << c.menu.top;
  }
}

// After an operation returns the menu must go on waiting for keys with its bar where it was, so
// that the user can choose the same item again or move on from there.
TEST(MainMenu, AHandlerThatReturnsLeavesTheBarOnItsItem) {
  // Opens the Maintenance menu, moves from row 0 to row 2 and presses Enter on "View Log".
  run({key('M'), kit::kKeyDown, kit::kKeyDown, kit::kKeyEnter});
  // Shows that Enter reached the operation at all; without it the bar could stay on row 2 simply
  // because the key did nothing.
  EXPECT_EQ(calls, std::vector<KitAction>{view_log});
  // Entry 4 exists only if the menu waited for another key after the call, so this line also shows
  // that choosing an operation did not end the tree.
  EXPECT_EQ(bar_row(after_keys(4), kMaintenanceMenu), 2);
}

// Follows Esc from the third level to the first and then out of the top menu, where the remaining
// input must stay unread and the screen must look as it did before the menus.
TEST(MainMenu, EscClosesOneLevelAndTheTopMenuEndsTheTree) {
  const int esc = kit::kKeyEsc;
  run({key('F'), key('M'), esc});
  // The parent keeps its bar on the item that opened the closed menu, "FDL Maintenence" on row 5.
  EXPECT_EQ(bar_row(after_keys(3), kFdlMenu), 5);
  // Needed besides the bar, because the FDL menu's bar can be seen at column 36 while the sub-menu
  // from column 40 is still open. Only the missing text of that sub-menu shows that it has closed.
  EXPECT_FALSE(after_keys(3).contains(" Update  FDL Date "));

  // A second Esc goes one level further, back to the top menu with its bar on "FDL Menu", row 0.
  run({key('F'), key('M'), esc, esc});
  EXPECT_EQ(bar_row(after_keys(4), kTopMenu), 0);
  // For the same reason as above the bar alone does not prove it: the top menu's bar at column 30
  // lies left of the FDL window, so the text of that window has to be gone.
  EXPECT_FALSE(after_keys(4).contains("     Add  FDL     "));

  // The first Esc closes the Request menu, the second one the top menu. The S behind them is a
  // probe: a menu that was still running would read it and open the Send menu.
  run({key('R'), esc, esc, key('S')});
  // The three waits are the opening one, the one after R and the one after the first Esc. Had the
  // tree gone on, there would be a fourth wait after the second Esc and a fifth after S.
  EXPECT_EQ(kit::key_wait_screens().size(), 3U) << "the tree ended at Esc in the top menu";
  // Builds the expected screen by hand. Only the attributes are set, so the comparison relies on a
  // new ScreenShot holding the same blanks that wfill wrote in run.
  kit::ScreenShot backdrop;
  for (auto& row : backdrop.cells) {
    for (kit::Cell& cell : row) {
      cell.attr = kBackdropAttr;
    }
  }
  // Compares characters and attributes of the whole screen, so it also catches a shadow that
  // stayed behind; shadows lie outside their windows and have to be taken away along with them.
  EXPECT_EQ(kit::screen().cells, backdrop.cells) << "every menu window is closed";
  // Opening and closing menus must not hand any operation to the kit.
  EXPECT_TRUE(calls.empty());
}

// A menu must not remember its bar from the last time it was open. Each run moves the bar off row
// 0, closes the menu and opens it again, at a different depth or in a different way.
TEST(MainMenu, EveryMenuReopensOnItsFirstItem) {
  const int esc = kit::kKeyEsc;
  const int down = kit::kKeyDown;
  // Down puts the bar on row 1 before Esc, so a remembered position would show as 1 here instead
  // of 0.
  run({key('F'), down, esc, key('F')});
  EXPECT_EQ(bar_row(after_keys(4), kFdlMenu), 0);

  // The same one level deeper: the Lists menu is left at row 2. Esc returns to the Request menu,
  // whose bar still stands on "Request File List", so Enter alone opens the Lists menu again. The
  // Request menu was never closed and therefore keeps its bar.
  run({key('R'), key('L'), down, down, esc, kit::kKeyEnter});
  EXPECT_EQ(bar_row(after_keys(6), kListsMenu), 0);

  // Here an operation is chosen before the menu closes: End goes to row 12 and Enter hands over
  // build_file_list, which is only recorded. The item chosen last must not be kept as the starting
  // point either.
  run({key('M'), kit::kKeyEnd, kit::kKeyEnter, esc, key('M')});
  EXPECT_EQ(bar_row(after_keys(5), kMaintenanceMenu), 0);
}

} // namespace
