/*
 * Runs orb in a tmux pane through two generated shell scripts and learns what happened from the
 * files they leave in a work directory. The outer script sets the environment, saves the terminal
 * settings, runs the inner one and records the exit status, while the inner one records its id and
 * turns into orb. The accessors poll for those files with a time limit, and the bar checks read
 * the pane's cells instead. With recording or extended keys, the outer script holds until the
 * constructor has set up tmux and created "go".
 */
#include "e2e/orb_in_terminal.h"

#include <cstdlib>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Also bounds the wait for the settings files, so settings_after() yields an empty string if orb
// is still running when it expires.
constexpr auto kPidLimit = std::chrono::seconds(10);

// A text as one word of the shell, whatever it holds.
std::string shell_word(const std::string& text) {
  // Nothing is special between single quotes except the quote itself, which has to close the word,
  // add an escaped quote and reopen it: it's becomes 'it'\''s'. Empty text still gives one word,
  // ''.
  std::string word = "'";
  for (const char c : text) {
    word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return word + "'";
}

std::string orb_binary() {
  const char* binary = std::getenv("ORB_BINARY");
  return binary == nullptr ? "" : binary;
}

// Writes the shell script that runs orb and returns the command that starts it.
std::vector<std::string> write_scripts(const fs::path& work, const fixture::FixtureBbs& bbs,
                                       const OrbStart& start) {
  // The id goes to pid.tmp and is then renamed, so a reader that finds "pid" never gets a
  // half-written number.
  const fs::path inner = work / "orb.sh";
  const fs::path outer = work / "terminal.sh";
  // The inner shell becomes orb (exec), so the id it writes is orb's.
  fixture::write_bytes(inner, "echo $$ > " + shell_word((work / "pid.tmp").string()) + "\n" +
                                  "mv " + shell_word((work / "pid.tmp").string()) + " " +
                                  shell_word((work / "pid").string()) + "\n" + "exec " +
                                  shell_word(orb_binary()) + " \"$@\"\n");
  // Ctrl-C at the terminal reaches every process of the terminal's foreground group: the
  // shell around orb runs a command on it (so it goes on to record what orb left) or, when
  // the test asks, ignores it, as orb then inherits.
  std::string script = start.interrupt_ignored ? "trap '' INT\n" : "trap : INT\n";
  script += "stty -g > " + shell_word((work / "stty-before").string()) + "\n";
  // Drive mappings inherited from the caller's environment would otherwise reach orb.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    script += std::string("unset ORB_DRIVE_") + letter + "\n";
  }
  script += "unset WWIV_INSTANCE ORB_CHARSET LC_ALL LC_CTYPE\n";
  script += "export LANG=C.UTF-8\n";
  script += "export ORB_DRIVE_C=" + shell_word(bbs.root().string()) + "\n";
  // Comes after the defaults so that a test can override them. The name is not quoted and must be
  // a valid shell variable name.
  for (const auto& [name, value] : start.environment) {
    script += "export " + name + "=" + shell_word(value) + "\n";
  }
  // The constructor creates "go" under this same condition; if the two differed, the script could
  // wait forever.
  if (start.record_output || start.extended_keys) {
    // orb starts once the terminal is set up.
    script += "while [ ! -e " + shell_word((work / "go").string()) + " ]; do sleep 0.05; done\n";
  }
  script += "cd " + shell_word(start.directory.value_or(bbs.main_dir()).string()) + "\n";
  script += "sh " + shell_word(inner.string());
  for (const std::string& argument : start.arguments) {
    script += " " + shell_word(argument);
  }
  // Must directly follow orb's command, because the next command replaces $?.
  script += "\necho $? > " + shell_word((work / "exit.tmp").string()) + "\n";
  script += "stty -g > " + shell_word((work / "stty-after").string()) + "\n";
  script += "stty -a > " + shell_word((work / "stty-after-a").string()) + "\n";
  // Renamed last, so once wait_for_exit() succeeds both settings files are already complete.
  script += "mv " + shell_word((work / "exit.tmp").string()) + " " +
            shell_word((work / "exit").string()) + "\n";
  script += "exec sleep 600\n";
  fixture::write_bytes(outer, script);
  return {"sh", outer.string()};
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::size_t glyph_count(const std::string& utf8) {
  std::size_t count = 0;
  for (const char c : utf8) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped: the three bytes E2 95 90
    // count as one glyph.
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

} // namespace

// The scripts must exist before the terminal runs them, which relies on work_ being declared
// before terminal_.
OrbInTerminal::OrbInTerminal(const fixture::FixtureBbs& bbs, const OrbStart& start)
    : work_(), terminal_(start.columns, start.rows, write_scripts(work_.root(), bbs, start)) {
  if (!terminal_.started() || !(start.record_output || start.extended_keys)) {
    return;
  }
  if (start.record_output) {
    terminal_.command({"pipe-pane", "-o", "-t", "orb",
                       "cat >> " + shell_word((work_.root() / "output").string())});
  }
  if (start.extended_keys) {
    terminal_.command({"set-option", "-s", "extended-keys", "on"});
  }
  // Releases the waiting script, so it has to follow the tmux commands or orb's first output could
  // be missed.
  fixture::write_bytes(work_.root() / "go", "");
}

std::string OrbInTerminal::output() const {
  return fixture::text_if_there(work_.root() / "output");
}

std::optional<std::string> OrbInTerminal::file_once_there(const char* name,
                                                          std::chrono::milliseconds limit) const {
  const fs::path file = work_.root() / name;
  if (!poll_until([&] { return fs::exists(file); }, limit)) {
    return std::nullopt;
  }
  return fixture::read_text(file);
}

std::optional<pid_t> OrbInTerminal::pid() const {
  const auto text = file_once_there("pid", kPidLimit);
  if (!text) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::atoi(text->c_str()));
}

std::optional<int> OrbInTerminal::wait_for_exit(std::chrono::milliseconds limit) const {
  const auto text = file_once_there("exit", limit);
  if (!text) {
    return std::nullopt;
  }
  return std::atoi(text->c_str());
}

std::string OrbInTerminal::settings_before() const {
  return trimmed(file_once_there("stty-before", kPidLimit).value_or(""));
}

std::string OrbInTerminal::settings_after() const {
  return trimmed(file_once_there("stty-after", kPidLimit).value_or(""));
}

std::string OrbInTerminal::readable_settings_after() const {
  return file_once_there("stty-after-a", kPidLimit).value_or("");
}

bool OrbInTerminal::bar_on(const std::string& item_text, int background) const {
  const std::size_t length = glyph_count(item_text);
  for (const PaneRow& row : terminal_.cells()) {
    // Adding to the column avoids the unsigned wrap-around of subtracting from a row shorter than
    // the text. With 80 cells and 20 glyphs, the last start tried is 60.
    for (std::size_t column = 0; column + length <= row.size(); ++column) {
      if (row_text(row, column, length) != item_text) {
        continue;
      }
      // Every cell of the match needs the background; otherwise the search goes on, as the same
      // text may also stand elsewhere off the bar.
      bool on_bar = true;
      for (std::size_t i = column; i < column + length; ++i) {
        on_bar = on_bar && row[i].background == background;
      }
      if (on_bar) {
        return true;
      }
    }
  }
  return false;
}

bool OrbInTerminal::wait_for_bar_on(const std::string& item_text) const {
  return poll_until([&] { return bar_on(item_text); }, TmuxTerminal::kWait);
}

std::string describe_pane(const TmuxTerminal& terminal) {
  return "the pane:\n" + terminal.text();
}

} // namespace e2e
