// Loading the table of received lists: a list directory of N lists and a node list of N
// nodes. The load reads the node list once; the comparison names each list by a get_name
// call of its own, a pass over the node list per list, which grows with N squared.
#include "list_ages.h"

#include "bbs_config.h"
#include "dos_path.h"
#include "fixture_bbs.h"
#include "program_state.h"
#include "window_kit.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

// A BBS with `count` other nodes (numbers 2, 4, 6, ...) and a list of each, written once per
// size, the program state pointing at it and the current directory in its main directory.
class ListTree {
public:
  explicit ListTree(int count) {
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.nodes.clear();
    plan.received_lists.clear();
    for (int i = 1; i <= count; ++i) {
      const auto node = static_cast<std::uint16_t>(2 * i);
      plan.nodes.push_back({node, "", "System " + std::to_string(node)});
      plan.received_lists.push_back({"L" + std::to_string(node) + ".FTS", i % 30, {"KESTREL"}});
    }
    plan.node = 60001;
    bbs_ = std::make_unique<fixture::FixtureBbs>(plan);
    env_ = std::make_unique<fixture::ScopedEnvironment>(bbs_->environment());
    platform::set_drive_map(platform::DriveMap::from_environment());
    fs::current_path(bbs_->main_dir());
    reset_program_state();
    reset_bbs_data();
    orb.netpath = plan.net_dir;
    orb.net_sysnum = plan.node;
    settings.alt_path = fixture::alt_path_of(plan);
    kit::use_test_backend();
  }

private:
  std::unique_ptr<fixture::FixtureBbs> bbs_;
  std::unique_ptr<fixture::ScopedEnvironment> env_;
};

void load_table(benchmark::State& state) {
  const ListTree tree(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    choose_lists2(1);
    benchmark::DoNotOptimize(received_lists.flist.data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(load_table)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void name_each_list_by_get_name(benchmark::State& state) {
  const ListTree tree(static_cast<int>(state.range(0)));
  choose_lists2(1);
  for (auto _ : state) {
    for (const FileListEntry& list : received_lists.flist) {
      benchmark::DoNotOptimize(get_name(list.node));
    }
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(name_each_list_by_get_name)
    ->Arg(1000)
    ->Arg(4000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
