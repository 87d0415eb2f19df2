// Building the BBS's own file list, timed against a baseline that does only the work no
// implementation can avoid: reading the same *.DIR bytes and stat()ing the same files by
// their host names.
//
// The generated BBS has 1,000 directories of 1,000 entries each; nine files in ten are on
// disk, named in small letters while the databases name them in capitals, so every
// existence check goes through the case-insensitive look-up. The list is built from the
// first 100, 250, 500 and 1,000 directories to show how the time grows. The tree is kept
// between runs (it takes a while to make) in the directory given as the first argument.
#include "bbs_records.h"
#include "dos_path.h"
#include "file_list_builder.h"
#include "list_records.h"
#include "program_state.h"
#include "record_layout.h"
#include "window_kit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kDirectories = 1000;
constexpr int kEntriesPerDirectory = 1000;
constexpr int kSizes[] = {100, 250, 500, 1000};
constexpr int kRuns = 3;

std::string directory_name(int dir) {
  char name[16];
  std::snprintf(name, sizeof name, "D%04d", dir);
  return name;
}

std::string base_name(int entry) {
  char name[16];
  std::snprintf(name, sizeof name, "FILE%04d", entry);
  return name;
}

bool on_disk(int entry) {
  return entry % 10 != 9;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::vector<std::uint8_t> database(int dir) {
  DirHeaderRecord header;
  header.entry_count = kEntriesPerDirectory;
  const auto head = header.encode();
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  for (int entry = 0; entry < kEntriesPerDirectory; ++entry) {
    DirEntryRecord r;
    r.file_name = base_name(entry) + ".ZIP";
    r.description = "File " + std::to_string(entry) + " of directory " + std::to_string(dir) +
                    ", a description of typical length";
    r.file_size = static_cast<std::uint32_t>(1000 + 37 * entry);
    const auto image = r.encode();
    bytes.insert(bytes.end(), image.begin(), image.end());
  }
  return bytes;
}

// DIRS.DAT and DIRLIST.FTS naming the first `count` directories, in a data directory of
// their own (the databases are hard links to the full set).
void write_size(const fs::path& root, int count) {
  const fs::path data = root / "BBS" / ("DATA" + std::to_string(count));
  fs::create_directories(data);
  std::vector<DirsRecord> dirs;
  for (int dir = 0; dir < count; ++dir) {
    DirsRecord r;
    r.name = "Directory " + std::to_string(dir);
    r.dir_file = directory_name(dir);
    r.path = "C:\\BBS\\FILES\\" + directory_name(dir) + "\\";
    dirs.push_back(r);
    const fs::path link = data / (directory_name(dir) + ".DIR");
    if (!fs::exists(link)) {
      fs::create_hard_link(root / "BBS" / "DATA" / (directory_name(dir) + ".DIR"), link);
    }
  }
  write_file(data / "DIRS.DAT", record::encode_all<DirsRecord>(dirs));
  std::string dirlist = "!REGULAR\r\n";
  for (int dir = 0; dir < count; ++dir) {
    dirlist += directory_name(dir) + "\r\n";
  }
  std::ofstream(data / "DIRLIST.FTS", std::ios::binary) << dirlist;
}

void generate(const fs::path& root) {
  const fs::path done = root / "complete";
  if (fs::exists(done)) {
    return;
  }
  std::printf("Generating %d directories of %d entries in %s ...\n", kDirectories,
              kEntriesPerDirectory, root.c_str());
  std::fflush(stdout);
  fs::create_directories(root / "BBS" / "DATA");
  fs::create_directories(root / "BBS" / "KESTREL");
  for (int dir = 0; dir < kDirectories; ++dir) {
    const fs::path files = root / "BBS" / "FILES" / directory_name(dir);
    fs::create_directories(files);
    for (int entry = 0; entry < kEntriesPerDirectory; ++entry) {
      if (!on_disk(entry)) {
        continue;
      }
      std::string name = base_name(entry) + ".zip";
      std::transform(name.begin(), name.end(), name.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
      const int fd = ::open((files / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) {
        std::perror(name.c_str());
        std::exit(1);
      }
      ::close(fd);
    }
    write_file(root / "BBS" / "DATA" / (directory_name(dir) + ".DIR"), database(dir));
  }
  for (int count : kSizes) {
    write_size(root, count);
  }
  std::ofstream(done) << "ok\n";
}

double milliseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Reads each database as the list builder does (block by block) and stats each file by
// the host name the generator gave it. Gives the number of files found.
long baseline(const fs::path& root, int count) {
  long found = 0;
  std::vector<std::uint8_t> block(512 * DirEntryRecord::kSize);
  for (int dir = 0; dir < count; ++dir) {
    const std::string database =
        (root / "BBS" / ("DATA" + std::to_string(count)) / (directory_name(dir) + ".DIR")).string();
    std::FILE* file = std::fopen(database.c_str(), "rb");
    if (file == nullptr) {
      continue;
    }
    const std::string files = (root / "BBS" / "FILES" / directory_name(dir)).string() + "/";
    std::string path;
    if (std::fread(block.data(), DirHeaderRecord::kSize, 1, file) == 1) {
      std::size_t got = 0;
      while ((got = std::fread(block.data(), DirEntryRecord::kSize, 512, file)) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
          const std::span<const std::uint8_t> entry(block.data() + i * DirEntryRecord::kSize,
                                                    DirEntryRecord::kSize);
          std::string name = record::get_text<DirEntryRecord::kFileName>(entry);
          path = files;
          for (char c : name) {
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

double time_make_list(const fs::path& root, int count, long& lines) {
  orb.data_path = "C:\\BBS\\DATA" + std::to_string(count) + "\\";
  fs::copy_file(root / "BBS" / ("DATA" + std::to_string(count)) / "DIRLIST.FTS",
                root / "BBS" / "KESTREL" / "DIRLIST.FTS", fs::copy_options::overwrite_existing);
  platform::forget_cached_names();
  kit::use_test_backend();
  const auto start = std::chrono::steady_clock::now();
  make_list();
  const double ms = milliseconds_since(start);
  std::ifstream list(root / "BBS" / "KESTREL" / "L1234.FTS", std::ios::binary);
  lines = 0;
  for (std::string line; std::getline(list, line);) {
    ++lines;
  }
  return ms;
}

} // namespace

int main(int argc, char** argv) {
  const fs::path root = fs::absolute(argc > 1 ? argv[1] : "make_list_tree");
  generate(root);

  setenv("ORB_DRIVE_C", root.c_str(), 1);
  platform::set_drive_map(platform::DriveMap::from_environment());
  fs::current_path(root / "BBS");
  reset_program_state();
  orb.MAIN_DIR = "C:\\BBS\\";
  orb.netpath = "C:\\BBS\\KESTREL\\";
  orb.thisnode = 1234;
  orb.quiet = 1;

  std::printf("%9s %11s %13s %7s %11s %13s\n", "entries", "baseline ms", "make_list ms", "ratio",
              "ns/entry", "lines written");
  for (int count : kSizes) {
    double best_base = 1e30;
    double best_list = 1e30;
    long found = 0;
    long lines = 0;
    for (int run = 0; run < kRuns; ++run) {
      const auto start = std::chrono::steady_clock::now();
      found = baseline(root, count);
      best_base = std::min(best_base, milliseconds_since(start));
      best_list = std::min(best_list, time_make_list(root, count, lines));
    }
    const long entries = static_cast<long>(count) * kEntriesPerDirectory;
    std::printf("%9ld %11.1f %13.1f %7.2f %11.0f %13ld\n", entries, best_base, best_list,
                best_list / best_base, best_list * 1e6 / static_cast<double>(entries), lines);
    if (lines != found + 2L * count) {
      std::fprintf(stderr, "the list holds %ld lines, %ld expected\n", lines, found + 2L * count);
      return 1;
    }
  }
  return 0;
}
