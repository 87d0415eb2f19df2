#include "fuzz/fuzz_bbs.h"

#include "bbsdata/bbs_config.h"
#include "fixture/fixture_files.h"
#include "fixture/state_reset.h"
#include "handlercfg/handler_config.h"
#include "kit/window_kit.h"
#include "outbound/packet_writer.h"
#include "platform/dos_path.h"
#include "services/program_state.h"

#include <map>
#include <system_error>
#include <vector>

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// What start-up left, put back before every input.
struct StartState {
  services::ProgramState orb;
  services::HandlerSettings settings;
  bbsdata::BbsData bbs_data;
  outbound::RequestRecord file_header;
};

StartState& start_state() {
  static StartState state;
  return state;
}

// The fixture's content of the files the inputs replace, read before the first input.
std::map<fs::path, std::vector<std::uint8_t>>& original_files() {
  static std::map<fs::path, std::vector<std::uint8_t>> files;
  return files;
}

void remove_quietly(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
}

} // namespace

FuzzBbs& FuzzBbs::get() {
  static FuzzBbs tree;
  return tree;
}

FuzzBbs::FuzzBbs() : environment_(bbs_.environment()) {
  environment_.unset("WWIV_INSTANCE");
  platform::set_drive_map(platform::DriveMap::from_environment());
  fs::current_path(bbs_.main_dir());
  kit::use_test_backend();
  fixture::reset_all_state();
  orb.MAIN_DIR = bbs_.plan().main_dir;
  orb.HOME_DIR = bbs_.plan().main_dir;
  bbsdata::bbs_data.reread_handler_config = chk_cfg;
  read_config_dat();
  // The inputs are read by the readers of the targets; a NETWORKS.DAT input must not reread
  // ZENDAR.CFG through the hook (the ZENDAR.CFG targets call chk_cfg themselves).
  bbsdata::bbs_data.reread_handler_config = nullptr;
  start_state() = {orb, settings, bbsdata::bbs_data, file_header};
}

void FuzzBbs::begin_input() {
  const StartState& state = start_state();
  orb = state.orb;
  settings = state.settings;
  bbsdata::bbs_data = state.bbs_data;
  file_header = state.file_header;
  kit::use_test_backend();
  platform::forget_cached_names();
  fs::current_path(bbs_.main_dir());
  remove_quietly(bbs_.root() / "ORB.LOG");
  remove_quietly(bbs_.net_file("KESTREL.LOG"));
  remove_quietly(bbs_.net_file("P-ORB-1.NET"));
  // The stand-in sender keeps a record of every job; the inputs must not pile them up.
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(bbs_.herald_jobs_dir(), ignored)) {
    remove_quietly(entry.path());
  }
}

void FuzzBbs::begin_input(const fs::path& file, std::span<const std::uint8_t> bytes) {
  begin_input();
  put(file, bytes);
}

void FuzzBbs::begin_input(FileOf file_of, std::string_view name,
                          std::span<const std::uint8_t> bytes) {
  FuzzBbs& tree = get();
  tree.begin_input((tree.bbs_.*file_of)(name), bytes);
}

void FuzzBbs::put(const fs::path& file, std::span<const std::uint8_t> bytes) {
  auto& originals = original_files();
  if (!originals.contains(file)) {
    std::error_code missing;
    originals[file] =
        fs::exists(file, missing) ? fixture::read_bytes(file) : std::vector<std::uint8_t>{};
  }
  fixture::write_bytes(file, bytes);
}

void FuzzBbs::put(const fs::path& file, std::string_view bytes) {
  put(file, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void FuzzBbs::restore(const fs::path& file) {
  const auto& originals = original_files();
  if (const auto found = originals.find(file); found != originals.end()) {
    fixture::write_bytes(file, found->second);
  }
}

} // namespace fuzz
