// DOS drives and paths on a Linux host.
//
// The BBS files hold DOS paths ("C:\BBS\KESTREL\"). Each drive letter is mapped to a host
// directory by ORB_DRIVE_A ... ORB_DRIVE_Z; when none of them is set, C: is the host root,
// so native paths work as they are. DOS names are case-insensitive: every component of a
// path is looked up as written and then without regard to case among the entries of its
// directory. A name that exists as written is taken without reading its directory. The
// look-up keeps the names of each directory it has read in a hash table, kept true across
// the program's own changes, and reads the directory again on a miss when another program
// has changed it, so repeated look-ups cost a hash look-up each and never hide a file
// another program created meanwhile.
//
// Case is folded for ASCII letters only; other bytes (CP437 or UTF-8) compare exactly.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A DOS path holds at most 79 characters (an 80-byte buffer with its NUL).
inline constexpr std::size_t kMaxDosPath = 79;
inline constexpr int kDriveCount = 26; // 0 = A:, 1 = B:, ..., 25 = Z:

// The host directory of each drive letter. Roots are absolute, without a trailing slash
// (except "/" itself); an empty root means the drive is not mapped.
class DriveMap {
public:
  // Reads ORB_DRIVE_A ... ORB_DRIVE_Z. A value that is not an absolute path is ignored.
  // With no drive mapped at all, C: is "/". A root that exists is taken in its canonical
  // form (symbolic links resolved) so that it compares with the current directory.
  static DriveMap from_environment();

  // Maps a drive to a host directory (normalised as above); an empty root unmaps it.
  void set_root(int drive, std::string_view host_root);
  [[nodiscard]] const std::string& root(int drive) const;
  [[nodiscard]] bool mapped(int drive) const;

  // The mapped drive whose root is the longest prefix (on a component boundary) of an
  // absolute, normalised host path; the lowest letter wins a tie; -1 when none.
  [[nodiscard]] int drive_of(std::string_view host_path) const;

private:
  std::array<std::string, kDriveCount> roots_;
};

// The process's drive map, read from the environment at its first use.
const DriveMap& drive_map();
// Replaces the process's drive map (tests, or after the environment changed). Forgets the
// remembered directories of the drives and every cached directory listing.
void set_drive_map(DriveMap map);

// The current directory DOS keeps for each drive that is not the current one: a host
// directory under the drive's root, or empty for the root itself.
using DriveDirectories = std::array<std::string, kDriveCount>;

// A DOS path mapped onto the host without touching the file system.
struct MappedPath {
  std::string base;                    // existing host directory the path starts from
  std::vector<std::string> components; // the names below base, "." and ".." removed
  bool trailing_separator = false;     // the DOS path ended in "\" or "/"
  int drive = -1;                      // the drive the path lies on, -1 when none

  // base and components joined with "/"; a trailing separator is kept.
  [[nodiscard]] std::string joined() const;
};

// The pure mapping: "X:\A\B" lies under the root of X; "\A\B" (or "/A/B") under the root of
// the drive of host_cwd; "X:A" under the remembered directory of X (its root when none, or
// host_cwd when X is that drive); anything else under host_cwd. "\" and "/" both separate;
// "." is dropped and ".." goes up one level but never above the root of the path's drive.
// Fails (nullopt) for an empty path, a path longer than kMaxDosPath, an unmapped drive, a
// rooted path while host_cwd lies on no drive, or a name holding a character no DOS name
// can hold (control characters, '"', '*', ':', '<', '>', '?', '|').
[[nodiscard]] std::optional<MappedPath> map_dos_path(std::string_view dos, const DriveMap& map,
                                                     std::string_view host_cwd,
                                                     const DriveDirectories& drive_dirs);

enum class Lookup {
  cached, // trust names seen before; read a directory again only on a miss
  fresh,  // check every directory on the way for changes first (after a failed open)
};

// DOS path to host path with the case of every existing component as stored. A component
// that does not exist keeps its name as written (so a file can be created), as do the
// components after it. Where several names differ only in case, the one written exactly
// wins, else the lowest in byte order. Fails as map_dos_path does.
[[nodiscard]] std::optional<std::string> resolve_dos_path(std::string_view dos,
                                                          Lookup lookup = Lookup::cached);

// What resolve_dos_path_into found.
enum class Resolution {
  invalid, // the path does not map (as map_dos_path fails)
  missing, // a component is not in its directory, read again when it had changed
  found,   // every component is in its directory's listing (the file may have gone since)
};

// resolve_dos_path into a buffer whose storage is reused from call to call. The directory
// part of the last absolute path is remembered while no listing has been read again, so a
// run of names in one directory costs one hash look-up each. `host` is left unspecified
// when the path is invalid.
[[nodiscard]] Resolution resolve_dos_path_into(std::string_view dos, std::string& host,
                                               Lookup lookup = Lookup::cached);

// Host path to DOS form on the drive whose root is its longest prefix, e.g.
// "/srv/bbs/BBS/KESTREL/" -> "C:\BBS\KESTREL\" with ORB_DRIVE_C=/srv/bbs. A relative path is
// taken from the current directory. A trailing separator is kept. nullopt when the path
// lies on no drive or its DOS form is longer than kMaxDosPath.
[[nodiscard]] std::optional<std::string> host_to_dos_path(std::string_view host_path);
[[nodiscard]] std::optional<std::string>
host_to_dos_path(std::string_view host_path, const DriveMap& map, std::string_view host_cwd);

// The current drive (0 = A:) is the mapped drive whose root is the longest prefix of the
// process's current directory; -1 when it lies on none.
[[nodiscard]] int current_drive();

// Makes a drive current: the process's current directory moves to the directory that drive
// had when it was last left (its root the first time), and the directory of the drive left
// is remembered. 0 on success (also when the drive is current already); -1 when the drive
// is not mapped or not ready, the current drive staying as it was.
int set_current_drive(int drive);

// The current directory of a drive as DOS gives it: no drive letter, no leading or trailing
// backslash ("BBS\KESTREL", "" at the root). nullopt for an unmapped drive or when the path
// would be longer than kMaxDosPath.
[[nodiscard]] std::optional<std::string> current_directory(int drive);

// The whole DOS form of a path, as DOS's full-path call gives it: the drive letter (in
// capitals), a colon and every directory from the drive's root down to the name, "\"
// between them ("/" is taken as "\"), "." dropped, ".." taking back one directory but never
// going above the root, the points that end a name dropped (as map_dos_path takes them). A
// path without a drive lies on current_drive; one that does not start at a root continues
// the directory directory_of gives for its drive (as current_directory gives it:
// "BBS\KESTREL", "" at the root). The names are kept as written; a trailing separator is
// kept. nullopt for an empty path, a drive that is no letter, no current drive where one is
// needed, or a drive whose directory directory_of does not give. The result may be longer
// than kMaxDosPath.
using DosDirectoryOf = std::function<std::optional<std::string>(int drive)>;
[[nodiscard]] std::optional<std::string> full_dos_path(std::string_view dos, int current_drive,
                                                       const DosDirectoryOf& directory_of);
// The same from the process's current drive and the current directory of each drive, which
// are taken in capitals as DOS keeps them ("C:\BBS\" for a host directory bbs).
[[nodiscard]] std::optional<std::string> full_dos_path(std::string_view dos);

// Changes to a DOS directory. Unlike DOS, a directory on another drive also makes that
// drive current, so that a program started next runs where it was sent. 0 or -1.
int change_directory(std::string_view dos_dir);

// A drive is ready when it is mapped and its root is a directory that can be read.
[[nodiscard]] bool drive_ready(int drive);

// The mapped drives whose roots exist, in letter order.
[[nodiscard]] std::vector<int> drive_table();

// A DOS path split as the run-time library's path split does: drive "C:", directory
// "\BBS\" (with its separators), name "FILE" and extension ".TXT" (with its point).
struct DosPathSplit {
  std::string drive;
  std::string directory;
  std::string name;
  std::string extension;
};
[[nodiscard]] DosPathSplit split_dos_path(std::string_view dos);

// ASCII upper-casing used for every comparison of DOS names.
[[nodiscard]] constexpr char fold_dos_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
[[nodiscard]] std::string fold_dos_name(std::string_view name);
// True when the texts differ at most in the case of their ASCII letters, as DOS names,
// keywords and section lines are compared.
[[nodiscard]] bool equal_ignoring_case(std::string_view a, std::string_view b);

// The program's own change of one directory entry (a file created, removed or renamed), so
// that the cached listing of its directory stays true without being read again: made just
// before the change with the entry's host path, told afterwards what became of the entry.
// When another program changed the directory since it was read, its listing is dropped
// instead, and read again at its next miss.
class OwnEntryChange {
public:
  explicit OwnEntryChange(std::string_view host_path);
  // The entry now exists under its name, or (for a name made up by the change itself, such
  // as a temporary file's) under the name given.
  void created() const;
  void created(std::string_view name) const;
  // The entry is gone.
  void removed() const;

private:
  friend class OwnEntryMove;
  // A change made together with `beside`: a directory both lie in is looked at once.
  OwnEntryChange(std::string_view host_path, const OwnEntryChange* beside);
  void forget_resolutions_through() const;

  std::string directory_;
  std::string name_;
  bool tracked_ = false;
};

// The program's own rename of an entry from one host path to another, made just before the
// rename and told afterwards that it happened: as an OwnEntryChange of each name, with the
// directory looked at once before and once after when both names lie in it.
class OwnEntryMove {
public:
  OwnEntryMove(std::string_view from, std::string_view to);
  void moved() const;

private:
  OwnEntryChange leaving_;
  OwnEntryChange arriving_;
};

// Forgets every cached directory listing.
void forget_cached_names();

// Forgets the cached listing of one host directory (with or without its trailing '/'), so
// that a pass over many directories, each looked into once, holds one listing at a time.
void forget_cached_directory(std::string_view host_dir);

} // namespace platform
