// The directory access list DIRLIST.FTS in the network directory, its editor, and the
// listing of the BBS's directories that input forms bind to F1.
//
// DIRLIST.FTS gives each file directory of the BBS a class for the receive-side handlers
// and the BBS's own file list: a section line "!REGULAR" or "!SYSOP" sets the class of the
// name lines after it; a name line is the base name of a directory's file database (the
// <name> of <name>.DIR). A directory the file does not name has no class. The file keeps
// its previous contents as DIRLIST.BAK.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace handlercfg {

enum class DirClass : std::int16_t {
  none = 0,
  regular = 1,
  sysop = 2,
};

// One entry of the access table: a directory's database base name and its class.
struct DirListEntry {
  std::string name;
  DirClass access = DirClass::none;
};

// The access table, one entry per BBS directory (index = directory number), filled by
// read_dirlist and written out by save_dirlist.
extern std::vector<DirListEntry> dlist;

// The editor shows the table in pages of two columns of 19 entries.
inline constexpr int kDirsPerColumn = 19;
inline constexpr int kDirsPerPage = 2 * kDirsPerColumn;

// Fills dlist from the directory table and DIRLIST.FTS. A missing DIRLIST.FTS is reported
// in the error box and created empty. Lines are read in pieces of at most 80 characters;
// a line starting "!REGULAR" or "!SYSOP" (case ignored, only those characters count)
// starts a section, any other line gives every directory of that name (case ignored) the
// current class; names before the first section get no class. Returns 0; 1 when a
// DIRLIST.FTS that exists cannot be opened or read to its end (no permission, a lock held
// elsewhere, a directory at its name): it is left as it is, reported in ORB.LOG and in the
// error box.
std::int16_t read_dirlist();

// Writes DIRLIST.FTS from dlist: "!REGULAR" and the names of the regular directories,
// then "!SYSOP" and the sysop directories, in directory order, a section only when it has
// a name. The previous file becomes DIRLIST.BAK. The new file is written completely to a
// temporary file before it takes DIRLIST.FTS's place, so a failure leaves the old list in
// place. First removes the temporary files that killed saves left in the network
// directory. 0, or 1 when the new list could not be written, or when a DIRLIST.FTS that
// exists cannot be read (reported as by read_dirlist; nothing is written).
std::int16_t save_dirlist();

// Draws one page of dlist: entries page x 38 onwards, 19 down the left column (from
// column 1) and 19 down the right (from column 41) on rows 2-20, each "[", the class
// letter, "]", a blank and the directory's name in 30 columns.
void show_dirlist(int page);

// The full-screen editor of DIRLIST.FTS: arrows move, PgUp/PgDn/Home/End turn pages,
// R, S and the space bar set the class under the cursor, Q or Esc leave and ask whether
// to save. Does not open when read_dirlist fails.
void edit_dirlist2();

// The paged listing of every BBS directory: number, name, database name and path, 17 a
// screen.
void show_dir_listing();

} // namespace handlercfg

// The program's operations and shared state, at global scope where the layers above call them.
using handlercfg::dlist;
using handlercfg::edit_dirlist2;
using handlercfg::read_dirlist;
using handlercfg::save_dirlist;
using handlercfg::show_dir_listing;
using handlercfg::show_dirlist;
