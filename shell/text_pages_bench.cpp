// Index pass speed: the page starts of a large text file, to compare with `wc -l` on it.
#include "text_pages.h"

#include "platform_test_support.h"
#include "shared_file_access.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// A text of `megabytes` MiB: CR LF lines of 0 to 119 characters, some longer than a read.
void write_text(const std::string& path, int megabytes) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    return;
  }
  std::string block;
  unsigned length = 17;
  while (block.size() < (std::size_t{1} << 20)) {
    length = (length * 37 + 11) % 120;
    block.append(length, 'x');
    block += "\r\n";
  }
  for (int i = 0; i < megabytes; ++i) {
    std::fwrite(block.data(), 1, block.size(), out);
  }
  std::fclose(out);
}

void index_pass(benchmark::State& state) {
  const platform_test::TempDir dir;
  const std::string path = dir / "BIG.TXT";
  write_text(path, static_cast<int>(state.range(0)));
  const int handle = sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary);
  std::size_t pages = 0;
  for (auto _ : state) {
    const shell::PageTable starts = shell::index_text_pages(handle);
    pages = starts.size();
    benchmark::DoNotOptimize(pages);
  }
  sh_close(handle);
  state.counters["pages"] = static_cast<double>(pages);
  state.SetBytesProcessed(state.iterations() * state.range(0) * (std::int64_t{1} << 20));
}

} // namespace

BENCHMARK(index_pass)->Arg(256)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
