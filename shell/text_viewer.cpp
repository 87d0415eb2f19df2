#include "shell/text_viewer.h"

#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "shell/text_pages.h"

#include <string>
#include <vector>

namespace shell {

namespace {

constexpr int kHeaderAttr = 0x0B; // light cyan
constexpr int kRuleAttr = 0x0C;   // light red
constexpr int kTextAttr = 0x07;   // plain text
constexpr int kMessageAttr = 0x8C;
constexpr int kPromptAttr = 0x0A;
constexpr int kFirstTextRow = 2;
constexpr int kMessageRow = 22;
constexpr int kPromptRow = 23;

constexpr const char* kPrompt =
    "[ENTER] To Continue, [PgUp, PgDn, HOME, END] To Scroll, [ESC] To Abort!";

// Draws bytes as glyphs from a column of a row. A NUL cannot travel in a text, so it is
// placed as a cell of its own.
void draw_glyphs(int row, int column, const std::string& bytes) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t nul = bytes.find('\0', start);
    const std::size_t end = nul == std::string::npos ? bytes.size() : nul;
    if (end > start) {
      wprints(row, column + static_cast<int>(start), kTextAttr,
              bytes.substr(start, end - start).c_str());
    }
    if (end < bytes.size()) {
      const int nul_column = column + static_cast<int>(end);
      wfill(row, nul_column, row, nul_column, 0, kTextAttr);
    }
    start = end + 1;
  }
}

// Draws the reads of a page from the first text row on as console output would flow them:
// a line end starts the next row and a row that reaches the right edge goes on in the next.
// A page of 20 reads never needs more than 20 rows, since no read holds more than 78
// characters.
void draw_reads(const std::vector<std::string>& reads) {
  int row = kFirstTextRow;
  std::string cells;
  for (const std::string& read : reads) {
    for (const char ch : read) {
      if (ch == '\n') {
        draw_glyphs(row, 0, cells);
        cells.clear();
        ++row;
        continue;
      }
      if (cells.size() == static_cast<std::size_t>(kit::kColumns)) {
        draw_glyphs(row, 0, cells);
        cells.clear();
        ++row;
      }
      cells += ch;
    }
  }
  draw_glyphs(row, 0, cells);
}

void draw_page(int handle, const std::string& heading, std::int64_t page_start, std::int64_t page,
               std::int64_t last_page) {
  wcclear(kTextAttr);
  const std::string header = " " + heading + "             Page " + std::to_string(page + 1) +
                             " of " + std::to_string(last_page + 1);
  wprints(0, 0, kHeaderAttr, header.c_str());
  wprints(1, 0, kRuleAttr, std::string(79, '\xC4').c_str());
  draw_reads(read_text_page(handle, page_start));
}

// Shows the pages until the user leaves. Moving to another page redraws it; staying on the
// first or last page shows its message, which stays until a move redraws the page; any
// other key changes nothing.
void page_through(int handle, const std::string& heading, const PageTable& page_starts) {
  const auto last_page = static_cast<std::int64_t>(page_starts.size()) - 1;
  std::int64_t page = 0;
  std::int64_t last_drawn = -1;
  bool redraw = true;
  bool quit = false;
  const auto move_to = [&](std::int64_t target) {
    last_drawn = page;
    page = target;
  };
  const auto stay_with = [&](const char* message) {
    wcenters(kMessageRow, kMessageAttr, message);
    last_drawn = page;
  };
  while (!quit) {
    if (page != last_drawn && redraw) {
      draw_page(handle, heading, page_starts.start(static_cast<std::size_t>(page)), page,
                last_page);
    }
    wcenters(kPromptRow, kPromptAttr, kPrompt);
    const int scan = getxch() >> 8;
    redraw = true;
    if (scan == kit::kKeyEsc >> 8) {
      quit = true;
    } else if (scan == kit::kKeyEnter >> 8) {
      if (page == last_page) {
        quit = true;
      } else {
        move_to(page + 1);
      }
    } else if (scan == kit::kKeyPgDn >> 8) {
      if (page == last_page) {
        stay_with("End of File!");
      } else {
        move_to(page + 1);
      }
    } else if (scan == kit::kKeyPgUp >> 8) {
      if (page == 0) {
        stay_with("Top Of File!");
      } else {
        move_to(page - 1);
      }
    } else if (scan == kit::kKeyEnd >> 8) {
      if (page == last_page) {
        stay_with("End of File!");
      } else {
        move_to(last_page);
      }
    } else if (scan == kit::kKeyHome >> 8) {
      if (page == 0) {
        stay_with("Top Of File!");
      } else {
        move_to(0);
      }
    } else {
      redraw = false;
    }
  }
}

PageTable index_with_loading_box(int handle) {
  const bool box = services::open_box(services::kNoticeFrame, services::kNoticeColours);
  if (box) {
    wshadow(7);
    wcenters(0, 0xCE, "Loading File...");
  }
  PageTable page_starts = index_text_pages(handle);
  if (box) {
    wclose();
  }
  return page_starts;
}

void view_network_text(const char* name) {
  const std::string path = orb.netpath + name;
  view_file(path.c_str());
}

} // namespace

} // namespace shell

void view_file(const char* path) {
  view_titled_file(path, nullptr);
}

void view_titled_file(const char* path, const char* title) {
  const platform::OpenedFile file = platform::open_file(path, kOpenReadOnly | kOpenBinary);
  if (!file.ok()) {
    const std::string text = "Error!  Couldn't Open " + std::string(path) + "!";
    wperror(text.c_str());
    return;
  }
  const shell::PageTable page_starts = shell::index_with_loading_box(file.get());
  if (services::open_whole_screen()) {
    shell::page_through(file.get(),
                        title != nullptr ? std::string(title) : "File: " + std::string(path),
                        page_starts);
    wclose();
  }
}

void view_lst() {
  shell::view_network_text("SUBS.LST");
}
void view_news() {
  shell::view_network_text("KESTREL.NWS");
}
void view_policy() {
  shell::view_network_text("POLICY.NWS");
}
void view_hall() {
  shell::view_network_text("FAME.NWS");
}
void view_region() {
  shell::view_network_text("REGION.NWS");
}
void view_log() {
  shell::view_network_text("KESTREL.LOG");
}
