// Line mode, the test backend and what chooses between the backends.
#include <cerrno>
#include <deque>
#include <termios.h>
#include <unistd.h>

#include "kit/charset.h"
#include "kit/cp437_glyphs.h"
#include "kit/fd_byte_source.h"
#include "kit/key_decoder.h"
#include "kit/kit_core.h"
#include "kit/terminal_restore.h"

namespace kit {
namespace {

// Supplies the kit with keys and takes its printed lines, through a backend held in KitState. The
// line backend reads keys from one descriptor, echoes them itself while the terminal is raw, and
// writes encoded lines through write_all. The test backend replays queued keys and records lines,
// bells and the screen at each key read. The functions after the classes install a backend or
// query the test backend; with another backend in place the queries give empty results and pushed
// keys are dropped.
void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    // A signal came before any byte was written, so the same bytes are tried again.
    if (written < 0 && errno == EINTR) {
      continue;
    }
    // On any other failure the rest of the text is dropped; callers are not told.
    if (written <= 0) {
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Plain lines on standard output (errors on standard error), keys from standard input.
// Lines are UTF-8 unless ORB_CHARSET names another form.
class LineBackend : public Backend {
public:
  // Being interactive needs a terminal at both ends and is settled once, here.
  LineBackend(int input_fd, int output_fd, int error_fd)
      : input_fd_(input_fd), output_fd_(output_fd), error_fd_(error_fd), source_(input_fd),
        interactive_(isatty(input_fd) != 0 && isatty(output_fd) != 0) {
    charset_from_environment(charset_);
  }

  int read_key(int timeout_ms) override {
    // A timed wait returns at once without touching the input or the terminal mode, so timed
    // pauses cost no time in line mode.
    if (timeout_ms >= 0) {
      return kNoKey; // nothing waits unattended
    }
    // Raw mode has to come before the read: with line editing on, the terminal would hold keys
    // back until Enter.
    make_raw();
    const int key = decoder_.next_key(source_, -1);
    if (interactive_) {
      echo(key);
    }
    return key;
  }

  bool is_interactive_lines() const override { return interactive_; }

  void bell() override {
    if (isatty(output_fd_) != 0) {
      write_all(output_fd_, "\a");
    }
  }

  void print_line(std::string_view text, LineStream stream) override {
    // Echoed keys went to the output descriptor, so their line is ended there even when this text
    // goes to the error one.
    end_echo();
    write_all(stream == LineStream::error ? error_fd_ : output_fd_,
              encode_text(text, charset_) + "\n");
  }

  // Puts the terminal back; a later key read makes it raw again.
  void restore() override {
    if (raw_) {
      tcsetattr(input_fd_, TCSANOW, &saved_);
      forget_terminal();
      raw_ = false;
    }
    // Cleared even when the terminal never became raw, so that a failed attempt is tried again
    // too.
    tried_raw_ = false;
  }

private:
  // Shows a typed key as the terminal would have without raw mode: its character, Enter as
  // the end of the line, Backspace taking back the last character echoed.
  void echo(int key) {
    // The low byte is taken as the character. Negative results need the key >= 0 test below: -1 &
    // 0xFF is 0xFF, which would pass as printable.
    const int ch = key & 0xFF;
    if (key == kKeyEnter || key == kKeyCtrlEnter) {
      write_all(output_fd_, "\n");
      echoed_ = 0;
    } else if (key == kKeyBackspace) {
      // The count keeps Backspace from rubbing out a prompt or anything else that was not echoed
      // here.
      if (echoed_ > 0) {
        write_all(output_fd_, "\b \b");
        --echoed_;
      }
    } else if (key >= 0 && ch >= 0x20 && ch != 0x7F) {
      write_all(output_fd_, encode_text(std::string(1, static_cast<char>(ch)), charset_));
      // Counts characters, not bytes: one typed key may be several bytes in UTF-8 but takes a
      // single Backspace.
      ++echoed_;
    }
  }

  // A line printed after echoed keys starts on a line of its own.
  void end_echo() {
    if (echoed_ > 0) {
      write_all(output_fd_, "\n");
      echoed_ = 0;
    }
  }

  // A terminal on standard input gives single keys: no line editing, no echo. Output
  // processing stays, so lines still end properly, and Ctrl-C still interrupts.
  void make_raw() {
    if (raw_ || tried_raw_) {
      return;
    }
    // Set before the checks, so that input that is no terminal is examined once and not at every
    // key.
    tried_raw_ = true;
    if (isatty(input_fd_) == 0 || tcgetattr(input_fd_, &saved_) != 0) {
      return;
    }
    termios settings = saved_;
    settings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    // Without these, CR and LF arrive as typed, Ctrl-S and Ctrl-Q come through as keys, and the
    // eighth bit survives.
    settings.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
    // A read blocks until at least one byte is there, with no timer.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    install_signal_restore();
    // The old settings are recorded before the terminal changes, so it is never raw with nothing
    // recorded; a failed change withdraws the record.
    remember_terminal(input_fd_, saved_);
    if (tcsetattr(input_fd_, TCSANOW, &settings) == 0) {
      raw_ = true;
    } else {
      forget_terminal();
    }
  }

  int input_fd_;
  int output_fd_;
  int error_fd_;
  FdByteSource source_;
  KeyDecoder decoder_;
  // Holds the settings to go back to; meaningful only while raw_ is set.
  termios saved_{};
  bool raw_ = false;
  bool tried_raw_ = false;
  bool interactive_;
  Charset charset_ = Charset::utf8;
  int echoed_ = 0;
};

// Keys from the test's queue; the screen kept at every key read.
class TestBackend : public Backend {
public:
  int read_key(int timeout_ms) override {
    // Recorded before anything else, so timed waits and reads at the end of the input leave a
    // screen too.
    waits_.push_back(kit_state().screen);
    // A timed wait leaves the queue alone; queued keys go only to waits without a limit.
    if (timeout_ms >= 0) {
      return kNoKey;
    }
    if (keys_.empty()) {
      return kEndOfInput;
    }
    const int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void bell() override { ++bells_; }
  void print_line(std::string_view text, LineStream stream) override {
    // Error lines go into both lists, so lines_ keeps the full order of printing.
    lines_.emplace_back(text);
    if (stream == LineStream::error) {
      error_lines_.emplace_back(text);
    }
  }

  std::deque<int> keys_;
  std::vector<ScreenShot> waits_;
  int bells_ = 0;
  std::vector<std::string> lines_;
  std::vector<std::string> error_lines_;
};

// Null when the current backend is of another kind; callers must test for it.
TestBackend* test_backend() {
  return dynamic_cast<TestBackend*>(kit_state().backend.get());
}

} // namespace

std::unique_ptr<Backend> make_line_backend(int input_fd, int output_fd, int error_fd) {
  return std::make_unique<LineBackend>(input_fd, output_fd, error_fd);
}

void use_line_mode(int input_fd, int output_fd, int error_fd) {
  reset_kit(make_line_backend(input_fd, output_fd, error_fd));
}

void switch_to_line_mode(int input_fd, int output_fd) {
  // The assignment destroys the old backend without calling its restore(), so a caller that needs
  // the terminal put back does that first, as restore_terminal does.
  kit_state().backend = make_line_backend(input_fd, output_fd, 2);
}

void restore_terminal() {
  KitState& s = kit_state();
  // The pending console text goes out while the old backend is still in place.
  end_console_line();
  const bool was_screen = s.backend->is_screen();
  s.backend->restore();
  if (was_screen) {
    // Whatever comes after the full-screen display is printed as lines.
    switch_to_line_mode(0, 1);
  }
}

bool in_screen_mode() {
  return kit_state().backend->is_screen();
}

int with_terminal_lent(const std::function<int()>& run) {
  // The reference is used again after run(), so run must not replace the backend.
  Backend& backend = *kit_state().backend;
  backend.lend_terminal();
  const int result = run();
  backend.take_terminal_back();
  return result;
}

void print_line_only(std::string_view text) {
  print_window_text(text);
}

ErrorLines::ErrorLines() {
  // Text pending from before still belongs to standard output, so it is printed before the count
  // rises. The destructor likewise prints what was written meanwhile before the count falls. Being
  // a count, it allows nesting.
  end_console_line();
  ++kit_state().error_lines;
}

ErrorLines::~ErrorLines() {
  end_console_line();
  --kit_state().error_lines;
}

void use_test_backend() {
  reset_kit(std::make_unique<TestBackend>());
}

void push_keys(std::initializer_list<int> keys) {
  if (TestBackend* backend = test_backend()) {
    backend->keys_.insert(backend->keys_.end(), keys.begin(), keys.end());
  }
}

void observe_menu_handlers(void (*observer)(KitAction handler)) {
  if (test_backend() != nullptr) {
    kit_state().menu_handler_observer = observer;
  }
}

void push_text(std::string_view text) {
  if (TestBackend* backend = test_backend()) {
    for (char ch : text) {
      // Through unsigned char, so that bytes from 0x80 up do not turn into negative values.
      backend->keys_.push_back(key_for(static_cast<unsigned char>(ch)));
    }
  }
}

ScreenShot screen() {
  return kit_state().screen;
}

// Refers to the backend's own list: it grows with later key reads and is gone once the backend is
// replaced.
const std::vector<ScreenShot>& key_wait_screens() {
  static const std::vector<ScreenShot> none;
  const TestBackend* backend = test_backend();
  return backend != nullptr ? backend->waits_ : none;
}

int bell_count() {
  const TestBackend* backend = test_backend();
  return backend != nullptr ? backend->bells_ : 0;
}

const std::vector<std::string>& printed_lines() {
  static const std::vector<std::string> none;
  const TestBackend* backend = test_backend();
  return backend != nullptr ? backend->lines_ : none;
}

const std::vector<std::string>& printed_error_lines() {
  static const std::vector<std::string> none;
  const TestBackend* backend = test_backend();
  return backend != nullptr ? backend->error_lines_ : none;
}

std::string ScreenShot::text(int row) const {
  std::string line;
  if (row < 0 || row >= kRows) {
    return line;
  }
  for (const Cell& cell : cells[row]) {
    line += static_cast<char>(cell.ch);
  }
  return line;
}

std::string ScreenShot::trimmed(int row) const {
  std::string line = text(row);
  // On an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line is
  // erased.
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// Searches row by row, so a text that runs on into the next row is not found.
bool ScreenShot::contains(std::string_view wanted) const {
  for (int row = 0; row < kRows; ++row) {
    if (text(row).find(wanted) != std::string::npos) {
      return true;
    }
  }
  return false;
}

} // namespace kit
