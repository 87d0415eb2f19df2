// The built orb (ORB_BINARY) in a real terminal on a fixture BBS: started in tmux from
// the BBS's main directory with drive C: mapped to the fixture tree, driven with keys, and
// watched after it ends. The shell around it records the terminal's settings before and
// after orb, orb's process id and its exit status, then stays, so that the pane still
// shows what orb left behind.
#pragma once

#include "e2e/tmux_terminal.h"
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace e2e {

// The bar of a menu: white on red (PC attribute 0x4F).
inline constexpr int kBarBackground = 1;

struct OrbStart {
  std::vector<std::string> arguments = {"/Q"}; // "/Q": no opening screen, no bell
  int columns = 80;
  int rows = 25;
  std::optional<std::filesystem::path> directory = {}; // the main BBS directory when not given
  // Variables set on top of the drive C: mapping ({"ORB_DRIVE_D", "/srv/cdrom"}); LANG is
  // C.UTF-8 and ORB_CHARSET unset unless they are given here.
  std::vector<std::pair<std::string, std::string>> environment = {};
  // Records every byte orb writes to the terminal (output()); orb starts once that is set up.
  bool record_output = false;
  // tmux passes keys with modifiers as extended keys when orb asks for them.
  bool extended_keys = false;
  // orb starts with SIGINT ignored, as a script that traps it would start it.
  bool interrupt_ignored = false;
};

class OrbInTerminal {
public:
  OrbInTerminal(const fixture::FixtureBbs& bbs, const OrbStart& start = {});

  const TmuxTerminal& terminal() const { return terminal_; }
  bool started() const { return terminal_.started(); }

  // The bytes written to the terminal so far, when the start recorded them.
  std::string output() const;

  // orb's process id, once the shell has started it; nullopt after the time limit.
  std::optional<pid_t> pid() const;

  // Waits until orb has ended; its exit status as the shell reports it (128 + n when
  // signal n ended it), nullopt after the time limit.
  std::optional<int> wait_for_exit(std::chrono::milliseconds limit = TmuxTerminal::kWait) const;

  // The terminal's settings (stty -g) before orb started and after it ended, and the
  // readable form (stty -a) after it ended.
  std::string settings_before() const;
  std::string settings_after() const;
  std::string readable_settings_after() const;

  // True when the pane shows the item's text on the menu bar (or a bar of that background).
  bool bar_on(const std::string& item_text, int background = kBarBackground) const;
  // Waits until the bar stands on the item.
  bool wait_for_bar_on(const std::string& item_text) const;

private:
  std::optional<std::string> file_once_there(const char* name,
                                             std::chrono::milliseconds limit) const;

  fixture::TempTree work_; // the scripts and what they record
  TmuxTerminal terminal_;
};

// What a test prints when a check of the pane fails.
std::string describe_pane(const TmuxTerminal& terminal);

} // namespace e2e
