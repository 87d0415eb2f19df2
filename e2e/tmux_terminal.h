// A real terminal for end-to-end tests: one detached tmux session on a tmux server of its
// own (a socket name no other test uses), running one command. Keys are typed into it as
// a person would type them; the pane is read back as text, with the colours of its cells.
// Every wait has a time limit, so a test fails instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Whether the tmux program can be run here.
bool tmux_available();

// Asks `done` every 50 ms until it answers true (true) or the limit has passed (false).
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// One cell of the pane: its glyph (UTF-8) and its colours as terminal colour numbers
// (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, +8 bright;
// -1 the terminal's default).
struct PaneCell {
  std::string glyph;
  int foreground = -1;
  int background = -1;
};

using PaneRow = std::vector<PaneCell>;

// The text of a row, or of the cells from `column` on for `length` cells.
std::string row_text(const PaneRow& row);
std::string row_text(const PaneRow& row, std::size_t column, std::size_t length);

// The pane as tmux shows it with colours (capture-pane -e): rows of cells, each with the
// colours the terminal's SGR sequences gave it.
std::vector<PaneRow> parse_pane(const std::string& captured);

class TmuxTerminal {
public:
  static constexpr std::chrono::milliseconds kWait = std::chrono::seconds(20);

  // Starts the session of columns x rows running the program with its arguments.
  TmuxTerminal(int columns, int rows, const std::vector<std::string>& command);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  bool started() const { return started_; }

  // Types keys by their tmux names ("Enter", "Escape", "Up", "NPage", "F1", "a", ...), one
  // after the other. After Escape it pauses a little, so that the next key is not taken
  // as part of an escape sequence.
  void keys(const std::vector<std::string>& names) const;
  void key(const std::string& name) const { keys({name}); }
  // Types the text literally.
  void type(const std::string& text) const;

  // The pane's text, rows joined by line feeds; its rows; the same with the colours'
  // escape sequences; and parsed into cells.
  std::string text() const;
  std::vector<std::string> rows() const;
  std::string text_with_colours() const;
  std::vector<PaneRow> cells() const;

  // Waits until the pane, colours included, differs from `before` (a text_with_colours).
  bool wait_for_change(const std::string& before, std::chrono::milliseconds limit = kWait) const;

  // Waits until the pane holds the text (or, with present false, no longer holds it).
  bool wait_for(const std::string& wanted, bool present = true,
                std::chrono::milliseconds limit = kWait) const;

  // A tmux format of the pane ("#{alternate_on}", "#{cursor_flag}", "#{pane_width}").
  std::string format(const std::string& format) const;

  // Makes the window columns x rows, as a person resizing the terminal would.
  void resize(int columns, int rows) const;

  // Runs any other tmux command on this terminal's own server ("set-option", "list-buffers",
  // ...; a lone ";" separates commands) and returns what it prints.
  std::string command(const std::vector<std::string>& arguments) const;

private:
  std::vector<std::string> tmux(const std::vector<std::string>& arguments) const;

  std::string socket_;
  bool started_ = false;
};

} // namespace e2e
