#include "platform/dos_path.h"

#include "platform/environment_lookup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace platform {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

// Gives `take` each name of a DOS path in order: "\" and "/" separate, empty names and "."
// are dropped, ".." comes as it is, and the points that end any other name are dropped (DOS
// ignores them: "README." is the file README, which is how a name without an extension comes
// out of its padded 8.3 form). False as soon as `take` gives false.
template <typename Take> [[nodiscard]] bool for_each_dos_name(std::string_view text, Take take) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !is_separator(text[end])) {
      ++end;
    }
    std::string_view part = text.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") {
      continue;
    }
    while (part != ".." && part.size() > 1 && part.back() == '.') {
      part.remove_suffix(1);
    }
    if (!take(part)) {
      return false;
    }
  }
  return true;
}

// Characters no DOS name can hold; '*' and '?' are wildcards, which only a search takes.
bool valid_dos_name(std::string_view name) {
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' ||
        c == '|') {
      return false;
    }
  }
  return true;
}

// Removes "." and empty components and applies ".." lexically (never above "/").
std::string normalise_host_path(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) {
      end = path.size();
    }
    std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string result;
  for (auto part : parts) {
    result += '/';
    result += part;
  }
  return result.empty() ? std::string("/") : result;
}

bool has_prefix_dir(std::string_view path, std::string_view root) {
  if (root == "/") {
    return !path.empty() && path.front() == '/';
  }
  return path.size() >= root.size() && path.substr(0, root.size()) == root &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::string parent_of(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

std::string host_cwd() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) {
    return {};
  }
  return buffer;
}

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Hashing of names for look-ups by string_view without building a string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// The names of a directory that fold to one name: the lowest in byte order and the others.
struct Names {
  std::string lowest;
  std::vector<std::string> others;
};

// The names of one directory by their folded form, in one table: the entries in the order
// they came and an open-addressed index of them, so that a look-up in a directory of
// 100,000 names touches two places in memory instead of a chain of nodes. A removed entry
// is left empty in place (no folded name matches it) until a name whose look-up passes it
// takes it over, so that a name made and removed over and over (a temporary file's) keeps
// its look-up as short as it was.
class FoldedNames {
public:
  [[nodiscard]] const Names* find(std::string_view folded) const {
    if (slots_.empty()) {
      return nullptr;
    }
    const std::uint32_t hash = hash_of(folded);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.entry == 0) {
        return nullptr;
      }
      const Names& names = entry(slot.entry - 1);
      if (slot.hash == hash && folds_to(names.lowest, folded)) {
        return &names;
      }
    }
  }

  [[nodiscard]] Names* find(std::string_view folded) {
    return const_cast<Names*>(std::as_const(*this).find(folded));
  }

  // The entry of a folded name, made empty when there was none (second: made).
  std::pair<Names*, bool> try_emplace(std::string_view folded) {
    if (Names* names = find(folded)) {
      return {names, false};
    }
    const std::uint32_t hash = hash_of(folded);
    if (Slot* removed = removed_on_path(hash)) {
      removed->hash = hash;
      return {&entry(removed->entry - 1), true};
    }
    if ((count_ + 1) * 2 > slots_.size()) {
      grow();
    }
    if (count_ % kBlock == 0) {
      blocks_.push_back(std::make_unique<Names[]>(kBlock));
    }
    Names& names = blocks_.back()[count_ % kBlock];
    ++count_;
    place(hash, static_cast<std::uint32_t>(count_));
    return {&names, true};
  }

  static void erase(Names& names) {
    names.lowest.clear();
    names.others.clear();
  }

private:
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0; // index + 1 of the entry; 0 for a free slot
  };

  static std::uint32_t hash_of(std::string_view folded) {
    const std::size_t hash = std::hash<std::string_view>{}(folded);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
  }

  static bool folds_to(std::string_view stored, std::string_view folded) {
    return stored.size() == folded.size() &&
           std::equal(stored.begin(), stored.end(), folded.begin(),
                      [](char a, char b) { return fold_dos_char(a) == b; });
  }

  // The first slot on the look-up path of `hash` whose entry was removed, if any before the
  // free slot that ends the path: a name put there is found by its look-up.
  Slot* removed_on_path(std::uint32_t hash) {
    if (slots_.empty()) {
      return nullptr;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask; slots_[at].entry != 0; at = (at + 1) & mask) {
      if (entry(slots_[at].entry - 1).lowest.empty()) {
        return &slots_[at];
      }
    }
    return nullptr;
  }

  void place(std::uint32_t hash, std::uint32_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    while (slots_[at].entry != 0) {
      at = (at + 1) & mask;
    }
    slots_[at] = Slot{hash, entry};
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
      if (slot.entry != 0) {
        place(slot.hash, slot.entry);
      }
    }
  }

  // The entries in blocks that never move, so that a directory's names are not copied (and
  // held twice) as it grows.
  static constexpr std::size_t kBlock = 256;

  [[nodiscard]] const Names& entry(std::size_t index) const {
    return blocks_[index / kBlock][index % kBlock];
  }
  [[nodiscard]] Names& entry(std::size_t index) { return blocks_[index / kBlock][index % kBlock]; }

  std::vector<std::unique_ptr<Names[]>> blocks_;
  std::size_t count_ = 0;
  std::vector<Slot> slots_;
};

// The names of the directories looked up so far, keyed by their host path. A name that
// exists as written is taken without a listing; only a name that does not is looked for
// among the other spellings of its directory, which is read once and then kept true across
// the program's own creations, removals and renames (OwnEntryChange). A listing is read
// again when a name is missing from it and the directory has changed in another way since
// (its time stamp, inode or device moved), or when it was read so shortly after another
// program's change that a later change might not have moved the time stamp (file system
// clocks are coarse). Every reading, forgetting or dropping of a listing moves the
// generation on, so what was worked out from the listings can be trusted exactly as long as
// the generation stays and none of the names it went through was removed.
class NameCache {
public:
  struct Listing {
    std::int64_t mtime_ns = 0;
    ino_t inode = 0;
    dev_t device = 0;
    // Read within the file system's time-stamp step of another program's change.
    bool racy = false;
    // The time stamp the program's own last change gave the directory (0: none seen).
    std::int64_t own_mtime_ns = 0;
    // Folded name -> the names as stored.
    FoldedNames names;
  };

  // The stored name of `name` in the host directory `dir`, or null when it holds none.
  const std::string* find(const std::string& dir, std::string_view name, Lookup lookup) {
    fold_into(folded_, name);
    auto it = dirs_.find(std::string_view(dir));
    if (it != dirs_.end() && lookup == Lookup::cached) {
      if (const std::string* hit = pick(it->second, folded_, name)) {
        return hit;
      }
    }
    // The name as written wins over every other spelling: a directory not read yet, or one
    // looked at afresh, need not be read for it.
    bool looked_as_written = false;
    if (it == dirs_.end() || lookup == Lookup::fresh) {
      if (exists_as_written(dir, name)) {
        return found_as_written(it, name);
      }
      looked_as_written = true;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (it != dirs_.end()) {
        dirs_.erase(it);
        ++generation_;
      }
      return nullptr;
    }
    if (it != dirs_.end() && !changed_elsewhere(it->second, st) && !it->second.racy) {
      return pick(it->second, folded_, name);
    }
    if (!looked_as_written && exists_as_written(dir, name)) {
      return found_as_written(it, name);
    }
    std::int64_t own_mtime_ns = 0;
    if (it == dirs_.end()) {
      if (dirs_.size() >= kMaxDirectories) {
        dirs_.clear();
      }
    } else {
      own_mtime_ns = it->second.own_mtime_ns;
    }
    ++generation_;
    Listing listing;
    listing.own_mtime_ns = own_mtime_ns;
    if (!read_directory(dir, st, listing)) {
      dirs_.erase(dir);
      return nullptr;
    }
    it = dirs_.insert_or_assign(dir, std::move(listing)).first;
    return pick(it->second, folded_, name);
  }

  // As find, for a directory whose listing is at hand and still current (the generation has
  // not moved since it was taken): a name it holds costs one hash look-up.
  const std::string* find_in(const Listing& listing, const std::string& dir,
                             std::string_view name) {
    fold_into(folded_, name);
    if (const std::string* hit = pick(listing, folded_, name)) {
      return hit;
    }
    return find(dir, name, Lookup::cached);
  }

  [[nodiscard]] const Listing* listing(const std::string& dir) const {
    const auto it = dirs_.find(std::string_view(dir));
    return it == dirs_.end() ? nullptr : &it->second;
  }

  [[nodiscard]] std::uint64_t generation() const { return generation_; }

  void clear() {
    dirs_.clear();
    ++generation_;
  }

  void forget(std::string_view dir) {
    const auto it = dirs_.find(dir);
    if (it != dirs_.end()) {
      dirs_.erase(it);
      ++generation_;
    }
  }

  // Before the program changes an entry of `dir`: true when the directory's listing is kept
  // and nothing else changed the directory since, so that the change can be entered into
  // the listing. A listing that another change has made stale is dropped.
  bool begin_own_change(const std::string& dir) {
    const auto it = dirs_.find(std::string_view(dir));
    if (it == dirs_.end()) {
      return false;
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || changed_elsewhere(it->second, st)) {
      dirs_.erase(it);
      ++generation_;
      return false;
    }
    return true;
  }

  // After the program's own change: the entry `removed` of `dir` is gone and the entry
  // `created` now exists (either may be empty for none), and the directory's new time stamp
  // is the program's.
  void end_own_change(const std::string& dir, std::string_view removed, std::string_view created) {
    const auto it = dirs_.find(std::string_view(dir));
    if (it == dirs_.end()) {
      return;
    }
    Listing& listing = it->second;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0) {
      dirs_.erase(it);
      ++generation_;
      return;
    }
    listing.mtime_ns = nanoseconds(st.st_mtim);
    listing.own_mtime_ns = listing.mtime_ns;
    listing.inode = st.st_ino;
    listing.device = st.st_dev;
    std::string folded;
    if (!removed.empty()) {
      fold_into(folded, removed);
      erase_name(listing, folded, removed);
    }
    if (!created.empty()) {
      fold_into(folded, created);
      insert_name(listing, folded, created);
    }
  }

private:
  static constexpr std::size_t kMaxDirectories = 512;
  // FAT keeps times in two-second steps, and a network file system's times come from its
  // server; local Linux file systems step by a clock tick of a few milliseconds.
  static constexpr std::int64_t kCoarseStepNs = 2000000000;
  static constexpr std::int64_t kFineStepNs = 100000000;

  static void fold_into(std::string& folded, std::string_view name) {
    folded.assign(name);
    for (auto& c : folded) {
      c = fold_dos_char(c);
    }
  }

  static const std::string* pick(const Listing& listing, const std::string& folded,
                                 std::string_view written) {
    const Names* found = listing.names.find(folded);
    if (found == nullptr) {
      return nullptr;
    }
    const Names& names = *found;
    if (names.lowest == written) {
      return &names.lowest;
    }
    for (const auto& stored : names.others) {
      if (stored == written) {
        return &stored;
      }
    }
    return &names.lowest;
  }

  static void insert_name(Listing& listing, const std::string& folded, std::string_view name) {
    auto [entry, added] = listing.names.try_emplace(folded);
    Names& names = *entry;
    if (added) {
      names.lowest = name;
    } else if (names.lowest == name ||
               std::find(names.others.begin(), names.others.end(), name) != names.others.end()) {
      return;
    } else if (name < names.lowest) {
      names.others.push_back(std::move(names.lowest));
      names.lowest = name;
    } else {
      names.others.emplace_back(name);
    }
  }

  static void erase_name(Listing& listing, const std::string& folded, std::string_view name) {
    Names* found = listing.names.find(folded);
    if (found == nullptr) {
      return;
    }
    Names& names = *found;
    if (names.lowest != name) {
      std::erase(names.others, name);
      return;
    }
    if (names.others.empty()) {
      FoldedNames::erase(names);
      return;
    }
    const auto next = std::min_element(names.others.begin(), names.others.end());
    names.lowest = std::move(*next);
    names.others.erase(next);
  }

  using Directories = std::unordered_map<std::string, Listing, NameHash, std::equal_to<>>;

  // A name that exists as written, entered into its directory's listing when there is one.
  const std::string* found_as_written(Directories::iterator it, std::string_view name) {
    if (it != dirs_.end()) {
      insert_name(it->second, folded_, name);
      return pick(it->second, folded_, name);
    }
    exact_.assign(name);
    return &exact_;
  }

  static bool exists_as_written(const std::string& dir, std::string_view name) {
    std::string path;
    path.reserve(dir.size() + name.size() + 1);
    path.assign(dir);
    if (path.empty() || path.back() != '/') {
      path += '/';
    }
    path.append(name);
    struct stat st {};
    return fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  static bool changed_elsewhere(const Listing& listing, const struct stat& st) {
    return nanoseconds(st.st_mtim) != listing.mtime_ns || st.st_ino != listing.inode ||
           st.st_dev != listing.device;
  }

  static std::int64_t time_stamp_step(int dir_fd) {
    struct statfs fs {};
    if (fstatfs(dir_fd, &fs) != 0) {
      return kCoarseStepNs;
    }
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x4d44UL:     // FAT
    case 0x2011bab0UL: // exFAT
    case 0x5346544eUL: // NTFS
    case 0x7366746eUL: // NTFS (ntfs3)
    case 0x65735546UL: // FUSE
    case 0x6969UL:     // NFS
    case 0x517bUL:     // SMB
    case 0xff534d42UL: // CIFS
    case 0xfe534d42UL: // SMB2
      return kCoarseStepNs;
    default:
      return kFineStepNs;
    }
  }

  static bool read_directory(const std::string& dir, const struct stat& st, Listing& listing) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    DIR* handle = opendir(dir.c_str());
    if (handle == nullptr) {
      return false;
    }
    listing.mtime_ns = nanoseconds(st.st_mtim);
    listing.inode = st.st_ino;
    listing.device = st.st_dev;
    // A change the program made itself last is no other program's: its listing holds.
    listing.racy = listing.mtime_ns != listing.own_mtime_ns &&
                   listing.mtime_ns + time_stamp_step(dirfd(handle)) > nanoseconds(now);
    std::string folded;
    while (const dirent* entry = readdir(handle)) {
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      fold_into(folded, name);
      insert_listed_name(listing, folded, name);
    }
    closedir(handle);
    return true;
  }

  // insert_name for a fresh listing, whose names come once each.
  static void insert_listed_name(Listing& listing, const std::string& folded,
                                 std::string_view name) {
    auto [entry, added] = listing.names.try_emplace(folded);
    Names& names = *entry;
    if (added) {
      names.lowest = name;
    } else if (name < names.lowest) {
      names.others.push_back(std::move(names.lowest));
      names.lowest = name;
    } else {
      names.others.emplace_back(name);
    }
  }

  Directories dirs_;
  std::uint64_t generation_ = 0;
  std::string folded_; // the name being looked up, folded (kept to reuse its storage)
  std::string exact_;  // a name found as written in a directory without a listing
};

// The resolution of the directory part of the last absolute path resolved, when every one
// of its components was found: a run of names in one directory then costs one look-up
// each. It holds while the name cache's generation stays and the program removes none of
// its directories.
struct DirectoryMemo {
  bool valid = false;
  std::string dos_dir;  // the path up to and with its last separator, as written
  std::string host_dir; // its host directory
  const NameCache::Listing* listing = nullptr; // its listing, when it has been read
  std::uint64_t generation = 0;
};

// What DOS itself keeps for the process: the drive map, the current directory of each
// drive that is not current, and the names seen in each directory.
struct DosState {
  std::optional<DriveMap> map;
  DriveDirectories drive_dirs;
  NameCache names;
  DirectoryMemo memo;
};

DosState& dos_state() {
  static DosState state;
  return state;
}

std::string drive_root_or_cwd(const DriveMap& map, int drive, std::string_view cwd,
                              const DriveDirectories& dirs) {
  if (map.drive_of(cwd) == drive) {
    return std::string(cwd);
  }
  const std::string& remembered = dirs[static_cast<std::size_t>(drive)];
  if (!remembered.empty() && has_prefix_dir(remembered, map.root(drive))) {
    return remembered;
  }
  return map.root(drive);
}

} // namespace

DriveMap DriveMap::from_environment() {
  DriveMap map;
  bool any = false;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    std::string name = "ORB_DRIVE_";
    name += static_cast<char>('A' + drive);
    auto value = env_value(name.c_str());
    if (value && !value->empty() && value->front() == '/') {
      map.set_root(drive, *value);
      any = true;
    }
  }
  if (!any) {
    map.set_root(2, "/");
  }
  return map;
}

void DriveMap::set_root(int drive, std::string_view host_root) {
  if (drive < 0 || drive >= kDriveCount) {
    return;
  }
  auto& root = roots_[static_cast<std::size_t>(drive)];
  if (host_root.empty() || host_root.front() != '/') {
    root.clear();
    return;
  }
  root = normalise_host_path(host_root);
  if (char* real = realpath(root.c_str(), nullptr)) {
    root = real;
    std::free(real);
  }
}

const std::string& DriveMap::root(int drive) const {
  static const std::string none;
  return drive < 0 || drive >= kDriveCount ? none : roots_[static_cast<std::size_t>(drive)];
}

bool DriveMap::mapped(int drive) const {
  return !root(drive).empty();
}

int DriveMap::drive_of(std::string_view host_path) const {
  int best = -1;
  std::size_t best_length = 0;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const auto& root = roots_[static_cast<std::size_t>(drive)];
    if (!root.empty() && has_prefix_dir(host_path, root) &&
        (best < 0 || root.size() > best_length)) {
      best = drive;
      best_length = root.size();
    }
  }
  return best;
}

const DriveMap& drive_map() {
  auto& state = dos_state();
  if (!state.map) {
    state.map = DriveMap::from_environment();
  }
  return *state.map;
}

void set_drive_map(DriveMap map) {
  auto& state = dos_state();
  state.map = std::move(map);
  state.drive_dirs = {};
  state.names.clear();
}

std::string MappedPath::joined() const {
  std::string path = base;
  for (const auto& component : components) {
    if (path.empty() || path.back() != '/') {
      path += '/';
    }
    path += component;
  }
  if (trailing_separator && (path.empty() || path.back() != '/')) {
    path += '/';
  }
  return path;
}

std::optional<MappedPath> map_dos_path(std::string_view dos, const DriveMap& map,
                                       std::string_view host_cwd,
                                       const DriveDirectories& drive_dirs) {
  if (dos.empty() || dos.size() > kMaxDosPath) {
    return std::nullopt;
  }
  MappedPath mapped;
  std::string_view rest = dos;
  std::string clamp;
  int cwd_drive = map.drive_of(host_cwd);
  if (dos.size() >= 2 && dos[1] == ':') {
    char letter = fold_dos_char(dos[0]);
    if (letter < 'A' || letter > 'Z') {
      return std::nullopt;
    }
    mapped.drive = letter - 'A';
    if (!map.mapped(mapped.drive)) {
      return std::nullopt;
    }
    rest = dos.substr(2);
    clamp = map.root(mapped.drive);
    mapped.base = !rest.empty() && is_separator(rest.front())
                      ? clamp
                      : drive_root_or_cwd(map, mapped.drive, host_cwd, drive_dirs);
  } else if (is_separator(dos.front())) {
    if (cwd_drive < 0) {
      return std::nullopt;
    }
    mapped.drive = cwd_drive;
    clamp = map.root(cwd_drive);
    mapped.base = clamp;
  } else {
    if (host_cwd.empty()) {
      return std::nullopt;
    }
    mapped.drive = cwd_drive;
    clamp = cwd_drive >= 0 ? map.root(cwd_drive) : std::string("/");
    mapped.base = std::string(host_cwd);
  }

  const bool valid = for_each_dos_name(rest, [&](std::string_view part) {
    if (part == "..") {
      if (!mapped.components.empty()) {
        mapped.components.pop_back();
      } else if (mapped.base.size() > clamp.size()) {
        mapped.base = parent_of(mapped.base);
      }
      return true;
    }
    if (!valid_dos_name(part)) {
      return false;
    }
    mapped.components.emplace_back(part);
    return true;
  });
  if (!valid) {
    return std::nullopt;
  }
  mapped.trailing_separator = is_separator(dos.back()) && !mapped.components.empty();
  return mapped;
}

namespace {

// The last component of a path as map_dos_path takes it (trailing points dropped), when it
// is an ordinary name; empty for "", "." and "..", which change the directory instead.
std::string_view plain_last_name(std::string_view name) {
  if (name == "." || name == "..") {
    return {};
  }
  while (name.size() > 1 && name.back() == '.') {
    name.remove_suffix(1);
  }
  return name == "." ? std::string_view() : name;
}

Resolution resolve_mapped(std::string_view dos, Lookup lookup, bool absolute, std::string& host) {
  auto& state = dos_state();
  auto mapped =
      map_dos_path(dos, drive_map(), absolute ? std::string() : host_cwd(), state.drive_dirs);
  if (!mapped) {
    return Resolution::invalid;
  }
  host = mapped->base;
  bool missing = false;
  bool directory_found = false;
  const std::size_t count = mapped->components.size();
  std::size_t directory_length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& component = mapped->components[i];
    const std::string* stored = nullptr;
    directory_found = !missing;
    if (!missing) {
      stored = state.names.find(host, component, lookup);
      missing = stored == nullptr;
    }
    directory_length = host.size();
    if (host.back() != '/') {
      host += '/';
    }
    host += stored != nullptr ? *stored : component;
  }
  if (mapped->trailing_separator) {
    host += '/';
  }
  // Remembers the directory part for the next name in the same directory, when the last
  // component written is the last name mapped and the directory was found on the way.
  const std::size_t separator = dos.find_last_of("\\/");
  if (absolute && directory_found && !mapped->trailing_separator &&
      !plain_last_name(dos.substr(separator + 1)).empty()) {
    auto& memo = state.memo;
    memo.host_dir.assign(host, 0, directory_length);
    memo.listing = state.names.listing(memo.host_dir);
    memo.dos_dir.assign(dos.substr(0, separator + 1));
    memo.generation = state.names.generation();
    memo.valid = true;
  }
  return missing ? Resolution::missing : Resolution::found;
}

} // namespace

Resolution resolve_dos_path_into(std::string_view dos, std::string& host, Lookup lookup) {
  // A path with a drive and a root does not depend on the current directory.
  const bool absolute = dos.size() >= 3 && dos[1] == ':' && is_separator(dos[2]);
  auto& state = dos_state();
  const auto& memo = state.memo;
  if (absolute && lookup == Lookup::cached && dos.size() <= kMaxDosPath && memo.valid &&
      memo.generation == state.names.generation() && dos.size() > memo.dos_dir.size() &&
      dos.starts_with(memo.dos_dir)) {
    const std::string_view written = dos.substr(memo.dos_dir.size());
    const std::string_view name = plain_last_name(written);
    if (!name.empty() && written.find_first_of("\\/") == std::string_view::npos &&
        valid_dos_name(name)) {
      const std::string* stored = memo.listing != nullptr
                                      ? state.names.find_in(*memo.listing, memo.host_dir, name)
                                      : state.names.find(memo.host_dir, name, Lookup::cached);
      host = memo.host_dir;
      if (host.back() != '/') {
        host += '/';
      }
      host += stored != nullptr ? std::string_view(*stored) : name;
      return stored != nullptr ? Resolution::found : Resolution::missing;
    }
  }
  return resolve_mapped(dos, lookup, absolute, host);
}

std::optional<std::string> resolve_dos_path(std::string_view dos, Lookup lookup) {
  std::string host;
  if (resolve_dos_path_into(dos, host, lookup) == Resolution::invalid) {
    return std::nullopt;
  }
  return host;
}

std::optional<std::string> host_to_dos_path(std::string_view host_path, const DriveMap& map,
                                            std::string_view host_cwd) {
  if (host_path.empty()) {
    return std::nullopt;
  }
  std::string absolute = host_path.front() == '/'
                             ? std::string(host_path)
                             : std::string(host_cwd) + "/" + std::string(host_path);
  std::string normal = normalise_host_path(absolute);
  int drive = map.drive_of(normal);
  if (drive < 0) {
    return std::nullopt;
  }
  const std::string& root = map.root(drive);
  std::string rest = normal.substr(root == "/" ? 1 : root.size());
  if (!rest.empty() && rest.front() == '/') {
    rest.erase(0, 1);
  }
  std::string dos;
  dos += static_cast<char>('A' + drive);
  dos += ":\\";
  for (char c : rest) {
    dos += c == '/' ? '\\' : c;
  }
  if (!rest.empty() && host_path.back() == '/') {
    dos += '\\';
  }
  if (dos.size() > kMaxDosPath) {
    return std::nullopt;
  }
  return dos;
}

std::optional<std::string> host_to_dos_path(std::string_view host_path) {
  return host_to_dos_path(host_path, drive_map(), host_cwd());
}

int current_drive() {
  return drive_map().drive_of(host_cwd());
}

int set_current_drive(int drive) {
  const auto& map = drive_map();
  if (!drive_ready(drive)) {
    return -1;
  }
  std::string cwd = host_cwd();
  int current = map.drive_of(cwd);
  if (current == drive) {
    return 0;
  }
  auto& dirs = dos_state().drive_dirs;
  std::string target = drive_root_or_cwd(map, drive, cwd, dirs);
  if (chdir(target.c_str()) != 0 && chdir(map.root(drive).c_str()) != 0) {
    return -1;
  }
  if (current >= 0) {
    dirs[static_cast<std::size_t>(current)] = cwd;
  }
  return 0;
}

std::optional<std::string> current_directory(int drive) {
  const auto& map = drive_map();
  if (!map.mapped(drive)) {
    return std::nullopt;
  }
  std::string cwd = host_cwd();
  auto dos = host_to_dos_path(drive_root_or_cwd(map, drive, cwd, dos_state().drive_dirs), map, cwd);
  if (!dos) {
    return std::nullopt;
  }
  return dos->substr(3);
}

namespace {

// Adds the names of a path to the directories taken so far, as full_dos_path takes them.
void take_dos_names(std::string_view text, std::vector<std::string_view>& names) {
  // Every name is taken: the walk never stops early.
  static_cast<void>(for_each_dos_name(text, [&](std::string_view part) {
    if (part != "..") {
      names.push_back(part);
    } else if (!names.empty()) {
      names.pop_back();
    }
    return true;
  }));
}

} // namespace

std::optional<std::string> full_dos_path(std::string_view dos, int current_drive,
                                         const DosDirectoryOf& directory_of) {
  if (dos.empty()) {
    return std::nullopt;
  }
  int drive = current_drive;
  std::string_view rest = dos;
  if (dos.size() >= 2 && dos[1] == ':') {
    const char letter = fold_dos_char(dos[0]);
    if (letter < 'A' || letter > 'Z') {
      return std::nullopt;
    }
    drive = letter - 'A';
    rest.remove_prefix(2);
  }
  if (drive < 0 || drive >= kDriveCount) {
    return std::nullopt;
  }
  std::vector<std::string_view> names;
  std::optional<std::string> directory;
  if (rest.empty() || !is_separator(rest.front())) {
    directory = directory_of(drive);
    if (!directory) {
      return std::nullopt;
    }
    take_dos_names(*directory, names);
  }
  take_dos_names(rest, names);
  std::string full;
  full += static_cast<char>('A' + drive);
  full += ":\\";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      full += '\\';
    }
    full += names[i];
  }
  if (!names.empty() && !rest.empty() && is_separator(rest.back())) {
    full += '\\';
  }
  return full;
}

std::optional<std::string> full_dos_path(std::string_view dos) {
  return full_dos_path(dos, current_drive(), [](int drive) -> std::optional<std::string> {
    const auto directory = current_directory(drive);
    if (!directory) {
      return std::nullopt;
    }
    return fold_dos_name(*directory);
  });
}

int change_directory(std::string_view dos_dir) {
  auto host = resolve_dos_path(dos_dir);
  if (!host) {
    errno = ENOENT;
    return -1;
  }
  std::string cwd = host_cwd();
  if (chdir(host->c_str()) != 0) {
    return -1;
  }
  const auto& map = drive_map();
  int left = map.drive_of(cwd);
  if (left >= 0 && left != map.drive_of(host_cwd())) {
    dos_state().drive_dirs[static_cast<std::size_t>(left)] = cwd;
  }
  return 0;
}

bool drive_ready(int drive) {
  const auto& map = drive_map();
  if (!map.mapped(drive)) {
    return false;
  }
  struct stat st {};
  const auto& root = map.root(drive);
  return stat(root.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(root.c_str(), R_OK | X_OK) == 0;
}

std::vector<int> drive_table() {
  const auto& map = drive_map();
  std::vector<int> drives;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    struct stat st {};
    if (map.mapped(drive) && stat(map.root(drive).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      drives.push_back(drive);
    }
  }
  return drives;
}

DosPathSplit split_dos_path(std::string_view dos) {
  DosPathSplit split;
  if (dos.size() >= 2 && dos[1] == ':') {
    split.drive = std::string(dos.substr(0, 2));
    dos.remove_prefix(2);
  }
  std::size_t last_separator = dos.find_last_of("\\/");
  if (last_separator != std::string_view::npos) {
    split.directory = std::string(dos.substr(0, last_separator + 1));
    dos.remove_prefix(last_separator + 1);
  }
  std::size_t point = dos.find_last_of('.');
  if (point == std::string_view::npos || dos == "." || dos == "..") {
    split.name = std::string(dos);
  } else {
    split.name = std::string(dos.substr(0, point));
    split.extension = std::string(dos.substr(point));
  }
  return split;
}

std::string fold_dos_name(std::string_view name) {
  std::string folded(name);
  for (auto& c : folded) {
    c = fold_dos_char(c);
  }
  return folded;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return fold_dos_char(x) == fold_dos_char(y); });
}

OwnEntryChange::OwnEntryChange(std::string_view host_path) : OwnEntryChange(host_path, nullptr) {}

OwnEntryChange::OwnEntryChange(std::string_view host_path, const OwnEntryChange* beside) {
  while (host_path.size() > 1 && host_path.back() == '/') {
    host_path.remove_suffix(1);
  }
  const std::size_t slash = host_path.find_last_of('/');
  if (slash == std::string_view::npos || slash + 1 == host_path.size()) {
    return;
  }
  directory_.assign(slash == 0 ? std::string_view("/") : host_path.substr(0, slash));
  name_.assign(host_path.substr(slash + 1));
  tracked_ = beside != nullptr && beside->directory_ == directory_
                 ? beside->tracked_
                 : dos_state().names.begin_own_change(directory_);
}

void OwnEntryChange::created() const {
  created(name_);
}

void OwnEntryChange::created(std::string_view name) const {
  if (tracked_) {
    dos_state().names.end_own_change(directory_, {}, name);
  }
}

void OwnEntryChange::removed() const {
  if (tracked_) {
    dos_state().names.end_own_change(directory_, name_, {});
  }
  forget_resolutions_through();
}

void OwnEntryChange::forget_resolutions_through() const {
  // The directory part remembered holds unless the entry removed was one of its directories.
  auto& memo = dos_state().memo;
  if (directory_.empty() || !memo.valid) {
    return;
  }
  std::string entry = directory_;
  if (entry.back() != '/') {
    entry += '/';
  }
  entry += name_;
  if (has_prefix_dir(memo.host_dir, entry)) {
    memo.valid = false;
  }
}

OwnEntryMove::OwnEntryMove(std::string_view from, std::string_view to)
    : leaving_(from), arriving_(to, &leaving_) {}

void OwnEntryMove::moved() const {
  if (leaving_.directory_ != arriving_.directory_) {
    leaving_.removed();
    arriving_.created();
    return;
  }
  if (leaving_.tracked_) {
    dos_state().names.end_own_change(leaving_.directory_, leaving_.name_, arriving_.name_);
  }
  leaving_.forget_resolutions_through();
}

void forget_cached_names() {
  dos_state().names.clear();
}

void forget_cached_directory(std::string_view host_dir) {
  if (host_dir.size() > 1 && host_dir.back() == '/') {
    host_dir.remove_suffix(1);
  }
  dos_state().names.forget(host_dir);
}

} // namespace platform
