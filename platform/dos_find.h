// Find-first / find-next over a DOS pattern, and directory listing for the file picker.
//
// The pattern's directory part is a DOS path (resolved as dos_path.h does); its last
// component is matched against every name of that directory without regard to case, '*'
// standing for any run of characters and '?' for exactly one. A pattern ending in ".*"
// also matches names without a point, so "*.*" matches every name, as on DOS.
//
// Linux has no hidden or system attribute: every regular file counts as a normal file
// (names starting with a point included). A file its owner cannot write carries the
// read-only attribute. Entries that are neither regular files nor directories (devices,
// pipes, sockets, dangling links) are never reported; "." and ".." are not reported by
// find_first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// DOS file attributes: the bits of FoundFile::attribute and of a search's attributes.
enum DosAttribute : unsigned {
  kAttrNormal = 0x00,
  kAttrReadOnly = 0x01,
  kAttrHidden = 0x02,
  kAttrSystem = 0x04,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

struct FoundFile {
  std::string name;       // as stored on the host
  unsigned attribute = 0; // kAttr... bits
  std::uint32_t size = 0; // bytes; files of 4 GiB and more show 0xFFFFFFFF
  std::uint16_t date = 0; // DOS date: (year - 1980) << 9 | month << 5 | day
  std::uint16_t time = 0; // DOS time: hour << 11 | minute << 5 | second / 2
};

// The state of one search, as DOS's find block. Matches are taken when find_first runs,
// sorted by name (case folded, then as stored).
class FindSearch {
public:
  // Starts a search; directories are reported only when the attributes include
  // kAttrDirectory. 0 with the first match in found(), -1 when nothing matches, the
  // pattern cannot be mapped or the directory cannot be read (a drive that is not ready
  // goes through the critical-error hook first).
  int find_first(std::string_view dos_pattern, unsigned attributes);
  // 0 with the next match in found(), -1 when there is none left.
  int find_next();
  // The current match (an empty entry before the first successful call).
  [[nodiscard]] const FoundFile& found() const;

private:
  std::vector<FoundFile> matches_;
  std::size_t next_ = 0;
};

// Whole-name DOS wildcard match, ASCII case ignored.
[[nodiscard]] bool dos_name_matches(std::string_view pattern, std::string_view name);

struct DirectoryEntry {
  std::string name; // as stored on the host
  bool is_directory = false;
};

// The file picker's listing of the directory of a DOS pattern such as "C:\BBS\*.*": every
// file matching the pattern and every subdirectory (whatever the pattern), plus ".." below
// the drive's root, sorted by name. 0 on success; -1 when the pattern cannot be mapped or
// the directory cannot be read; a drive that is not ready goes through the critical-error
// hook first.
int list_directory(std::string_view dos_pattern, std::vector<DirectoryEntry>& entries);

} // namespace platform
