#include "platform/dos_file_ops.h"

#include "platform/dos_path.h"
#include "platform/file_failure.h"
#include "platform/file_handle.h"
#include "platform/shared_file_access.h"
#include "platform/temp_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Notes the failure and sets errno; the value a failed operation gives.
int fail(std::string host, int error) {
  note_file_failure(std::move(host), error);
  errno = error;
  return -1;
}

template <typename T> std::optional<T> failed(std::string host, int error) {
  fail(std::move(host), error);
  return std::nullopt;
}

// Resolves a DOS path to an existing entry, looking again without the cache when the cache
// holds no such name or a name seen before has gone.
std::optional<std::string> existing(const char* dos, struct stat& st) {
  if (dos == nullptr) {
    return failed<std::string>("", EINVAL);
  }
  std::string host;
  const Resolution cached = resolve_dos_path_into(dos, host);
  if (cached == Resolution::invalid) {
    return failed<std::string>("", ENOENT);
  }
  if (cached == Resolution::found && lstat(host.c_str(), &st) == 0) {
    return host;
  }
  if (resolve_dos_path_into(dos, host, Lookup::fresh) == Resolution::invalid) {
    return failed<std::string>("", ENOENT);
  }
  if (lstat(host.c_str(), &st) == 0) {
    return host;
  }
  return failed<std::string>(std::move(host), errno);
}

// The target of a rename or replacement, resolved afresh.
std::optional<std::string> target_of(const char* dos) {
  if (dos == nullptr) {
    return failed<std::string>("", EINVAL);
  }
  auto host = resolve_dos_path(dos, Lookup::fresh);
  if (!host) {
    return failed<std::string>("", ENOENT);
  }
  return host;
}

std::string directory_of(const std::string& host) {
  std::size_t slash = host.find_last_of('/');
  return slash == 0 ? std::string("/") : host.substr(0, slash);
}

// A replacing write's temporary file is its prefix and six letters or digits (mkstemp's),
// with no extension: no DOS program makes such a name.
constexpr std::string_view kReplacingPrefix = "ORB";
constexpr std::size_t kRandomLetters = 6;
// Between mkstemp and its lock a temporary file is empty and unlocked for a moment; an
// empty one is taken for a leftover only once it is older than this.
constexpr std::time_t kFreshSeconds = 2;

bool is_replacing_temp_name(std::string_view name) {
  if (name.size() != kReplacingPrefix.size() + kRandomLetters ||
      !name.starts_with(kReplacingPrefix)) {
    return false;
  }
  const std::string_view letters = name.substr(kReplacingPrefix.size());
  return std::all_of(letters.begin(), letters.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

bool lock_exclusively(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The two host paths of a rename or replacement: the existing entry and the target, resolved
// afresh; nullopt when either is not there.
struct MovePaths {
  std::string from;
  std::string to;
  struct stat from_status; // the entry's, as lstat gives it
};

std::optional<MovePaths> move_paths(const char* dos_from, const char* dos_to) {
  struct stat st {};
  auto from = existing(dos_from, st);
  if (!from) {
    return std::nullopt;
  }
  auto to = target_of(dos_to);
  if (!to) {
    return std::nullopt;
  }
  return MovePaths{std::move(*from), std::move(*to), st};
}

// Flushes a finished temporary file and gives it the target's name: over an old file when
// `replace`, else only when the name is free. The new file keeps the permissions of the one
// it replaces (a temporary file is made readable by its owner only); a new target gets the
// usual ones; a temporary file that has them already is left as it is.
int put_in_place(const char* dos_temp, const char* dos_target, bool replace) {
  const auto paths = move_paths(dos_temp, dos_target);
  if (!paths) {
    return -1;
  }
  const std::string& temp = paths->from;
  const std::string& target = paths->to;
  FileHandle file(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid() || fsync(file.get()) != 0) {
    return fail(temp, errno);
  }
  struct stat old {};
  mode_t mode;
  if (replace && stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  const struct stat& made = paths->from_status;
  const bool has_mode = S_ISREG(made.st_mode) && (made.st_mode & 07777) == mode;
  if (!has_mode && fchmod(file.get(), mode) != 0) {
    return fail(temp, errno);
  }
  const OwnEntryMove move(temp, target);
  const int renamed =
      replace ? ::rename(temp.c_str(), target.c_str())
              : ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (renamed != 0) {
    return fail(target, errno);
  }
  move.moved();
  FileHandle dir(::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) {
    fsync(dir.get());
  }
  return 0;
}

// Writes the bytes into a locked temporary file beside the target and puts it in place. The
// lock lasts until the file has its new name, so that remove_replacing_leftovers never takes
// it for a leftover.
int write_through_temp(const char* dos_target, std::string_view bytes, bool replace) {
  if (dos_target == nullptr) {
    return fail("", EINVAL);
  }
  const std::string_view target(dos_target);
  const std::size_t end = target.find_last_of("\\/:");
  const std::string_view directory =
      end == std::string_view::npos ? std::string_view() : target.substr(0, end + 1);
  std::optional<TempFile> temp = make_temp_file(directory, kReplacingPrefix);
  if (!temp) {
    return -1;
  }
  FileHandle held(temp->handle);
  // Where the file system has no locks the write goes on; the file can then never be
  // locked by remove_replacing_leftovers either, which therefore leaves it alone.
  (void)lock_exclusively(held.get());
  // An empty content needs no write (a write of nothing reports no byte written).
  const bool written =
      bytes.empty() || sh_write(held.get(), bytes.data(), static_cast<unsigned>(bytes.size())) ==
                           static_cast<int>(bytes.size());
  if (written && temp->dos_path.empty()) {
    note_file_failure(temp->host_path, ENAMETOOLONG);
  }
  if (written && !temp->dos_path.empty() &&
      put_in_place(temp->dos_path.c_str(), dos_target, replace) == 0) {
    return 0;
  }
  // The reason stays the write's or the replacement's, whatever the clean-up meets.
  const FileFailure failure = last_file_failure();
  const int error = errno;
  const OwnEntryChange removal(temp->host_path);
  if (::unlink(temp->host_path.c_str()) == 0) {
    removal.removed();
  }
  restore_file_failure(failure);
  errno = error;
  return -1;
}

// A write within a file's first sector reaches the disk in one piece.
constexpr std::size_t kSectorBytes = 512;

enum class InPlace { written, not_tried, failed };

// Overwrites a regular file of exactly the new content's size where it lies, under an
// exclusive lock, and flushes its data. not_tried where that could not be whole, with
// nothing written unless the write itself failed: no such file, another size, a link or
// other entry at the name, a file held by another program or not writable here, a file-size
// limit below the content (which would cut the write short).
InPlace overwrite_in_place(const char* dos_target, std::string_view bytes) {
  struct rlimit limit {};
  if (dos_target == nullptr || bytes.empty() || bytes.size() > kSectorBytes ||
      getrlimit(RLIMIT_FSIZE, &limit) != 0 ||
      (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < bytes.size())) {
    return InPlace::not_tried;
  }
  const auto host = resolve_dos_path(dos_target, Lookup::fresh);
  if (!host) {
    return InPlace::not_tried;
  }
  FileHandle file(::open(host->c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!file.valid() || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(bytes.size()) || !lock_exclusively(file.get())) {
    return InPlace::not_tried;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(file.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n <= 0) {
      // The replacement then writes the whole content.
      return InPlace::not_tried;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fdatasync(file.get()) != 0) {
    fail(*host, errno);
    return InPlace::failed;
  }
  return InPlace::written;
}

} // namespace

EntryKind entry_kind(const char* dos_path) {
  struct stat st {};
  if (!existing(dos_path, st)) {
    return EntryKind::none;
  }
  return S_ISREG(st.st_mode) ? EntryKind::regular : EntryKind::other;
}

int remove_file(const char* dos_path) {
  struct stat st {};
  auto host = existing(dos_path, st);
  if (!host) {
    return -1;
  }
  if (S_ISDIR(st.st_mode)) {
    return fail(*host, EISDIR);
  }
  const OwnEntryChange removal(*host);
  if (::unlink(host->c_str()) != 0) {
    return fail(*host, errno);
  }
  removal.removed();
  return 0;
}

int rename_file(const char* dos_from, const char* dos_to) {
  auto paths = move_paths(dos_from, dos_to);
  if (!paths) {
    return -1;
  }
  const std::string& from = paths->from;
  std::string& to = paths->to;
  if (to == from) {
    // The new name differs from the old only in case: it names the same file, which takes
    // the name as written.
    auto split = split_dos_path(dos_to);
    to = directory_of(from) + "/" + split.name + split.extension;
    if (to == from) {
      return 0;
    }
  }
  const OwnEntryMove move(from, to);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return fail(to, errno);
  }
  move.moved();
  return 0;
}

int replace_file(const char* dos_temp, const char* dos_target) {
  return put_in_place(dos_temp, dos_target, true);
}

long file_length(int handle) {
  struct stat st {};
  if (handle < 0 || fstat(handle, &st) != 0) {
    note_handle_failure(handle, handle < 0 ? EBADF : errno);
    return -1;
  }
  return static_cast<long>(st.st_size);
}

int set_file_length(int handle, long length) {
  if (handle < 0 || length < 0) {
    note_handle_failure(handle, EBADF);
    errno = EBADF;
    return -1;
  }
  if (ftruncate(handle, length) != 0) {
    note_handle_failure(handle, errno);
    return -1;
  }
  return 0;
}

int write_file_replacing(const char* dos_target, std::string_view bytes) {
  return write_through_temp(dos_target, bytes, true);
}

int write_new_file(const char* dos_target, std::string_view bytes) {
  return write_through_temp(dos_target, bytes, false);
}

int write_file_in_place_or_replacing(const char* dos_target, std::string_view bytes) {
  switch (overwrite_in_place(dos_target, bytes)) {
  case InPlace::written:
    return 0;
  case InPlace::failed:
    return -1;
  case InPlace::not_tried:
    break;
  }
  return write_file_replacing(dos_target, bytes);
}

int remove_replacing_leftovers(const char* dos_dir) {
  const auto host = resolve_dos_path(dos_dir != nullptr ? dos_dir : "", Lookup::fresh);
  if (!host) {
    return 0;
  }
  FileHandle dir(::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* listing = dir.valid() ? fdopendir(dir.get()) : nullptr;
  if (listing == nullptr) {
    return 0;
  }
  const int dir_fd = dir.release();
  const uid_t owner = geteuid();
  int removed = 0;
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    struct stat st {};
    if (!is_replacing_temp_name(name) ||
        fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != owner) {
      continue;
    }
    FileHandle file(
        ::openat(dir_fd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    // A file a running program is writing holds its lock. One created this very moment may
    // not hold it yet: it is still empty and new, and is left for a later sweep.
    if (!file.valid() || fstat(file.get(), &opened) != 0 || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev || !lock_exclusively(file.get())) {
      continue;
    }
    if (opened.st_size == 0 && std::time(nullptr) - opened.st_mtime < kFreshSeconds) {
      continue;
    }
    if (::unlinkat(dir_fd, name.c_str(), 0) == 0) {
      ++removed;
    }
  }
  closedir(listing);
  if (removed > 0) {
    forget_cached_directory(*host);
  }
  return removed;
}

} // namespace platform
