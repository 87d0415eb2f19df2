// What the end-to-end tests share: a test base that skips where tmux is missing and needs
// the orb to test, and checks of the pane that wait for it and show it when they fail.
#pragma once

#include "e2e/orb_in_terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

template <typename Base = ::testing::Test> class TerminalTest : public Base {
protected:
  void SetUp() override {
    if (!tmux_available()) {
      GTEST_SKIP() << "tmux is not installed";
    }
    ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  }
};

// Waits until the pane shows the text (or, with present false, no longer shows it).
inline ::testing::AssertionResult shows(const TmuxTerminal& tmux, const std::string& text,
                                        bool present = true,
                                        std::chrono::milliseconds limit = TmuxTerminal::kWait) {
  if (tmux.wait_for(text, present, limit)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << (present ? "not shown: " : "still shown: ") << text << "\n"
         << describe_pane(tmux);
}

// orb started in its terminal, whose pane comes to show the text.
inline ::testing::AssertionResult starts_showing(const OrbInTerminal& orb,
                                                 const std::string& text) {
  if (!orb.started()) {
    return ::testing::AssertionFailure() << "the terminal did not start";
  }
  return shows(orb.terminal(), text);
}

// The pane shows the text now.
inline ::testing::AssertionResult showing(const TmuxTerminal& tmux, const std::string& text) {
  if (tmux.text().find(text) != std::string::npos) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "not shown: " << text << "\n" << describe_pane(tmux);
}

// Waits until the menu bar stands on the item.
inline ::testing::AssertionResult bar_comes_on(const OrbInTerminal& orb, const std::string& item) {
  if (orb.wait_for_bar_on(item)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "the bar is not on \"" << item << "\"\n"
                                       << describe_pane(orb.terminal());
}

// One exchange with the program: wait until the pane shows `wait`, then type `text`
// literally and press `keys`.
struct Exchange {
  std::string wait;
  std::string text = {};
  std::vector<std::string> keys = {};
};

// The exchanges in order, up to the first whose text never shows.
inline ::testing::AssertionResult exchange(const TmuxTerminal& tmux,
                                           const std::vector<Exchange>& exchanges) {
  for (const Exchange& step : exchanges) {
    ::testing::AssertionResult shown = shows(tmux, step.wait);
    if (!shown) {
      return shown;
    }
    if (!step.text.empty()) {
      tmux.type(step.text);
    }
    tmux.keys(step.keys);
  }
  return ::testing::AssertionSuccess();
}

// The job of the sender when it was given exactly one, the file and the network directory
// as its arguments; nullopt after a failed check.
inline std::optional<fixture::SenderJob> the_one_job(const fixture::FixtureBbs& bbs,
                                                     const std::string& file) {
  const auto jobs = bbs.herald_jobs();
  EXPECT_EQ(jobs.size(), 1U);
  if (jobs.size() != 1) {
    return std::nullopt;
  }
  EXPECT_EQ(jobs[0].arguments, (std::vector<std::string>{file, "C:\\BBS\\KESTREL\\"}));
  auto job = jobs[0].job();
  EXPECT_TRUE(job.has_value()) << "the job file cannot be read";
  return job;
}

// Waits until the file of the BBS's network directory holds the line. The program may write
// a file after the window that asked for it has closed (the handler editor saves once its
// window is gone), so the pane can be back before the file is.
inline ::testing::AssertionResult comes_to_hold(const fixture::FixtureBbs& bbs, const char* name,
                                                const std::string& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::vector<std::string> lines;
  do {
    lines = fixture::read_lines(bbs.net_file(name));
    if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
      return ::testing::AssertionSuccess();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << name << " does not come to hold \"" << line << "\"; it holds:";
  for (const std::string& held : lines) {
    failure << "\n  " << held;
  }
  return failure;
}

// Esc out of every open menu until orb ends, which it must do with 0.
inline void quit_from_the_menus(const OrbInTerminal& orb) {
  std::optional<int> status;
  for (int tries = 0; tries < 4 && !status; ++tries) {
    orb.terminal().key("Escape");
    status = orb.wait_for_exit(std::chrono::milliseconds(500));
  }
  ASSERT_TRUE(status.has_value()) << describe_pane(orb.terminal());
  EXPECT_EQ(*status, 0);
}

// orb ends with the exit status.
inline void expect_exit(const OrbInTerminal& orb, int status = 0) {
  const auto exit_status = orb.wait_for_exit();
  ASSERT_TRUE(exit_status.has_value()) << describe_pane(orb.terminal());
  EXPECT_EQ(*exit_status, status);
}

} // namespace e2e
