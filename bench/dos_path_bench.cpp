// Repeated look-ups of DOS names in a large directory: each should cost a hash look-up, not
// a directory scan.
#include "platform/dos_path.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

class BenchTree {
public:
  BenchTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orb-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) {
      root_ = pattern;
      std::filesystem::create_directories(root_ + "/Files");
      for (int i = 0; i < kFiles; ++i) {
        std::ofstream(root_ + "/Files/file" + std::to_string(i) + ".zip");
      }
      // A directory that changed within the last seconds is read again on every miss;
      // the benchmark measures the settled case.
      timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
      utimensat(AT_FDCWD, (root_ + "/Files").c_str(), times, 0);
      utimensat(AT_FDCWD, root_.c_str(), times, 0);
      platform::DriveMap map;
      map.set_root(2, root_);
      platform::set_drive_map(map);
    }
  }
  BenchTree(const BenchTree&) = delete;
  BenchTree& operator=(const BenchTree&) = delete;
  ~BenchTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  static constexpr int kFiles = 5000;

private:
  std::string root_;
};

void resolve_existing_names(benchmark::State& state) {
  BenchTree tree;
  int i = 0;
  for (auto _ : state) {
    std::string dos = "C:\\FILES\\FILE" + std::to_string(i++ % BenchTree::kFiles) + ".ZIP";
    benchmark::DoNotOptimize(platform::resolve_dos_path(dos));
  }
}
BENCHMARK(resolve_existing_names);

void resolve_missing_names(benchmark::State& state) {
  BenchTree tree;
  int i = 0;
  for (auto _ : state) {
    std::string dos = "C:\\FILES\\NEW" + std::to_string(i++) + ".ZIP";
    benchmark::DoNotOptimize(platform::resolve_dos_path(dos));
  }
}
BENCHMARK(resolve_missing_names);

} // namespace

BENCHMARK_MAIN();
