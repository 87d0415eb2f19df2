// Helpers shared by the platform tests: a temporary directory tree and a clean DOS state.
#pragma once

#include "dos_path.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace platform_test {

// A new directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orb-test-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
      char* real = realpath(made, nullptr);
      path_ = real != nullptr ? real : made;
      std::free(real);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string operator/(const std::string& relative) const {
    return path_ + "/" + relative;
  }

private:
  std::string path_;
};

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keeps a test's drive map and current directory from leaking into the next test.
class DosStateGuard {
public:
  DosStateGuard() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr) {
      cwd_ = buffer;
    }
  }
  DosStateGuard(const DosStateGuard&) = delete;
  DosStateGuard& operator=(const DosStateGuard&) = delete;
  ~DosStateGuard() {
    if (!cwd_.empty() && chdir(cwd_.c_str()) != 0) {
      std::abort();
    }
    platform::set_drive_map(platform::DriveMap::from_environment());
  }

private:
  std::string cwd_;
};

// A drive map with C: at one host directory.
inline platform::DriveMap drive_c_at(const std::string& root) {
  platform::DriveMap map;
  map.set_root(2, root);
  return map;
}

} // namespace platform_test
