/*
 * Drives a private tmux server by running one short tmux command per action, each through
 * run_program. The constructor creates the session, the methods send keys or capture its pane, and
 * the destructor kills the server. Nothing is cached: each wait captures the pane again until its
 * condition holds or time runs out. For colours, the capture with escape sequences is parsed into
 * cells, with the current foreground and background carried from one glyph to the next.
 */
#include "e2e/tmux_terminal.h"

#include "e2e/time_limited_run.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

constexpr auto kPollPeriod = std::chrono::milliseconds(50);
// Longer than the program's wait for the rest of an escape sequence.
constexpr auto kAfterEscape = std::chrono::milliseconds(150);
constexpr auto kTmuxLimit = std::chrono::seconds(10);

// The process id separates test programs running at once, the counter the terminals within one:
// process 4242 gets orb-e2e-4242-1, then orb-e2e-4242-2.
std::string unique_socket_name() {
  static std::atomic<int> sessions{0};
  return "orb-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
}

// Sets the colour when the SGR parameter is one of the 16 or the default for it: `base` + 0..7
// the normal colours (base 30 the foreground, 40 the background), `base` + 60..67 the bright
// ones, `base` + 9 the default.
bool set_colour(int p, int base, int& colour) {
  // With base 30, 34 gives 4 (blue) and 94 gives 94 - 30 - 60 + 8 = 12 (bright blue); with base
  // 40, 104 gives 12 as well.
  if (p >= base && p <= base + 7) {
    colour = p - base;
  } else if (p >= base + 60 && p <= base + 67) {
    colour = p - base - 60 + 8;
  } else if (p == base + 9) {
    colour = -1;
  } else {
    return false;
  }
  return true;
}

// The terminal colour an SGR parameter list gives, updating foreground and background.
void apply_sgr(const std::vector<int>& parameters, int& foreground, int& background) {
  // A sequence without parameters, ESC [ m, is a reset, just like parameter 0.
  if (parameters.empty()) {
    foreground = background = -1;
    return;
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const int p = parameters[i];
    // The ranges of the two bases do not overlap, so a parameter sets at most one colour. 38 and
    // 48 match neither and reach the extended forms below.
    if (set_colour(p, 30, foreground) || set_colour(p, 40, background)) {
      continue;
    }
    if (p == 0) {
      foreground = background = -1;
    } else if ((p == 38 || p == 48) && i + 2 < parameters.size() && parameters[i + 1] == 5) {
      (p == 38 ? foreground : background) = parameters[i + 2];
      // Steps over the parameters already used: in 38;5;31 the 31 is a palette number and must not
      // be read again as red.
      i += 2;
    } else if ((p == 38 || p == 48) && i + 4 < parameters.size() && parameters[i + 1] == 2) {
      i += 4; // a direct colour has no number of the 16; it is not used by the program
    }
  }
}

// Takes the length of a glyph from its first byte. A stray continuation byte (0x80 to 0xBF) counts
// as 1, so the parser still moves forward.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) {
    return 4;
  }
  if (lead >= 0xE0) {
    return 3;
  }
  return lead >= 0xC0 ? 2 : 1;
}

} // namespace

bool tmux_available() {
  return run_program({"tmux", "-V"}).exit_code == 0;
}

std::string row_text(const PaneRow& row) {
  return row_text(row, 0, row.size());
}

std::string row_text(const PaneRow& row, std::size_t column, std::size_t length) {
  std::string text;
  // Counts cells, not bytes. A range past the end of the row is cut short, and a column beyond it
  // gives an empty text.
  for (std::size_t i = column; i < row.size() && i < column + length; ++i) {
    text += row[i].glyph;
  }
  return text;
}

std::vector<PaneRow> parse_pane(const std::string& captured) {
  std::vector<PaneRow> rows(1);
  // Declared outside the loop because colours last across line feeds until another sequence
  // changes them.
  int foreground = -1;
  int background = -1;
  std::size_t at = 0;
  while (at < captured.size()) {
    const unsigned char byte = static_cast<unsigned char>(captured[at]);
    if (byte == '\n') {
      rows.emplace_back();
      ++at;
    } else if (byte == 0x1B && at + 1 < captured.size() && captured[at + 1] == '[') {
      std::size_t end = at + 2;
      // A byte from 0x40 to 0x7E ends the sequence. Only those ending in m set colours; others are
      // skipped without making a cell.
      while (end < captured.size() && (captured[end] < 0x40 || captured[end] > 0x7E)) {
        ++end;
      }
      if (end < captured.size() && captured[end] == 'm') {
        std::vector<int> parameters;
        const std::string list = captured.substr(at + 2, end - at - 2);
        std::size_t from = 0;
        // An empty parameter becomes 0, since atoi of an empty text is 0: "1;;31" gives 1, 0, 31.
        // The <= lets a trailing separator yield its last empty parameter.
        while (!list.empty() && from <= list.size()) {
          const std::size_t to = std::min(list.find_first_of(";:", from), list.size());
          parameters.push_back(std::atoi(list.substr(from, to - from).c_str()));
          from = to + 1;
        }
        apply_sgr(parameters, foreground, background);
      }
      at = end + 1;
    } else {
      // A glyph cut off at the end of the capture is kept as the bytes that remain.
      const std::size_t length = std::min(utf8_length(byte), captured.size() - at);
      rows.back().push_back({captured.substr(at, length), foreground, background});
      at += length;
    }
  }
  // The line feed after the last row has opened one row too many. Blank rows before it stay, so
  // row indexes match the pane.
  if (rows.back().empty()) {
    rows.pop_back();
  }
  return rows;
}

TmuxTerminal::TmuxTerminal(int columns, int rows, const std::vector<std::string>& command)
    : socket_(unique_socket_name()) {
  // The session name can be the same for every terminal, as each has its own server.
  std::vector<std::string> arguments = {
      "new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-s", "orb"};
  arguments.insert(arguments.end(), command.begin(), command.end());
  const ProgramRun started = run_program(tmux(arguments), kTmuxLimit);
  started_ = started.exit_code == 0;
}

TmuxTerminal::~TmuxTerminal() {
  run_program(tmux({"kill-server"}), kTmuxLimit);
}

std::vector<std::string> TmuxTerminal::tmux(const std::vector<std::string>& arguments) const {
  // A tmux of the developer's own must not be the one that answers.
  std::vector<std::string> argv = {"env", "-u", "TMUX", "tmux", "-L", socket_, "-f", "/dev/null"};
  // The options that choose the server and replace the user's configuration must precede the tmux
  // command.
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::string TmuxTerminal::command(const std::vector<std::string>& arguments) const {
  // The exit code is dropped, so a failing command shows only by what tmux prints, which is part
  // of the returned text.
  return run_program(tmux(arguments), kTmuxLimit).output;
}

void TmuxTerminal::keys(const std::vector<std::string>& names) const {
  for (const std::string& name : names) {
    // Without -l tmux looks the name up as a key, so "Enter" presses Enter; type() would send its
    // five letters.
    command({"send-keys", "-t", "orb", name});
    if (name == "Escape") {
      std::this_thread::sleep_for(kAfterEscape);
    }
  }
}

void TmuxTerminal::type(const std::string& text) const {
  command({"send-keys", "-t", "orb", "-l", text});
}

std::string TmuxTerminal::text() const {
  return command({"capture-pane", "-p", "-t", "orb"});
}

std::vector<std::string> TmuxTerminal::rows() const {
  std::vector<std::string> rows;
  const std::string pane = text();
  std::size_t from = 0;
  while (from < pane.size()) {
    // A last row without a line feed is still taken, and a final line feed adds no empty row:
    // "a\nb\n" gives two rows.
    const std::size_t end = std::min(pane.find('\n', from), pane.size());
    rows.push_back(pane.substr(from, end - from));
    from = end + 1;
  }
  return rows;
}

std::string TmuxTerminal::text_with_colours() const {
  return command({"capture-pane", "-p", "-e", "-t", "orb"});
}

std::vector<PaneRow> TmuxTerminal::cells() const {
  return parse_pane(text_with_colours());
}

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Asked before the clock is read, so the condition is tested at least once, even with a limit
    // of zero, and once more after the last sleep.
    if (done()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(kPollPeriod);
  }
}

bool TmuxTerminal::wait_for_change(const std::string& before,
                                   std::chrono::milliseconds limit) const {
  return poll_until([&] { return text_with_colours() != before; }, limit);
}

bool TmuxTerminal::wait_for(const std::string& wanted, bool present,
                            std::chrono::milliseconds limit) const {
  return poll_until([&] { return (text().find(wanted) != std::string::npos) == present; }, limit);
}

std::string TmuxTerminal::format(const std::string& format) const {
  std::string value = command({"display-message", "-p", "-t", "orb", format});
  // tmux ends its answer with a line feed, which would spoil a comparison with a plain value such
  // as "1".
  while (!value.empty() && value.back() == '\n') {
    value.pop_back();
  }
  return value;
}

void TmuxTerminal::resize(int columns, int rows) const {
  command(
      {"resize-window", "-t", "orb", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

} // namespace e2e
