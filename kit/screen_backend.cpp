// Screen mode: the virtual screen on the whole terminal through ncursesw.
//
// Every cell is drawn as the Unicode glyph of its code-page-437 byte, control bytes
// included, so the texts never send a byte of their own to the terminal. Keys are read
// from the terminal's bytes by the kit's own decoder (ncurses is used for output only).
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "cp437_glyphs.h"
#include "fd_byte_source.h"
#include "flush_pacer.h"
#include "key_decoder.h"
#include "kit_core.h"
#include "terminal_restore.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>

#if defined(__SANITIZE_ADDRESS__)
// When newterm cannot set up the terminal (an unknown TERM), ncurses keeps the screen it had
// prepared for it until the process ends and offers no call to free it. Leak checking in the
// sanitizer builds is told so; the program then goes on in line mode.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:new_prescr\n";
}
#endif

namespace kit {
namespace {

using Clock = std::chrono::steady_clock;

// The resize signal wakes the key wait through this pipe.
int g_resize_pipe[2] = {-1, -1};

void on_resize(int) {
  const char byte = 1;
  ssize_t ignored = write(g_resize_pipe[1], &byte, 1);
  (void)ignored;
}

// PC colours count blue, green, red in bits 0-2; curses counts red, green, blue.
short curses_colour(int pc) {
  return static_cast<short>((pc & 2) | ((pc & 1) << 2) | ((pc & 4) >> 2));
}

std::string capability(const char* name) {
  const char* value = tigetstr(const_cast<char*>(name));
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
    return "";
  }
  return value;
}

class ScreenBackend : public Backend {
public:
  ScreenBackend() : source_(0) {}
  ScreenBackend(const ScreenBackend&) = delete;
  ScreenBackend& operator=(const ScreenBackend&) = delete;
  ~ScreenBackend() override { restore(); }

  bool start() {
    if (isatty(0) == 0 || isatty(1) == 0 || tcgetattr(0, &saved_) != 0) {
      return false;
    }
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
      std::setlocale(LC_CTYPE, "C.UTF-8");
    }
    if (g_resize_pipe[0] < 0 && pipe2(g_resize_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      return false;
    }
    // Ours are in place before ncurses starts, so ncurses installs no handlers of its own.
    install_signal_restore();
    struct sigaction on_winch {};
    on_winch.sa_handler = on_resize;
    sigemptyset(&on_winch.sa_mask);
    on_winch.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &on_winch, &previous_resize_);

    std::fflush(stdout);
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) {
      sigaction(SIGWINCH, &previous_resize_, nullptr);
      return false;
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    // Keys are read by the kit's own decoder; curses must not put off drawing because input
    // is waiting, or a screen that changes during long work would stay as it was for as long
    // as a key typed ahead waits.
    typeahead(-1);
    keypad(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    if (has_colors() == TRUE) {
      start_color();
      setup_colours();
    }
    for (const auto& [name, key] : kTerminfoKeys) {
      decoder_.add_sequence(capability(name), key);
    }
    remember_terminal(0, saved_);
    remember_leave_bytes(1, capability("sgr0") + capability("cnorm") + capability("rmcup"));
    source_.set_wake(g_resize_pipe[0], [this] { resize(); });
    active_ = true;
    full_redraw_ = true;
    flush();
    return true;
  }

  bool is_screen() const override { return true; }

  // Changes not shown at once wait for the next key read, or for the first drawing after
  // the pacer's period (see flush_pacer.h).
  void screen_changed(Change change) override {
    if (pacer_.changed(Clock::now(), change == Change::cleared)) {
      flush();
    }
  }

  void flush() override {
    if (!active_) {
      return;
    }
    if (LINES < kRows || COLS < kColumns) {
      show_too_small();
      return;
    }
    if (too_small_shown_) {
      too_small_shown_ = false;
      full_redraw_ = true;
      erase();
    }
    const ScreenShot& screen = kit_state().screen;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const Cell cell = screen.cells[r][c];
        if (full_redraw_ || !(cell == shown_[r][c])) {
          draw_cell(r, c, cell);
          shown_[r][c] = cell;
        }
      }
    }
    full_redraw_ = false;
    curs_set(screen.cursor_shown ? 1 : 0);
    move(screen.cursor_row, screen.cursor_column);
    refresh();
    pacer_.flushed(Clock::now());
  }

  int read_key(int timeout_ms) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
      int remaining = -1;
      if (timeout_ms >= 0) {
        remaining = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                   .count()));
      }
      const int key = decoder_.next_key(source_, remaining);
      // Keys typed while the screen cannot be seen are dropped.
      if (key == kEndOfInput || key == kNoKey || !too_small_shown_) {
        return key;
      }
    }
  }

  void discard_typeahead() override {
    tcflush(0, TCIFLUSH);
    source_.discard();
    decoder_.clear();
  }

  void bell() override {
    if (active_) {
      beep();
    }
  }

  void print_line(std::string_view) override {}

  void delay(int milliseconds) override {
    flush();
    napms(milliseconds);
  }

  void restore() override {
    if (!active_) {
      return;
    }
    active_ = false;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    tcsetattr(0, TCSANOW, &saved_);
    forget_terminal();
    sigaction(SIGWINCH, &previous_resize_, nullptr);
  }

private:
  static constexpr std::pair<const char*, int> kTerminfoKeys[] = {
      {"kf1", kKeyF1},     {"kcuu1", kKeyUp},    {"kcud1", kKeyDown},
      {"kcub1", kKeyLeft}, {"kcuf1", kKeyRight}, {"kpp", kKeyPgUp},
      {"knp", kKeyPgDn},   {"khome", kKeyHome},  {"kend", kKeyEnd},
  };

  // Pairs for every background (0-7) and foreground: 16 foregrounds when the terminal has
  // 16 colours, else 8 with bright shown as bold. Blink (0x80) is shown as blink; there are
  // no bright backgrounds.
  void setup_colours() {
    sixteen_ = COLORS >= 16 && COLOR_PAIRS > 128;
    const int foregrounds = sixteen_ ? 16 : 8;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < foregrounds; ++fg) {
        const short colour = static_cast<short>(curses_colour(fg & 7) + ((fg & 8) != 0 ? 8 : 0));
        init_pair(static_cast<short>(1 + bg * foregrounds + fg), colour, curses_colour(bg));
      }
    }
  }

  void draw_cell(int row, int column, Cell cell) {
    const int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = A_NORMAL;
    short pair = 0;
    if (has_colors() == TRUE) {
      if (sixteen_) {
        pair = static_cast<short>(1 + bg * 16 + fg);
      } else {
        pair = static_cast<short>(1 + bg * 8 + (fg & 7));
        if ((fg & 8) != 0) {
          attrs |= A_BOLD;
        }
      }
    } else {
      if (bg != 0) {
        attrs |= A_REVERSE;
      }
      if ((fg & 8) != 0) {
        attrs |= A_BOLD;
      }
    }
    if ((cell.attr & 0x80) != 0) {
      attrs |= A_BLINK;
    }
    const wchar_t glyph[2] = {static_cast<wchar_t>(kCp437Glyphs[cell.ch]), L'\0'};
    cchar_t out;
    setcchar(&out, glyph, attrs, pair, nullptr);
    if (row == LINES - 1 && column == COLS - 1) {
      mvins_wch(row, column, &out); // the bottom-right cell without scrolling
    } else {
      mvadd_wch(row, column, &out);
    }
  }

  void show_too_small() {
    if (!too_small_shown_) {
      too_small_shown_ = true;
      erase();
      curs_set(0);
      char text[96];
      std::snprintf(text, sizeof text, "Please make the terminal at least 80 x 25 (it is %d x %d).",
                    COLS, LINES);
      attrset(A_NORMAL);
      mvaddnstr(0, 0, text, COLS);
      refresh();
    }
  }

  void resize() {
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    too_small_shown_ = false;
    full_redraw_ = true;
    erase();
    flush();
  }

  SCREEN* screen_ = nullptr;
  termios saved_{};
  struct sigaction previous_resize_ {};
  FdByteSource source_;
  KeyDecoder decoder_;
  std::array<std::array<Cell, kColumns>, kRows> shown_{};
  bool active_ = false;
  bool full_redraw_ = true;
  bool too_small_shown_ = false;
  bool sixteen_ = false;
  FlushPacer pacer_;
};

} // namespace

bool enter_screen_mode() {
  KitState& s = kit_state();
  if (s.backend->is_screen()) {
    return true;
  }
  // The line backend may have made the terminal raw for a key read; screen mode must take
  // the terminal's own settings as those to restore at the end, so put them back first.
  s.backend->restore();
  auto backend = std::make_unique<ScreenBackend>();
  if (!backend->start()) {
    return false;
  }
  end_console_line();
  s.backend = std::move(backend);
  return true;
}

} // namespace kit
