/*
 * Searches a directory by DOS pattern, for find-first/find-next and for the file picker's listing.
 * Both split the pattern into a host directory and a name pattern, read the directory in one go,
 * and sort the result by folded name. FindSearch keeps its matches and steps through them, so
 * find_next does no file access and needs a find_first before it. A pattern without wildcards
 * skips the scan and is looked up directly. Failures to reach the directory or the plain name
 * first give the critical-error hook a chance when the drive is not ready.
 */
#include "platform/dos_find.h"

#include "platform/critical_error.h"
#include "platform/dos_file_time.h"
#include "platform/dos_path.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Matches greedily and remembers just the latest star. On a mismatch that star takes one more
// character and matching resumes after it: for "*AB" on "AAB" the star first takes nothing, fails
// at the second A, then takes one A and the rest fits.
bool wildcard_match(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || fold_dos_char(pattern[p]) == fold_dos_char(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      // The restart point moves forward on each retry, which bounds the loop.
      n = ++resume;
    } else {
      return false;
    }
  }
  // Stars left at the end stand for an empty run.
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

bool has_wildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// A pattern split into the DOS directory to search and the name to match there.
struct SearchPlace {
  std::string host_dir;
  std::string name_pattern;
  int drive = -1;
};

// "C:\BBS\*.*" splits into "C:\BBS\" and "*.*", "C:X" into "C:" and "X", and a bare "*.TXT" is
// searched in ".". A pattern ending in a separator gives an empty name, which each caller handles
// in its own way.
std::optional<SearchPlace> place_of(std::string_view dos_pattern) {
  if (dos_pattern.empty() || dos_pattern.size() > kMaxDosPath) {
    return std::nullopt;
  }
  std::size_t start = dos_pattern.size() >= 2 && dos_pattern[1] == ':' ? 2 : 0;
  std::size_t separator = dos_pattern.find_last_of("\\/");
  std::size_t name_at =
      separator == std::string_view::npos || separator < start ? start : separator + 1;
  auto host =
      resolve_dos_path(name_at == 0 ? std::string_view(".") : dos_pattern.substr(0, name_at));
  if (!host) {
    return std::nullopt;
  }
  SearchPlace place;
  place.host_dir = *host;
  place.name_pattern = std::string(dos_pattern.substr(name_at));
  place.drive = drive_map().drive_of(*host);
  return place;
}

// An operation that failed on a drive that is not ready goes through the critical-error hook.
void report_if_not_ready(int drive) {
  // The hook changes nothing in the outcome: the callers still return -1 afterwards.
  if (drive >= 0 && drive_map().mapped(drive) && !drive_ready(drive)) {
    raise_critical_error(drive);
  }
}

std::optional<FoundFile> describe(const struct stat& st, std::string_view name) {
  FoundFile file;
  file.name = std::string(name);
  if (S_ISDIR(st.st_mode)) {
    file.attribute = kAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    file.attribute = kAttrNormal;
    // Without the cap the cast would wrap, and a file of exactly 4 GiB would show size 0.
    file.size = st.st_size >= static_cast<off_t>(std::numeric_limits<std::uint32_t>::max())
                    ? std::numeric_limits<std::uint32_t>::max()
                    : static_cast<std::uint32_t>(st.st_size);
  } else {
    return std::nullopt;
  }
  // Looks at the owner's write bit alone, not at whether this process may write; directories get
  // the attribute too.
  if ((st.st_mode & S_IWUSR) == 0) {
    file.attribute |= kAttrReadOnly;
  }
  auto stamp = dos_date_time_from(st.st_mtim.tv_sec);
  file.date = stamp.date;
  file.time = stamp.time;
  return file;
}

// The directory bit is the only one that filters, so a read-only file is reported even when the
// search did not ask for that attribute.
bool wanted(const FoundFile& file, unsigned attributes) {
  return (file.attribute & kAttrDirectory) == 0 || (attributes & kAttrDirectory) != 0;
}

// Names in the order of their folded forms (bytes compared unsigned), names that fold alike
// in their own order; folded one character at a time, without a copy.
bool by_name(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto fa = static_cast<unsigned char>(fold_dos_char(a[i]));
    const auto fb = static_cast<unsigned char>(fold_dos_char(b[i]));
    if (fa != fb) {
      return fa < fb;
    }
  }
  // Reached when one name is a prefix of the other after folding, or both fold alike. The final
  // byte comparison keeps "AB" and "ab" in a fixed order.
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

// For "READ*.*" and "README" the first try fails for want of a point; the second drops the ".*"
// and matches "READ*".
bool dos_name_matches(std::string_view pattern, std::string_view name) {
  if (wildcard_match(pattern, name)) {
    return true;
  }
  // "NAME.*" also matches a name without any extension, so "*.*" matches every name.
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == std::string_view::npos &&
         wildcard_match(pattern.substr(0, pattern.size() - 2), name);
}

int FindSearch::find_first(std::string_view dos_pattern, unsigned attributes) {
  // Clearing first means a failed search leaves found() with the empty entry, not an old match.
  matches_.clear();
  next_ = 0;
  auto place = place_of(dos_pattern);
  if (!place || place->name_pattern.empty()) {
    return -1;
  }
  if (!has_wildcard(place->name_pattern)) {
    // A plain name: one look-up through the resolver's cache instead of a directory scan.
    std::string dos(dos_pattern);
    // A cached path may no longer exist, so a failed stat leads to one fresh look-up. Once stat
    // succeeds the loop ends, even if the entry is then filtered out.
    for (auto lookup : {Lookup::cached, Lookup::fresh}) {
      auto host = resolve_dos_path(dos, lookup);
      struct stat st {};
      if (host && stat(host->c_str(), &st) == 0) {
        std::string_view stored = *host;
        // Reports the name as the host spells it, not as the caller typed it.
        stored.remove_prefix(stored.find_last_of('/') + 1);
        if (auto file = describe(st, stored); file && wanted(*file, attributes)) {
          matches_.push_back(std::move(*file));
        }
        break;
      }
    }
    if (matches_.empty()) {
      report_if_not_ready(place->drive);
    }
    // Steps onto the single match, or returns -1 when there is none.
    return find_next();
  }
  DIR* dir = opendir(place->host_dir.c_str());
  if (dir == nullptr) {
    report_if_not_ready(place->drive);
    return -1;
  }
  int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !dos_name_matches(place->name_pattern, name)) {
      continue;
    }
    struct stat st {};
    // Flag 0 follows symbolic links, so a link is described by its target. Dangling links and
    // entries deleted since readdir fail here and are skipped.
    if (fstatat(dir_fd, entry->d_name, &st, 0) != 0) {
      continue;
    }
    if (auto file = describe(st, name); file && wanted(*file, attributes)) {
      matches_.push_back(std::move(*file));
    }
  }
  closedir(dir);
  std::sort(matches_.begin(), matches_.end(),
            [](const FoundFile& a, const FoundFile& b) { return by_name(a.name, b.name); });
  return find_next();
}

// next_ is one past the current match, with 0 meaning none yet. The reference is into matches_, so
// it must not be used after another find_first.
const FoundFile& FindSearch::found() const {
  static const FoundFile none;
  return next_ == 0 ? none : matches_[next_ - 1];
}

int FindSearch::find_next() {
  // next_ stays put at the end, so found() keeps giving the last match after a -1.
  if (next_ >= matches_.size()) {
    return -1;
  }
  ++next_;
  return 0;
}

int list_directory(std::string_view dos_pattern, std::vector<DirectoryEntry>& entries) {
  entries.clear();
  auto place = place_of(dos_pattern);
  if (!place) {
    return -1;
  }
  // A bare directory such as "C:\BBS\" lists everything here, whereas find_first refuses it.
  std::string pattern = place->name_pattern.empty() ? "*.*" : place->name_pattern;
  DIR* dir = opendir(place->host_dir.c_str());
  if (dir == nullptr) {
    report_if_not_ready(place->drive);
    return -1;
  }
  std::string host_dir = place->host_dir;
  // Trailing slashes would spoil the comparison with the root below; a lone "/" is kept.
  while (host_dir.size() > 1 && host_dir.back() == '/') {
    host_dir.pop_back();
  }
  // A directory on no mapped drive counts as the root only when it is "/" itself. At the root ".."
  // is left out, so the picker offers no way above the drive.
  bool at_root = place->drive < 0 ? host_dir == "/" : host_dir == drive_map().root(place->drive);
  int dir_fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || (name == ".." && at_root)) {
      continue;
    }
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, 0) != 0) {
      continue;
    }
    // Directories are taken before the pattern is tried, which also lets ".." through.
    if (S_ISDIR(st.st_mode)) {
      entries.push_back({std::string(name), true});
    } else if (S_ISREG(st.st_mode) && dos_name_matches(pattern, name)) {
      entries.push_back({std::string(name), false});
    }
  }
  closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return by_name(a.name, b.name);
  });
  return 0;
}

} // namespace platform
