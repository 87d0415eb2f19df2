// Building the BBS's own file list, against a baseline that does only the work no
// implementation can avoid: reading the same *.DIR bytes and stat()ing the same files by
// their host names.
//
// The BBS has 1,000 directories of 1,000 entries each; nine files in ten are on disk, named
// in small letters while the databases name them in capitals, so every existence check
// goes through the case-insensitive look-up. The list is built from the first 100, 250, 500
// and 1,000 directories (DIRLIST.FTS names only those) to show how the time grows.
//
// The peak memory rows build the list of a million entries in 100 directories of 10,000
// and in 10 of 100,000, each in a fresh child process: the growth of its peak resident
// memory during make_list, against the bytes of the largest directory's entries as its
// database holds them (144 each), is to stay within twice that.
#include "bench/bbs_session.h"
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include "bbsdata/bbs_records.h"
#include "fixture/fixture_files.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "platform/record_layout.h"
#include "requests/file_list_builder.h"
#include "requests/list_records.h"
#include "services/program_state.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <span>
#include <sys/stat.h>

namespace bench {

namespace {

constexpr int kSizes[] = {100, 250, 500, 1000};

// Reads each database as the list builder does (block by block) and stats each file by the
// host name it has; with `listings`, first reads the names of each directory once, as a
// look-up without regard to case must. Gives the number of files found.
long baseline(const fs::path& root, int count, bool listings = false) {
  long found = 0;
  std::vector<std::uint8_t> block(512 * requests::DirEntryRecord::kSize);
  std::string path;
  std::vector<std::string> names;
  for (int dir = 0; dir < count; ++dir) {
    const std::string name = fixture::printf_text("D%04d", dir);
    if (listings) {
      names.clear();
      if (DIR* listing = opendir((root / "BBS" / "FILES" / name).c_str())) {
        while (const dirent* entry = readdir(listing)) {
          names.emplace_back(entry->d_name);
        }
        closedir(listing);
      }
    }
    const std::string database = (root / "BBS" / "DATA" / (name + ".DIR")).string();
    std::FILE* file = std::fopen(database.c_str(), "rb");
    if (file == nullptr) {
      continue;
    }
    const std::string files = (root / "BBS" / "FILES" / name).string() + "/";
    if (std::fread(block.data(), requests::DirHeaderRecord::kSize, 1, file) == 1) {
      std::size_t got = 0;
      while ((got = std::fread(block.data(), requests::DirEntryRecord::kSize, 512, file)) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
          const std::span<const std::uint8_t> entry(
              block.data() + i * requests::DirEntryRecord::kSize, requests::DirEntryRecord::kSize);
          path = files;
          for (const char c : record::get<&requests::DirEntryRecord::file_name>(entry)) {
            if (c != ' ') {
              path.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
            }
          }
          struct stat st {};
          found += ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
        }
      }
    }
    std::fclose(file);
  }
  return found;
}

// The program's state for building the list of the BBS whose drive C: is `root`, in its
// main directory.
void prepare_list_build(const fs::path& root) {
  const fixture::BbsPlan plan = fixture::standard_bbs();
  enter_bbs(root, plan);
  orb.netpath = plan.net_dir;
  orb.data_path = plan.data_dir;
  orb.thisnode = plan.node;
  orb.quiet = 1;
}

// A figure of this process's /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when missing.
long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field + ":")) {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

long lines_of(const fs::path& file) {
  std::ifstream list(file, std::ios::binary);
  long lines = 0;
  for (std::string line; std::getline(list, line);) {
    ++lines;
  }
  return lines;
}

} // namespace

Row make_list_row(const Options& options) {
  Row row = described_row(
      "`make_list`", "1,000 directories x 1,000 entries, 9 in 10 on disk, names in small letters",
      "read the same *.DIR bytes, `stat` the same files", 1.5);
  const fs::path root = file_list_set(options.data);
  const fixture::BbsPlan plan = fixture::standard_bbs();
  prepare_list_build(root);
  const fs::path list = fixture::host_path(root, plan.net_dir) / "L1234.FTS";

  std::string growth;
  double first_ns = 0;
  double last_ns = 0;
  bool lines_right = true;
  for (const int count : kSizes) {
    fixture::write_lines(fixture::host_path(root, plan.net_dir) / "DIRLIST.FTS",
                         dirlist_of_first(count));
    long found = 0;
    const PairTimes times = best_of(
        options.runs, [&] { found = baseline(root, count); },
        [&] {
          platform::forget_cached_names();
          kit::use_test_backend();
          make_list();
        });
    lines_right = lines_right && lines_of(list) == found + 2L * count;
    const long entries = static_cast<long>(count) * kEntriesPerDirectory;
    const double ns = times.orb_ms * 1e6 / static_cast<double>(entries);
    first_ns = first_ns == 0 ? ns : first_ns;
    last_ns = ns;
    growth += (growth.empty() ? "" : ", ") + grouped(entries) + ": " + fixed(ns, 0) + " ns (" +
              fixed(times.orb_ms / times.baseline_ms, 2) + "x)";
    row.baseline_ms = times.baseline_ms;
    row.orb_ms = times.orb_ms;
  }
  leave_bbs();

  const bool linear = last_ns <= first_ns * 1.25;
  row.met = lines_right && linear && within_target(row);
  row.figures = "per entry at " + growth + (linear ? "; linear" : "; NOT linear") +
                (lines_right ? "; every file found listed" : "; WRONG NUMBER OF LINES");
  return row;
}

Row make_list_large_row(const Options& options) {
  Row row = described_row("`make_list` in large directories",
                          "10 directories x 100,000 entries, 9 in 10 on disk, names in small "
                          "letters",
                          "read the same *.DIR bytes, list each directory once, `stat` the same "
                          "files",
                          1.3);
  const fixture::BbsPlan plan = fixture::standard_bbs();
  struct Shape {
    int directories;
    int entries;
  };
  const Shape shapes[] = {{kDirectories, kEntriesPerDirectory}, {100, 10000}, {10, 100000}};
  std::string growth;
  double first_ns = 0;
  double last_ns = 0;
  bool lines_right = true;
  for (const Shape& shape : shapes) {
    const fs::path root = shape.directories == kDirectories
                              ? file_list_set(options.data)
                              : file_list_set(options.data, shape.directories, shape.entries);
    prepare_list_build(root);
    fixture::write_lines(fixture::host_path(root, plan.net_dir) / "DIRLIST.FTS",
                         dirlist_of_first(shape.directories));
    const fs::path list = fixture::host_path(root, plan.net_dir) / "L1234.FTS";
    long found = 0;
    const PairTimes times = best_of(
        options.runs, [&] { found = baseline(root, shape.directories, true); },
        [&] {
          platform::forget_cached_names();
          kit::use_test_backend();
          make_list();
        });
    lines_right = lines_right && lines_of(list) == found + 2L * shape.directories;
    const long entries = static_cast<long>(shape.directories) * shape.entries;
    const double ns = times.orb_ms * 1e6 / static_cast<double>(entries);
    first_ns = first_ns == 0 ? ns : first_ns;
    last_ns = ns;
    growth += (growth.empty() ? "" : ", ") + grouped(shape.directories) + " x " +
              grouped(shape.entries) + ": " + fixed(ns, 0) + " ns (" +
              fixed(times.orb_ms / times.baseline_ms, 2) + "x)";
    row.baseline_ms = times.baseline_ms;
    row.orb_ms = times.orb_ms;
    leave_bbs();
  }
  const bool linear = last_ns <= first_ns * 1.25;
  row.met = lines_right && linear && within_target(row);
  row.figures = "per entry at " + growth + (linear ? "; linear" : "; NOT linear") +
                (lines_right ? "; every file found listed" : "; WRONG NUMBER OF LINES");
  return row;
}

int make_list_child(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) {
    return 2;
  }
  prepare_list_build(arguments[0]);
  kit::use_test_backend();
  // Writing 5 sets the peak back to the memory resident now, so the peak read afterwards
  // is the build's own.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long before_kb = status_kb("VmHWM");
  const double ms = time_ms([] { make_list(); });
  const long peak_kb = status_kb("VmHWM");
  if (before_kb < 0 || peak_kb < 0) {
    return 1;
  }
  const fs::path list = fixture::host_path(arguments[0], "C:\\BBS\\KESTREL\\L1234.FTS");
  std::printf("%.3f %ld %ld\n", ms, peak_kb - before_kb, lines_of(list));
  return 0;
}

Row make_list_memory_row(const Options& options, int directories, int entries) {
  Row row = described_row("`make_list` peak memory",
                          grouped(directories) + " directories x " + grouped(entries) +
                              " entries, 9 in 10 on disk, names in small letters",
                          "the largest directory's entries in memory (144 bytes each)", 2.0);
  const fs::path root = file_list_set(options.data, directories, entries);
  const double entry_bytes = static_cast<double>(entries) * requests::DirEntryRecord::kSize;

  long growth_kb = -1;
  long lines = 0;
  row.orb_ms = 1e300;
  for (int run = 0; run < options.runs; ++run) {
    const ChildRun child = run_child({self_path(), "--child", "make-list", root.string()});
    double ms = 0;
    long grown = 0;
    if (child.exit_code != 0 ||
        std::sscanf(child.output.c_str(), "%lf %ld %ld", &ms, &grown, &lines) != 3) {
      row.failure = "the build in a child process failed";
      return row;
    }
    row.orb_ms = std::min(row.orb_ms, ms);
    growth_kb = growth_kb < 0 ? grown : std::min(growth_kb, grown);
  }
  const double growth = static_cast<double>(growth_kb) * 1024.0;
  row.measured_ratio = growth / entry_bytes;
  // Every directory lists its nine files in ten, between its header and an empty line.
  const bool lines_right =
      lines == static_cast<long>(directories) * (entries - entries / 10) + 2L * directories;
  row.met = lines_right && within_target(row);
  row.figures = "peak resident memory grew by " + fixed(growth / 1048576.0, 1) +
                " MiB during the build, against " + fixed(entry_bytes / 1048576.0, 1) +
                " MiB of the largest directory's entries; ORB ms is the build's time" +
                (lines_right ? "; every file found listed" : "; WRONG NUMBER OF LINES");
  return row;
}

} // namespace bench
