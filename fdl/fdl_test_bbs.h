// The test fixture of the FDL operations: a fixture BBS read as start-up reads it, the
// process in its main directory (so ORB.LOG lands at the tree's root), a fixed clock, the
// kit on its test backend and a text viewer that records what it was given.
#pragma once

#include "active_bbs.h"
#include "bbs_config.h"
#include "dos_path.h"
#include "fdl_catalogue.h"
#include "fixture_bbs.h"
#include "packet_writer.h"
#include "process_exit.h"
#include "program_log.h"
#include "program_state.h"
#include "record_bytes.h"
#include "state_reset.h"
#include "system_clock.h"
#include "window_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fdl_test {

namespace fs = std::filesystem;

inline constexpr std::time_t kNow = 855'000'000;

using fixture::Bytes;

// The files the recording viewer was asked to show: their DOS paths, the title (empty for
// none) and their lines as they were at that moment.
struct ViewedFile {
  std::string dos_path;
  std::string title;
  std::vector<std::string> lines;
};

inline std::vector<ViewedFile>& viewed_files() {
  static std::vector<ViewedFile> files;
  return files;
}

inline void record_view(const char* dos_path, const char* title) {
  ViewedFile file{dos_path, title != nullptr ? title : "", {}};
  if (const auto host = platform::resolve_dos_path(dos_path, platform::Lookup::fresh);
      host && fs::exists(*host)) {
    file.lines = fixture::read_lines(*host);
  }
  viewed_files().push_back(std::move(file));
}

// How many key waits saw the text on the screen.
inline int screens_with(std::string_view text) {
  const auto& shots = kit::key_wait_screens();
  return static_cast<int>(std::count_if(
      shots.begin(), shots.end(), [&](const kit::ScreenShot& s) { return s.contains(text); }));
}

// Keys for a form field or a question: the text, then Enter.
inline void type_line(std::string_view text) {
  kit::push_text(text);
  kit::push_keys({kit::kKeyEnter});
}

class FdlTest : public ::testing::Test {
protected:
  void SetUp() override {
    kit::use_test_backend();
    fixture::reset_all_state();
    viewed_files().clear();
    previous_clock_ = platform::set_active_clock(&clock_);
    platform::clear_exit_hooks();
  }

  void TearDown() override {
    platform::clear_exit_hooks();
    platform::set_active_clock(previous_clock_);
    bbs_.reset();
    fixture::reset_all_state();
  }

  fixture::FixtureBbs& start(const fixture::BbsPlan& plan = fixture::standard_bbs()) {
    bbs_.emplace(plan);
    orb.MAIN_DIR = plan.main_dir;
    EXPECT_EQ(read_config_dat(), 0);
    settings.LOG_PATH = fixture::log_path_of(bbs_->plan());
    settings.MAX_LOG = 200;
    fdl_state.view_file = record_view;
    install_end_line_hook();
    return *bbs_;
  }

  // A text file of the network directory, written as the test needs it.
  void write_net_lines(std::string_view name, const std::vector<std::string>& lines) {
    fixture::write_lines(bbs_->net_file(name), lines);
    platform::forget_cached_names();
  }

  void write_net_bytes(std::string_view name, std::string_view bytes) {
    fixture::write_bytes(bbs_->net_file(name), bytes);
    platform::forget_cached_names();
  }

  std::string net_bytes(std::string_view name) const {
    return fixture::text_if_there(bbs_->net_file(name));
  }

  std::vector<std::string> net_lines(std::string_view name) const {
    return fixture::lines_if_there(bbs_->net_file(name));
  }

  std::vector<fixture::Packet> packets() const {
    const auto found = bbs_->packets("P-ORB-1.NET");
    EXPECT_TRUE(found.has_value()) << "the packet file ends inside a packet";
    return found.value_or(std::vector<fixture::Packet>{});
  }

  // The network log's texts, newest first, without their date and time.
  std::vector<std::string> network_log() const {
    std::vector<std::string> texts;
    for (const std::string& line : net_lines("KESTREL.LOG")) {
      const std::size_t at = line.find("  ");
      texts.push_back(at == std::string::npos ? line : line.substr(at + 2));
    }
    return texts;
  }

  std::string program_log() const { return fixture::text_if_there(bbs_->root() / "ORB.LOG"); }

  // The names of the network directory, to see that no temporary file stays behind.
  std::vector<std::string> net_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(bbs_->net_dir())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::optional<fixture::ActiveBbs> bbs_;
  platform::FakeClock clock_{kNow};
  platform::Clock* previous_clock_ = nullptr;
};

} // namespace fdl_test
