// The file picker: the names of a directory in columns, a bar to choose one.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "kit/key_decoder.h"
#include "kit/kit_core.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"

namespace {

// read_names stops at this many; entries after the 500th, in the order list_directory gives them,
// are dropped without an error.
constexpr std::size_t kMaxNames = 500;

// shown is what is drawn, printed and measured; name is what goes into paths and letter jumps. For
// a directory they differ by the backslash: "Sub\" and "Sub".
struct PickName {
  std::string shown; // a directory with its trailing backslash
  std::string name;
  bool directory = false;
};

// The pattern's directory (up to its last backslash, slash or drive colon) and name part.
void split_pattern(const std::string& pattern, std::string& directory, std::string& name_pattern) {
  // The separator stays with the directory, so the two parts can simply be joined again:
  // "C:\A\*.TXT" gives "C:\A\" and "*.TXT", and "C:*.TXT" gives "C:" and "*.TXT".
  const auto cut = pattern.find_last_of("\\/:");
  directory = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  name_pattern = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  // An empty pattern, or one that ends in a separator, lists every name.
  if (name_pattern.empty()) {
    name_pattern = "*.*";
  }
}

// A directory given relative to the current one, in its full DOS form with a trailing
// backslash, so that the chosen path is a full path.
std::string full_directory(const std::string& directory) {
  // A drive, a colon and a backslash count as a full path already. "C:" and "\A\" do not, and are
  // resolved below.
  if (directory.size() >= 3 && directory[1] == ':' && directory[2] == '\\') {
    return directory;
  }
  // When the path cannot be resolved or mapped back to DOS, the text is returned as given, and
  // read_names then decides whether it can be listed.
  const auto host = platform::resolve_dos_path(directory.empty() ? "." : directory);
  if (!host) {
    return directory;
  }
  auto dos = platform::host_to_dos_path(*host);
  if (!dos) {
    return directory;
  }
  // Names and patterns are appended to the directory with no separator of their own, so it has to
  // end in one.
  if (dos->empty() || dos->back() != '\\') {
    *dos += '\\';
  }
  return *dos;
}

// The directory above one ("C:\A\B\" gives "C:\A\"); the root stays.
std::string parent_of(const std::string& directory) {
  // size() is unsigned, so with fewer than two characters size() - 2 would wrap round.
  if (directory.size() < 2) {
    return directory;
  }
  // The search starts before the trailing backslash. "C:\A\B\" has 7 characters, so it starts at
  // index 5, finds the backslash at 4 and keeps 5 characters. "C:\" starts at index 1, finds none
  // and comes back unchanged.
  const auto cut = directory.find_last_of('\\', directory.size() - 2);
  return cut == std::string::npos ? directory : directory.substr(0, cut + 1);
}

// Replaces names only when the listing succeeds. After a failure the old list is intact, which
// lets wpickfile stay in the directory it shows. Success with an empty list is possible.
bool read_names(const std::string& directory, const std::string& name_pattern, bool directories,
                std::vector<PickName>& names) {
  std::vector<platform::DirectoryEntry> entries;
  if (platform::list_directory(directory + name_pattern, entries) != 0) {
    return false;
  }
  names.clear();
  for (const platform::DirectoryEntry& entry : entries) {
    // Directories are skipped before the count is checked, so they take no place among the 500.
    if (entry.is_directory && !directories) {
      continue;
    }
    if (names.size() == kMaxNames) {
      break;
    }
    names.push_back(
        {entry.is_directory ? entry.name + "\\" : entry.name, entry.name, entry.is_directory});
  }
  return true;
}

// Upper-cases ASCII and leaves bytes from 0x80 up as they are. The argument must not be negative,
// so callers pass an unsigned char or a masked key.
int fold(int ch) {
  return ch < 0x80 ? std::toupper(ch) : ch;
}

// Names the keys handled by the switch in wpickfile; a change there needs one here and in the test
// that spells this text out.
constexpr const char* kKeysLegend =
    "Move: arrows, PgUp, PgDn, Home, End, first letter.  Enter chooses, Esc quits.";
constexpr const char* kNothingLegend = "Nothing to choose.  Esc quits.";
constexpr const char* kBarPrefix = "Bar on: ";

// Keeps the grid's measurements, while the list, the bar's index and the top row belong to
// wpickfile. lay_out has to run for a list before that list is drawn, printed or paged through.
class Picker {
public:
  Picker(int bar_attr, int text_attr) : bar_attr_(bar_attr), text_attr_(text_attr) {}

  // Needs an open window, whose inside it measures. With 54 inner columns and no name over 12
  // characters, a cell is 14 wide and 54 / 14 gives 3 columns.
  void lay_out(const std::vector<PickName>& names) {
    const kit::Window* w = kit::active_window();
    rows_ = std::max(w->inner_rows(), 1);
    std::size_t longest = 12;
    for (const PickName& name : names) {
      longest = std::max(longest, name.shown.size());
    }
    // The cell is capped at the window's width, so a very long name is cut instead of running past
    // the edge.
    width_ = std::min(static_cast<int>(longest) + 2, w->inner_columns());
    columns_ = std::max(w->inner_columns() / std::max(width_, 1), 1);
  }

  // top_row is kept by the caller between draws, so the list scrolls just far enough to show the
  // bar. With 9 rows and the bar in row 12, it becomes 12 - 9 + 1 = 4, and rows 4 to 12 are
  // visible.
  void draw(const std::vector<PickName>& names, std::size_t current, std::size_t& top_row) {
    const std::size_t row = current / static_cast<std::size_t>(columns_);
    if (row < top_row) {
      top_row = row;
    } else if (row >= top_row + static_cast<std::size_t>(rows_)) {
      top_row = row - static_cast<std::size_t>(rows_) + 1;
    }
    wcclear(text_attr_);
    for (int r = 0; r < rows_; ++r) {
      for (int c = 0; c < columns_; ++c) {
        // Names run across, then down: with 3 columns and top_row 4, the second cell of the first
        // line shows name 4 * 3 + 1 = 13.
        const std::size_t i = (top_row + static_cast<std::size_t>(r)) * columns_ + c;
        if (i >= names.size()) {
          continue;
        }
        // The cell's last column stays blank to separate neighbours, and the padding gives the bar
        // the same length on short names.
        std::string shown = names[i].shown.substr(0, static_cast<std::size_t>(width_ - 1));
        shown.resize(static_cast<std::size_t>(width_ - 1), ' ');
        kit::draw_in_window(r, c * width_, i == current ? bar_attr_ : text_attr_, shown);
        if (i == current) {
          kit::place_cursor(r, c * width_);
        }
      }
    }
    kit::screen_changed();
  }

  // Line mode shows no bar: the names are printed in the rows the window lays them out in,
  // whole, with the keys that work, and then the name the bar is on after every key.
  void print(const std::vector<PickName>& names) const {
    const auto columns = static_cast<std::size_t>(columns_);
    for (std::size_t first = 0; first < names.size(); first += columns) {
      std::string row;
      for (std::size_t i = first; i < std::min(first + columns, names.size()); ++i) {
        std::string shown = names[i].shown.substr(0, static_cast<std::size_t>(width_ - 1));
        shown.resize(static_cast<std::size_t>(width_), ' ');
        row += shown;
      }
      kit::print_window_text(row);
    }
    kit::print_window_text(names.empty() ? kNothingLegend : kKeysLegend);
  }

  static void print_bar(const PickName& name) {
    kit::print_window_text(std::string(kBarPrefix) + name.shown);
  }

  int columns() const { return columns_; }
  int page() const { return rows_ * columns_; }

private:
  int bar_attr_;
  int text_attr_;
  int rows_ = 1;
  int width_ = 14;
  int columns_ = 1;
};

} // namespace

// Returns the chosen full path, or null after Esc, at the end of input, or when the directory
// cannot be listed or the window cannot be opened. The text belongs to the kit state and is
// overwritten by a later choice, so a caller that needs it longer must copy it.
const char* wpickfile(int top_row, int left_column, int bottom_row, int right_column, int box,
                      int border_attr, int text_attr, int bar_attr, int directories,
                      const char* pattern, KitAction on_open) {
  std::string directory;
  std::string name_pattern;
  split_pattern(pattern != nullptr ? pattern : "", directory, name_pattern);
  directory = full_directory(directory);
  std::vector<PickName> names;
  // Read before the window opens, so a failure here leaves nothing to close.
  if (!read_names(directory, name_pattern, directories != 0, names)) {
    return nullptr;
  }
  if (wopen(top_row, left_column, bottom_row, right_column, box, border_attr, text_attr) == 0) {
    return nullptr;
  }
  if (on_open != nullptr) {
    on_open();
  }
  Picker picker(bar_attr, text_attr);
  std::size_t current = 0;
  std::size_t top = 0;
  // Run at the start and after each directory change, once directory and names both hold the new
  // values. The bar goes back to the first name because the old index may lie beyond the new list.
  auto show_directory = [&] {
    if (box != kit::kBoxNone) {
      // The border line again under the title, so a shorter title leaves nothing behind.
      const unsigned char line = box == kit::kBoxSingle ? 0xC4 : 0xCD;
      for (int c = left_column + 1; c < right_column; ++c) {
        kit::put_cell(top_row, c, line, border_attr);
      }
    }
    const std::string title = " " + directory + name_pattern + " ";
    wtitle(title.c_str(), kit::kTitleCentre, border_attr);
    picker.lay_out(names);
    picker.print(names);
    current = 0;
    top = 0;
  };
  show_directory();
  for (;;) {
    picker.draw(names, current, top);
    if (!names.empty()) {
      Picker::print_bar(names[current]);
    }
    const int key = kit::read_key(-1);
    // A negative key is the end of input and ends the picker as Esc does.
    if (key < 0 || key == kit::kKeyEsc) {
      wclose();
      return nullptr;
    }
    // With no names there is nothing to move to or choose, and size() - 1 below would wrap round.
    if (names.empty()) {
      continue;
    }
    const std::size_t last = names.size() - 1;
    const auto columns = static_cast<std::size_t>(picker.columns());
    const auto page = static_cast<std::size_t>(picker.page());
    switch (key) {
    case kit::kKeyLeft:
      current = current > 0 ? current - 1 : 0;
      break;
    case kit::kKeyRight:
      current = std::min(current + 1, last);
      break;
    case kit::kKeyUp:
      current = current >= columns ? current - columns : current;
      break;
    // Up and Down stay put when no name lies in that direction, while the page keys stop at the
    // first or last name. With 10 names in 3 columns, Down from 7 would be 10, past the last index
    // 9, so the bar stays; PgDn goes to 9.
    case kit::kKeyDown:
      current = current + columns <= last ? current + columns : current;
      break;
    case kit::kKeyPgUp:
      current = current >= page ? current - page : 0;
      break;
    case kit::kKeyPgDn:
      current = std::min(current + page, last);
      break;
    case kit::kKeyHome:
      current = 0;
      break;
    case kit::kKeyEnd:
      current = last;
      break;
    case kit::kKeyEnter: {
      const PickName& chosen = names[current];
      if (chosen.directory) {
        // ".." shortens the path instead of being appended to it. next must be complete before
        // read_names runs, because chosen refers into the list that call replaces.
        const std::string next =
            chosen.name == ".." ? parent_of(directory) : directory + chosen.name + "\\";
        // A directory that cannot be read (or whose path is too long for DOS) is not
        // entered; the listing stays.
        if (next.size() + name_pattern.size() <= platform::kMaxDosPath &&
            read_names(next, name_pattern, directories != 0, names)) {
          directory = next;
          show_directory();
        } else {
          ring_bell();
        }
        break;
      }
      const std::string path = directory + chosen.name;
      if (path.size() > platform::kMaxDosPath) {
        ring_bell(); // no DOS path buffer holds it
        break;
      }
      // The local path ends with this call, so the returned pointer has to come from the copy in
      // the kit state.
      kit::kit_state().picked_path = path;
      wclose();
      return kit::kit_state().picked_path.c_str();
    }
    default: {
      // A character jumps to the next name that begins with it.
      const int ch = key & 0xFF;
      // A key with a zero low byte carries no character and leaves the bar where it is.
      if (ch == 0) {
        break;
      }
      // Starts after the bar and wraps round to the bar itself, so repeating a letter cycles
      // through its names. From ALPHA in ALPHA, beta, BRAVO, the letter b gives beta, then BRAVO,
      // then beta again.
      for (std::size_t step = 1; step <= names.size(); ++step) {
        const std::size_t i = (current + step) % names.size();
        if (fold(static_cast<unsigned char>(names[i].name[0])) == fold(ch)) {
          current = i;
          break;
        }
      }
      break;
    }
    }
  }
}
