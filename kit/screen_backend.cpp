// Screen mode: the virtual screen on the whole terminal through ncursesw.
//
// Every cell is drawn in the terminal's charset (charset.h): as the Unicode glyph of its
// code-page-437 byte, as the byte itself, or in ASCII with the line-drawing set; no byte of
// a text ever reaches the terminal as a control. Keys are read from the terminal's bytes by
// the kit's own decoder (ncurses is used for output only).
//
// Drawing is shown at once, or within the flush pacer's period: changes the pacer holds
// back are kept as a copy of the screen, which a thread of the backend shows when the
// period is over, so that a box drawn before long work shows while the work runs.
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <langinfo.h>
#include <mutex>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "kit/charset.h"
#include "kit/cp437_glyphs.h"
#include "kit/fd_byte_source.h"
#include "kit/flush_pacer.h"
#include "kit/key_decoder.h"
#include "kit/kit_core.h"
#include "kit/terminal_restore.h"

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

// Terminals that take xterm's modifyOtherKeys request (tmux and screen pass it on or leave
// it); asked, they report Ctrl-Enter apart from Enter. Others are never sent it.
bool takes_modified_keys() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) {
    return false;
  }
  const std::string_view name = term;
  return name.starts_with("xterm") || name.starts_with("tmux") || name.starts_with("screen");
}

constexpr const char* kModifiedKeysOn = "\x1B[>4;1m";
constexpr const char* kModifiedKeysOff = "\x1B[>4m";

// The line-drawing characters of the terminal (ascii form), by piece.
chtype line_drawing(LinePiece piece) {
  switch (piece) {
  case LinePiece::horizontal:
    return ACS_HLINE;
  case LinePiece::vertical:
    return ACS_VLINE;
  case LinePiece::upper_left:
    return ACS_ULCORNER;
  case LinePiece::upper_right:
    return ACS_URCORNER;
  case LinePiece::lower_left:
    return ACS_LLCORNER;
  case LinePiece::lower_right:
    return ACS_LRCORNER;
  case LinePiece::left_tee:
    return ACS_LTEE;
  case LinePiece::right_tee:
    return ACS_RTEE;
  case LinePiece::top_tee:
    return ACS_TTEE;
  case LinePiece::bottom_tee:
    return ACS_BTEE;
  case LinePiece::cross:
    return ACS_PLUS;
  case LinePiece::shade:
    return ACS_CKBOARD;
  case LinePiece::block:
    return ACS_BLOCK;
  case LinePiece::none:
    break;
  }
  return ' ';
}

// Raw mode takes every key as a key. The terminal's interrupt key (Ctrl-C) is given back
// its signal, so that it ends the program as SIGINT does, with the terminal restored; the
// quit and suspend keys stay plain keys. curses keeps these settings as the program's.
void let_interrupt_key_signal() {
  termios settings{};
  if (tcgetattr(0, &settings) != 0) {
    return;
  }
  settings.c_lflag |= ISIG;
  settings.c_cc[VQUIT] = _POSIX_VDISABLE;
  settings.c_cc[VSUSP] = _POSIX_VDISABLE;
  if (tcsetattr(0, TCSANOW, &settings) == 0) {
    def_prog_mode();
  }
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
    charset_ = terminal_charset();
    if (charset_ == Charset::utf8) {
      if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) {
        std::setlocale(LC_CTYPE, "C.UTF-8");
      }
    } else {
      // Single bytes: ncurses writes each cell's byte as it is given.
      std::setlocale(LC_CTYPE, "C");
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
    // A terminal that cannot place the cursor or clear (dumb) shows no screen: line mode.
    if (capability("cup").empty() || capability("clear").empty()) {
      endwin();
      delscreen(screen_);
      screen_ = nullptr;
      tcsetattr(0, TCSANOW, &saved_);
      sigaction(SIGWINCH, &previous_resize_, nullptr);
      return false;
    }
    cup_ = capability("cup");
    line_drawing_ = charset_ == Charset::ascii && !capability("acsc").empty();
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    let_interrupt_key_signal();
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
    modified_keys_ = takes_modified_keys();
    remember_terminal(0, saved_);
    remember_leave_bytes(1, capability("sgr0") + capability("cnorm") + capability("rmcup") +
                                (modified_keys_ ? kModifiedKeysOff : ""));
    if (modified_keys_) {
      putp(kModifiedKeysOn);
    }
    source_.set_wake(g_resize_pipe[0], [this] { resize(); });
    active_ = true;
    full_redraw_ = true;
    flush();
    start_flusher();
    return true;
  }

  bool is_screen() const override { return true; }

  // Changes not shown at once are shown by the flusher when the pacer's period is over,
  // or by the next key read, whichever comes first (see flush_pacer.h).
  void screen_changed(Change change) override {
    std::unique_lock lock(mutex_);
    if (!active_ || lent_) {
      return;
    }
    const auto now = Clock::now();
    if (pacer_.changed(now, change == Change::cleared)) {
      draw(kit_state().screen);
      pending_ = false;
      return;
    }
    held_ = kit_state().screen;
    if (!pending_) {
      pending_ = true;
      due_ = std::max(last_flush_ + FlushPacer::kPeriod, now + kSettle);
      wake_.notify_one();
    }
  }

  void flush() override {
    std::unique_lock lock(mutex_);
    if (active_ && !lent_) {
      draw(kit_state().screen);
      pending_ = false;
    }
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
      if (key == kEndOfInput || key == kNoKey || !screen_too_small()) {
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
    std::unique_lock lock(mutex_);
    if (active_ && !lent_) {
      beep();
    }
  }

  // The other program gets the terminal in the shell's modes, on the normal screen, with
  // the cursor shown and keys reported without modifiers; nothing is drawn meanwhile.
  void lend_terminal() override {
    std::unique_lock lock(mutex_);
    if (!active_ || lent_) {
      return;
    }
    lent_ = true;
    pending_ = false;
    endwin();
    if (modified_keys_) {
      ssize_t ignored = write(1, kModifiedKeysOff, std::strlen(kModifiedKeysOff));
      (void)ignored;
    }
  }

  // Back to the program's modes and the alternate screen, every cell drawn again: what the
  // other program wrote is gone whatever it was.
  void take_terminal_back() override {
    std::unique_lock lock(mutex_);
    if (!lent_) {
      return;
    }
    lent_ = false;
    clearok(curscr, TRUE);
    refresh();
    if (modified_keys_) {
      putp(kModifiedKeysOn);
    }
    full_redraw_ = true;
    draw(kit_state().screen);
    pending_ = false;
  }

  void print_line(std::string_view, LineStream) override {}

  void delay(int milliseconds) override {
    flush();
    napms(milliseconds);
  }

  void restore() override {
    stop_flusher();
    if (!active_) {
      return;
    }
    active_ = false;
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    if (modified_keys_) {
      ssize_t ignored = write(1, kModifiedKeysOff, std::strlen(kModifiedKeysOff));
      (void)ignored;
    }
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
  // How long a held change waits at least, so that the text a cleared window is cleared
  // for is shown with it.
  static constexpr std::chrono::milliseconds kSettle{5};

  // The thread that shows held changes. It takes no signals: those are handled where the
  // program runs.
  void start_flusher() {
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    stopping_ = false;
    flusher_ = std::thread([this] { show_held_changes(); });
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }

  void stop_flusher() {
    if (!flusher_.joinable()) {
      return;
    }
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_one();
    flusher_.join();
  }

  void show_held_changes() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || pending_; });
      if (stopping_) {
        return;
      }
      if (Clock::now() < due_) {
        wake_.wait_until(lock, due_, [this] { return stopping_; });
        continue; // a key read may have shown the screen meanwhile
      }
      if (active_ && !lent_) {
        draw(held_);
      }
      pending_ = false;
    }
  }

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

  bool screen_too_small() {
    std::unique_lock lock(mutex_);
    return too_small_shown_;
  }

  // Shows the screen on the terminal (the mutex held).
  void draw(const ScreenShot& screen) {
    if (LINES < kRows || COLS < kColumns) {
      show_too_small();
      return;
    }
    if (too_small_shown_) {
      too_small_shown_ = false;
      full_redraw_ = true;
      erase();
    }
    if (charset_ == Charset::cp437) {
      draw_raw(screen);
      return;
    }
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
    last_flush_ = Clock::now();
    pacer_.flushed(last_flush_);
  }

  // The cp437 form: curses writes no byte above 0x7F outside a locale that has it, so the
  // cells are sent by the backend itself, with the terminal's own sequences for moving the
  // cursor and for colours.
  void draw_raw(const ScreenShot& screen) {
    std::string out;
    if (full_redraw_) {
      out += capability("sgr0") + capability("clear");
      raw_attr_ = -1;
    }
    int at_row = -1;
    int at_column = -1;
    const bool last_cell_safe = tigetflag(const_cast<char*>("xenl")) > 0;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        const Cell cell = screen.cells[r][c];
        if (!full_redraw_ && cell == shown_[r][c]) {
          continue;
        }
        shown_[r][c] = cell;
        if (r == kRows - 1 && c == kColumns - 1 && !last_cell_safe) {
          continue; // writing the last cell would scroll the terminal
        }
        if (r != at_row || c != at_column) {
          out += tiparm(cup_.c_str(), r, c);
        }
        if (cell.attr != raw_attr_) {
          out += raw_attribute(cell.attr);
          raw_attr_ = cell.attr;
        }
        out += static_cast<char>(cp437_form(cell.ch));
        at_row = r;
        at_column = c + 1;
      }
    }
    full_redraw_ = false;
    out += tiparm(cup_.c_str(), screen.cursor_row, screen.cursor_column);
    out += capability(screen.cursor_shown ? "cnorm" : "civis");
    for (std::string_view rest = out; !rest.empty();) {
      const ssize_t written = write(1, rest.data(), rest.size());
      if (written <= 0) {
        break;
      }
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
    last_flush_ = Clock::now();
    pacer_.flushed(last_flush_);
  }

  // The sequence that gives the cells after it a PC attribute, as draw_cell shows it.
  std::string raw_attribute(int attr) const {
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    std::string out = capability("sgr0");
    if ((fg & 8) != 0 && !(sixteen_ && has_colors() == TRUE)) {
      out += capability("bold");
    }
    if ((attr & 0x80) != 0) {
      out += capability("blink");
    }
    if (has_colors() == TRUE) {
      const int colour = curses_colour(fg & 7) + (sixteen_ && (fg & 8) != 0 ? 8 : 0);
      out += tiparm(capability("setaf").c_str(), colour);
      out += tiparm(capability("setab").c_str(), curses_colour(bg));
    } else if (bg != 0) {
      out += capability("rev");
    }
    return out;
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
    const bool bottom_right = row == LINES - 1 && column == COLS - 1;
    if (charset_ != Charset::utf8) {
      chtype ch = charset_ == Charset::cp437 ? cp437_form(cell.ch)
                                             : static_cast<unsigned char>(ascii_form(cell.ch));
      if (line_drawing_ && line_piece(cell.ch) != LinePiece::none) {
        ch = line_drawing(line_piece(cell.ch));
      }
      ch |= attrs | static_cast<chtype>(COLOR_PAIR(pair));
      if (bottom_right) {
        mvinsch(row, column, ch); // the bottom-right cell without scrolling
      } else {
        mvaddch(row, column, ch);
      }
      return;
    }
    const wchar_t glyph[2] = {static_cast<wchar_t>(kCp437Glyphs[cell.ch]), L'\0'};
    cchar_t out;
    setcchar(&out, glyph, attrs, pair, nullptr);
    if (bottom_right) {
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
      clearok(curscr, TRUE); // the cp437 form drew past curses
      refresh();
    }
  }

  void resize() {
    std::unique_lock lock(mutex_);
    winsize size{};
    if (ioctl(1, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
      resizeterm(size.ws_row, size.ws_col);
    }
    too_small_shown_ = false;
    full_redraw_ = true;
    erase();
    draw(kit_state().screen);
    pending_ = false;
  }

  SCREEN* screen_ = nullptr;
  termios saved_{};
  struct sigaction previous_resize_ {};
  FdByteSource source_;
  KeyDecoder decoder_;
  Charset charset_ = Charset::utf8;
  bool line_drawing_ = false;
  bool modified_keys_ = false;
  bool sixteen_ = false;
  int raw_attr_ = -1; // the attribute the cp437 form last set, -1 none
  std::string cup_;   // the terminal's cursor addressing

  // What the terminal shows and the pacing; with the held copy, guarded by the mutex, which
  // also keeps the two threads' curses calls apart.
  std::mutex mutex_;
  std::array<std::array<Cell, kColumns>, kRows> shown_{};
  bool active_ = false;
  bool lent_ = false; // another program has the terminal
  bool full_redraw_ = true;
  bool too_small_shown_ = false;
  FlushPacer pacer_;
  Clock::time_point last_flush_{};
  ScreenShot held_;
  bool pending_ = false;
  Clock::time_point due_{};
  bool stopping_ = false;
  std::condition_variable wake_;
  std::thread flusher_;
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
