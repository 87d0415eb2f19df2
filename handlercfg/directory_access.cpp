/*
 * Reads the class of each BBS directory from DIRLIST.FTS, lets the user change the classes in a
 * full-screen editor and writes them back. read_dirlist rebuilds dlist from the BBS's directory
 * table and then lays the file's classes over it, so it has to run before the table is shown,
 * edited or saved. edit_dirlist2 joins the steps: it loads, changes dlist in memory key by key,
 * and calls save_dirlist only after a yes. The paged listing stands apart and uses only the BBS's
 * directory table.
 */
#include "handlercfg/directory_access.h"

#include "bbsdata/bbs_config.h"
#include "kit/window_kit.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/open_failure.h"
#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "platform/text_lines.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

namespace handlercfg {

// Empty until read_dirlist has run. An index here is also an index into bbs_data.directories,
// which is where the names on the screen come from.
std::vector<DirListEntry> dlist;

namespace {

// Rows 0 and 1 hold the header and the rule, so 19 entries fill rows 2 to 20, above the key help
// on rows 22 and 23.
constexpr int kFirstEntryRow = 2;
// The cursor mark stands in this column itself and the entry begins one further right: mark in 40,
// "[R]" in 41 to 43.
constexpr int kRightColumn = 40;
constexpr unsigned char kCursorMark = 0xAF;
constexpr unsigned char kRuleCharacter = 0xC4;
// The heading takes rows 0 to 3, so 17 entries fill rows 4 to 20 and leave room for a blank row
// and the prompt.
constexpr int kListingRowsPerScreen = 17;

// Scan codes of the editor's keys, so that letters work in either case.
constexpr int kScanEsc = 0x01;
constexpr int kScanQ = 0x10;
constexpr int kScanR = 0x13;
constexpr int kScanS = 0x1F;
constexpr int kScanSpace = 0x39;
constexpr int kScanHome = 0x47;
constexpr int kScanUp = 0x48;
constexpr int kScanPgUp = 0x49;
constexpr int kScanLeft = 0x4B;
constexpr int kScanRight = 0x4D;
constexpr int kScanEnd = 0x4F;
constexpr int kScanDown = 0x50;
constexpr int kScanPgDn = 0x51;

// The file name is appended without a separator, so orb.netpath has to end in one.
std::string dirlist_path() {
  return orb.netpath + "DIRLIST.FTS";
}

std::string dirlist_backup_path() {
  return orb.netpath + "DIRLIST.BAK";
}

// The stored count and the loaded records are separate values. Taking the smaller keeps loops
// inside the vector: a count of 10 with 8 records loaded gives 8.
int directory_count() {
  return static_cast<int>(
      std::min<std::size_t>(bbsdata::bbs_data.num_dirs, bbsdata::bbs_data.directories.size()));
}

bool starts_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::equal_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// Removes one occurrence, wherever it stands; text without the character stays as it is.
void erase_first(std::string& text, char c) {
  if (const auto at = text.find(c); at != std::string::npos) {
    text.erase(at, 1);
  }
}

// The last return is outside the switch, so a value that is none of the enumerators also shows as
// '-'.
char class_letter(DirClass access) {
  switch (access) {
  case DirClass::regular:
    return 'R';
  case DirClass::sysop:
    return 'S';
  case DirClass::none:
    break;
  }
  return '-';
}

// What reading a whole file gave: its bytes, or why not (`failure.missing` when there is
// no file of that name).
struct WholeFile {
  // An existing file of no bytes gives an empty string here, not an empty optional; save_dirlist
  // relies on that to tell it from a file that could not be read.
  std::optional<std::string> bytes;
  platform::OpenFailure failure;
};

WholeFile read_whole_file(const std::string& path) {
  WholeFile result;
  // Binary mode keeps the line ends as they are, so the backup made from these bytes equals the
  // old list byte for byte.
  const platform::OpenedStream file = platform::open_stream(path.c_str(), "rb");
  if (!file.ok()) {
    result.failure = platform::open_failure(path.c_str(), file.failure.error);
    return result;
  }
  std::string bytes;
  char block[4096];
  std::size_t got = 0;
  while ((got = fsh_read(block, 1, sizeof block, file.get())) > 0) {
    bytes.append(block, got);
  }
  // The loop ends in the same way at the end of the file and on an error. Without this test a list
  // cut short would pass for a whole one and be stored as the backup.
  if (std::ferror(file.get()) != 0) {
    result.failure.reason = std::strerror(errno);
    return result;
  }
  result.bytes = std::move(bytes);
  return result;
}

// A DIRLIST.FTS that exists but cannot be used is left as it is: logged with the reason and
// shown in the error box.
void report_unusable_dirlist(const std::string& path, const std::string& reason) {
  write_log(("!! " + path + " cannot be read (" + reason + "): it was left as it is\n").c_str());
  wperror(("Error!  Cannot Read DIRLIST.FTS: " + reason + "!").c_str());
}

// Puts the bytes in the place of a file of the network directory: they are written
// completely to a temporary file next to it, which then replaces it in one step.
bool replace_with(const std::string& target, std::string_view bytes) {
  return platform::write_file_replacing(target.c_str(), bytes) == 0;
}

// Goes over dlist once for each section, so names come out in directory order whatever order the
// old file had. Classes sysop, regular, none for A, B, C give "!REGULAR", B, "!SYSOP", A; C is
// left out. Names of the old file that match no directory are not in dlist and so are not carried
// over.
std::string dirlist_text() {
  std::string text;
  for (DirClass section : {DirClass::regular, DirClass::sysop}) {
    const bool any = std::any_of(dlist.begin(), dlist.end(),
                                 [section](const DirListEntry& e) { return e.access == section; });
    if (!any) {
      continue;
    }
    text += section == DirClass::regular ? "!REGULAR\r\n" : "!SYSOP\r\n";
    for (const DirListEntry& entry : dlist) {
      if (entry.access == section) {
        text += entry.name + "\r\n";
      }
    }
  }
  return text;
}

// The editor's cursor: an entry of the current page, counted down the left column and
// then down the right one.
struct EditorCursor {
  int page = 0;
  int position = 0;

  // Position 20 is the second entry of the right column: 20 % 19 = 1, so row 3, column 40. On page
  // 1 it is entry 38 + 20 = 58 of dlist.
  [[nodiscard]] int row() const { return kFirstEntryRow + position % kDirsPerColumn; }
  [[nodiscard]] int column() const { return position < kDirsPerColumn ? 0 : kRightColumn; }
  [[nodiscard]] int entry() const { return page * kDirsPerPage + position; }
};

// Rounds up: 38 entries give 75 / 38 = 1 page, 39 give 76 / 38 = 2. The minimum of 1 lets an empty
// table still show a page and keeps the editor's remainder by the page count from dividing by
// zero.
int page_count() {
  return std::max(1, (static_cast<int>(dlist.size()) + kDirsPerPage - 1) / kDirsPerPage);
}

// With 80 entries, pages 0 and 1 hold 38 each and page 2 holds 80 - 76 = 4. The lower bound turns
// a page past the end into an empty one.
int entries_on_page(int page) {
  return std::clamp(static_cast<int>(dlist.size()) - page * kDirsPerPage, 0, kDirsPerPage);
}

// Clearing the screen also removes the cursor mark, so the caller has to draw it again. Pages
// count from 0 in the code and from 1 in the header.
void draw_editor_frame(int page) {
  clrscrn();
  char header[80];
  std::snprintf(header, sizeof header, "Editing DIRLIST.FTS - Page %d of %d", page + 1,
                page_count());
  wcenters(0, 0x0B, header);
  wprints(1, 0, 0x0C, std::string(79, static_cast<char>(kRuleCharacter)).c_str());
  show_dirlist(page);
  wcenters(22, 0x0B, "Arrow Keys Move.  PgUp/PgDn for Next Screen");
  wcenters(23, 0x0C, "S = Sysop   R = Regular   [SPACE] = Skip   Q = Quit");
}

// The entry the other column offers on the cursor's row: the same row, or that column's
// last entry when the row is empty there; the cursor itself when that column is empty.
int other_column(int position, int count) {
  // An entry in the right column means that the left one is full, so the same row there needs no
  // check.
  if (position >= kDirsPerColumn) {
    return position - kDirsPerColumn;
  }
  if (count <= kDirsPerColumn) {
    return position;
  }
  // With 25 entries, position 10 would lead to 29, which is empty; it becomes 24, on row 7 of the
  // right column.
  return std::min(position + kDirsPerColumn, count - 1);
}

// The page must have an entry under the cursor, since the index is not checked here. Only the
// letter is redrawn: it stands two columns right of the mark, after the bracket.
void set_class(const EditorCursor& cursor, DirClass access) {
  dlist[static_cast<std::size_t>(cursor.entry())].access = access;
  const char letter[2] = {class_letter(access), '\0'};
  // Line mode prints the changed entry with the cursor next.
  const kit::PrintedInstead nothing("");
  wprints(cursor.row(), cursor.column() + 2, 0x0C, letter);
}

// Leaves the output position at the start of row 4, where show_dir_listing goes on printing
// without placing it again.
void draw_listing_heading() {
  char title[120];
  std::snprintf(title, sizeof title, "Directory Listing for %s", orb.bbs_name.c_str());
  wcenters(0, 0x0C, title);
  wgotoxy(2, 0);
  textcolor(10);
  cprintf("%4s  %-30s  %-8s  %-25s\r\n", "Num", "Directory Name", "Filename", "Path");
  textcolor(14);
  cprintf("%s\r\n", std::string(79, static_cast<char>(kRuleCharacter)).c_str());
}

} // namespace

// The table is refilled before the file is opened, so classes from an earlier read are gone even
// when this one fails.
std::int16_t read_dirlist() {
  const int count = directory_count();
  dlist.assign(static_cast<std::size_t>(count), DirListEntry{});
  for (int i = 0; i < count; ++i) {
    dlist[static_cast<std::size_t>(i)].name =
        bbsdata::bbs_data.directories[static_cast<std::size_t>(i)].dir_file;
  }

  const std::string path = dirlist_path();
  SharedStream file(fsh_open(path.c_str(), "r"));
  platform::OpenFailure failure;
  if (!file) {
    // errno is taken at once, before another call can change it.
    failure = platform::open_failure(path.c_str(), errno);
    if (failure.missing) {
      wperror("Error!  DIRLIST.FTS Does Not Exist!  Creating From Scratch!");
      // Created only while the name is free: a file that appeared meanwhile is read instead.
      (void)platform::write_new_file(path.c_str(), "");
      // Opened again whether or not the creation worked, so the contents of a file that appeared
      // meanwhile go through the loop below, and the failure is judged anew.
      file.reset(fsh_open(path.c_str(), "r"));
      failure = file ? platform::OpenFailure{} : platform::open_failure(path.c_str(), errno);
    }
  }
  if (!file) {
    // The file is still missing after the attempt to create it. The user has already been told,
    // and a table without classes is a valid result, so the editor may open.
    if (failure.missing) {
      return 0;
    }
    report_unusable_dirlist(path, failure.reason);
    return 1;
  }
  DirClass current = DirClass::none;
  std::string piece;
  while (platform::read_text_piece(file.get(), piece, 80)) {
    // Going through c_str ends the line at its first zero byte.
    std::string line = piece.c_str();
    erase_first(line, '\r');
    erase_first(line, '\n');
    if (!line.empty() && line[0] == '!') {
      if (starts_ignoring_case(line, "!REGULAR")) {
        current = DirClass::regular;
      } else if (starts_ignoring_case(line, "!SYSOP")) {
        current = DirClass::sysop;
      }
      // Reached by '!' lines of neither kind too: they keep the current class and are not compared
      // with the names.
      continue;
    }
    // Does not stop at the first match, so directories sharing a database name all get the class.
    // A later line for the same name overwrites an earlier one.
    for (DirListEntry& entry : dlist) {
      if (platform::equal_ignoring_case(entry.name, line)) {
        entry.access = current;
      }
    }
  }
  if (std::ferror(file.get()) != 0) {
    report_unusable_dirlist(path, std::strerror(errno));
    return 1;
  }
  return 0;
}

std::int16_t save_dirlist() {
  const std::string path = dirlist_path();
  const std::string backup = dirlist_backup_path();
  const std::string text = dirlist_text();

  // Temporary files of saves that were killed lie beside the file.
  platform::remove_replacing_leftovers(orb.netpath.c_str());
  const WholeFile old = read_whole_file(path);
  bool saved = false;
  if (old.bytes) {
    // The backup comes first, and && stops when it fails, so the list is replaced only once its
    // old contents are kept.
    saved = replace_with(backup, *old.bytes) && replace_with(path, text);
  } else if (old.failure.missing) {
    // With no list to back up, an existing backup would not be the predecessor of the new list, so
    // it is removed.
    if (exist(backup.c_str()) != 0) {
      (void)platform::remove_file(backup.c_str());
    }
    saved = replace_with(path, text);
  } else {
    report_unusable_dirlist(path, old.failure.reason);
    return 1;
  }
  if (!saved) {
    wperror(("\xFE Error Creating " + path).c_str());
    return 1;
  }
  return 0;
}

// An entry as its row of the editor reads: its class letter in brackets and its name.
std::string entry_line(std::size_t index) {
  // Shows the directory's descriptive name, not the database name that dlist holds. The check
  // covers a dlist longer than the directory table.
  const std::string name =
      index < bbsdata::bbs_data.directories.size() ? bbsdata::bbs_data.directories[index].name : "";
  return std::string("[") + class_letter(dlist[index].access) + "] " + name;
}

void show_dirlist(int page) {
  const int first = page * kDirsPerPage;
  const int count = entries_on_page(page);
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(first + i);
    const int row = kFirstEntryRow + i % kDirsPerColumn;
    const int column = (i < kDirsPerColumn ? 0 : kRightColumn) + 1;
    const char letter[2] = {class_letter(dlist[index].access), '\0'};
    std::string name = index < bbsdata::bbs_data.directories.size()
                           ? bbsdata::bbs_data.directories[index].name
                           : "";
    // Padding or cutting to 30 ends the left entry at column 34, clear of the right column's mark
    // in column 40.
    name.resize(30, ' ');
    // Lives through the four prints below, so line mode gets the entry as one line instead of four
    // pieces.
    const kit::PrintedInstead line(entry_line(index));
    wprints(row, column, 0x01, "[");
    wprints(row, column + 1, 0x0C, letter);
    wprints(row, column + 2, 0x01, "]");
    wprints(row, column + 3, 0x0A, (" " + name).c_str());
  }
}

void edit_dirlist2() {
  // Loading comes before the window opens, so a failure leaves only the error box and no window to
  // close.
  if (read_dirlist() != 0) {
    return;
  }
  // The whole screen always fits.
  static_cast<void>(services::open_whole_screen());
  EditorCursor cursor;
  draw_editor_frame(cursor.page);
  EditorCursor shown = cursor;
  for (;;) {
    const char mark[2] = {static_cast<char>(kCursorMark), '\0'};
    {
      // Line mode shows no cursor: it prints the entry the cursor is on, after every key.
      std::string printed;
      if (entries_on_page(cursor.page) > 0) {
        printed.assign(mark);
        printed += entry_line(static_cast<std::size_t>(cursor.entry()));
      }
      const kit::PrintedInstead line(std::move(printed));
      // The old place is blanked before the mark is drawn: when the cursor has not moved both are
      // the same cell, and the mark must be the last thing written there.
      wprints(shown.row(), shown.column(), 0x0C, " ");
      wprints(cursor.row(), cursor.column(), 0x0C, mark);
    }
    wgotoxy(cursor.row(), cursor.column());
    shown = cursor;
    const int scan = (getxch() >> 8) & 0xFF;
    const int count = entries_on_page(cursor.page);
    const int pages = page_count();
    if (scan == kScanQ || scan == kScanEsc) {
      break;
    }
    // The redraw has already removed the old mark, so shown moves along with the cursor. With a
    // single page, a turn just goes back to the first entry.
    auto turn_to = [&](int page) {
      cursor.page = page;
      cursor.position = 0;
      shown = cursor;
      draw_editor_frame(page);
    };
    switch (scan) {
    case kScanR:
    case kScanS:
    case kScanSpace:
      if (count > 0) {
        set_class(cursor, scan == kScanR   ? DirClass::regular
                          : scan == kScanS ? DirClass::sysop
                                           : DirClass::none);
      }
      break;
    case kScanDown:
      if (count > 0) {
        cursor.position = (cursor.position + 1) % count;
      }
      break;
    case kScanUp:
      if (count > 0) {
        // Adding count before subtracting keeps the value from going negative: position 0 of 25
        // gives 49 - 25 = 24, the last entry. PgUp does the same with pages.
        cursor.position = (cursor.position + count - 1) % count;
      }
      break;
    case kScanLeft:
    case kScanRight:
      if (count > 0) {
        cursor.position = other_column(cursor.position, count);
      }
      break;
    case kScanPgDn:
      turn_to((cursor.page + 1) % pages);
      break;
    case kScanPgUp:
      turn_to((cursor.page + pages - 1) % pages);
      break;
    case kScanHome:
      turn_to(0);
      break;
    case kScanEnd:
      turn_to(pages - 1);
      break;
    default:
      break;
    }
  }

  showcur();
  // The frame is fixed and fits the screen: the box always opens.
  static_cast<void>(services::open_box({16, 25, 18, 55}, services::kMessageColours));
  wshadow(7);
  // Row 0 now counts inside the box, which is screen row 17.
  wcenters(0, 0x1C, "Save Changes?");
  wgotoxy(0, 22);
  const int answer = wgetchf("YyNn", 'N');
  hidecur();
  if (answer == 'Y' || answer == 'y') {
    // The result is not needed here, since save_dirlist shows its own failures in the error box.
    save_dirlist();
  } else {
    wcclear(0x1E);
    wcenters(0, 0x9C, "Changes NOT Saved!");
    if (orb.quiet == 0) {
      ring_bell();
    }
    waitkeyt(40);
  }
  // Closes the question box first, then the whole-screen window under it.
  wclose();
  wclose();
}

void show_dir_listing() {
  // The whole screen always fits.
  static_cast<void>(services::open_whole_screen());
  clrscrn();
  draw_listing_heading();
  const int count = directory_count();
  for (int i = 0; i < count; ++i) {
    const bbsdata::DirsRecord& dir = bbsdata::bbs_data.directories[static_cast<std::size_t>(i)];
    // Set for each entry, because the heading and the prompt leave other colours behind.
    textcolor(11);
    // Name and path are cut to 30 characters. With a database name of at most 8 the line takes 78
    // columns and does not wrap.
    cprintf("%4d  %-30.30s  %-8s  %-25.30s\r\n", i, dir.name.c_str(), dir.dir_file.c_str(),
            dir.path.c_str());
    const bool screen_full = (i + 1) % kListingRowsPerScreen == 0;
    // No pause after the last entry: 17 directories go straight to the closing prompt, 18 stop
    // once after number 16.
    if (screen_full && i + 1 < count) {
      textcolor(12);
      cprintf("\r\nPress a key to continue! [ESC] Aborts!");
      if (getxch() == kit::kKeyEsc) {
        wclose();
        return;
      }
      clrscrn();
      draw_listing_heading();
    }
  }
  textcolor(10);
  cprintf("\r\nPress a key to return to main menu! ");
  getxch();
  wclose();
}

} // namespace handlercfg
