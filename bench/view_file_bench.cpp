// The viewer on a text of 256 MiB: the index pass and the first page shown, timed around the
// call of view_file in a child process of its own (whose peak memory is the viewer's),
// against a run of `wc -l` on the same file.
// The page starts must be those of a reference that makes the 78-character reads one by
// one, and the first page shown must hold the first 20 reads of the text stream.
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include "kit/window_kit.h"
#include "platform/shared_file_access.h"
#include "shell/text_pages.h"
#include "shell/text_viewer.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace bench {

namespace {

constexpr long kPeakLimitKb = 32 * 1024;

// The page starts of the reads made one by one: a read ends at its line end (LF, or CR LF)
// or after 78 characters, and a Ctrl-Z ends the text. The file is read byte by byte, so
// that this process stays small while the viewer's child runs.
std::vector<std::int64_t> starts_by_reads(const fs::path& path) {
  std::vector<std::int64_t> starts{0};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return starts;
  }
  std::int64_t at = 0;
  long reads = 0;
  bool ended = false;
  int c = getc_unlocked(file);
  while (!ended && c != EOF && c != 0x1A) {
    int characters = 0;
    while (characters < 78 && c != EOF) {
      if (c == 0x1A) {
        ended = true;
        break;
      }
      if (c == '\n') {
        ++at;
        c = getc_unlocked(file);
        break;
      }
      const int next = getc_unlocked(file);
      if (c == '\r' && next == '\n') {
        at += 2;
        c = getc_unlocked(file);
        break;
      }
      ++at;
      ++characters;
      c = next;
    }
    if (++reads % 20 == 0) {
      starts.push_back(at);
    }
  }
  std::fclose(file);
  return starts;
}

// The first 20 reads of the platform's text stream, as the screen rows the viewer draws them
// in: a line end starts the next row, and a row that reaches the right edge goes on in the
// next.
std::vector<std::string> first_page_rows(const fs::path& path) {
  std::vector<std::string> rows;
  std::FILE* stream = fsh_open(path.c_str(), "r");
  if (stream == nullptr) {
    return rows;
  }
  std::string row;
  char read[79];
  for (int i = 0; i < 20 && std::fgets(read, sizeof read, stream) != nullptr; ++i) {
    for (const char* c = read; *c != '\0'; ++c) {
      if (*c == '\n') {
        rows.push_back(row);
        row.clear();
        continue;
      }
      if (row.size() == 80) {
        rows.push_back(row);
        row.clear();
      }
      row += *c;
    }
  }
  fsh_close(stream);
  rows.push_back(row);
  for (std::string& r : rows) {
    r.resize(80, ' ');
  }
  return rows;
}

std::string which(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) {
      end = dirs.size();
    }
    const std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return program;
}

} // namespace

int view_file_child(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) {
    return 2;
  }
  kit::use_test_backend();
  // The test backend reads the end of its empty key queue as Esc: the viewer shows the first
  // page, waits for a key once and leaves.
  const double ms = time_ms([&] { view_file(arguments[0].c_str()); });
  if (kit::key_wait_screens().empty()) {
    return 1;
  }
  std::printf("%.3f\n", ms);
  const kit::ScreenShot& first = kit::key_wait_screens().front();
  for (int row = 0; row < kit::kRows; ++row) {
    std::printf("%s\n", first.text(row).c_str());
  }
  return 0;
}

Row view_file_row(const Options& options) {
  Row row =
      described_row("`view_file` index pass and first page",
                    "256 MiB text, mixed lines, CR LF and LF", "`wc -l` on the same file", 1.5);
  const fs::path folder = text_file_set(options.data);
  const fs::path path = folder / kTextName;

  const std::vector<std::int64_t> expected = starts_by_reads(path);
  const int handle = sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary);
  const shell::PageTable table = shell::index_text_pages(handle);
  sh_close(handle);
  bool same_starts = table.size() == expected.size();
  for (std::size_t page = 0; same_starts && page < table.size(); ++page) {
    same_starts = table.start(page) == expected[page];
  }

  const std::vector<std::string> wc{which("wc"), "-l", path.string()};
  const std::vector<std::string> viewer{self_path(), "--child", "view-file", kTextName};
  ChildRun shown;
  long peak_kb = 0;
  double call_ms = 1e300;
  const PairTimes times = best_of(
      options.runs, [&] { run_child(wc); },
      [&] {
        shown = run_child(viewer, folder.string());
        peak_kb = std::max(peak_kb, shown.peak_kb);
        call_ms = std::min(call_ms, std::strtod(shown.output.c_str(), nullptr));
      });
  row.baseline_ms = times.baseline_ms;
  row.orb_ms = call_ms;

  // The screen of the first key wait: the header, the rule, then the first page (after the
  // line with the time of the call).
  shown.output.erase(0, shown.output.find('\n') + 1);
  std::vector<std::string> screen_rows;
  for (std::size_t start = 0; start < shown.output.size();) {
    const std::size_t end = shown.output.find('\n', start);
    screen_rows.push_back(shown.output.substr(start, end - start));
    start = end == std::string::npos ? shown.output.size() : end + 1;
  }
  const std::string header = " File: " + std::string(kTextName) + "             Page 1 of " +
                             std::to_string(expected.size());
  const std::vector<std::string> page = first_page_rows(path);
  bool same_page = shown.exit_code == 0 && screen_rows.size() == 25 &&
                   screen_rows[0].starts_with(header) && page.size() <= 20;
  for (std::size_t i = 0; same_page && i < page.size(); ++i) {
    same_page = screen_rows[2 + i] == page[i];
  }

  row.met = same_starts && same_page && peak_kb < kPeakLimitKb && within_target(row);
  row.figures =
      "the call of view_file in a fresh process (the whole process " + fixed(times.orb_ms, 1) +
      " ms); peak memory " + fixed(static_cast<double>(peak_kb) / 1024.0, 1) +
      " MB (limit 32 MB); " + grouped(static_cast<long long>(expected.size())) + " pages, starts " +
      (same_starts ? "identical to" : "DIFFERENT FROM") + " the reads one by one; first page " +
      (same_page ? "as" : "NOT as") + " the text stream reads it";
  return row;
}

} // namespace bench
