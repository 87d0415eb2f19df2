#include "dos_file_ops.h"

#include "dos_path.h"
#include "file_failure.h"
#include "file_handle.h"
#include "shared_file_access.h"
#include "temp_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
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

// Resolves a DOS path to an existing entry, looking again without the cache when a name
// seen before has gone.
std::optional<std::string> existing(const char* dos, struct stat& st) {
  if (dos == nullptr) {
    return failed<std::string>("", EINVAL);
  }
  std::string last;
  for (auto lookup : {Lookup::cached, Lookup::fresh}) {
    auto host = resolve_dos_path(dos, lookup);
    if (!host) {
      return failed<std::string>("", ENOENT);
    }
    if (lstat(host->c_str(), &st) == 0) {
      return host;
    }
    last = std::move(*host);
  }
  return failed<std::string>(std::move(last), errno);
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
  return ::unlink(host->c_str()) == 0 ? 0 : fail(*host, errno);
}

int rename_file(const char* dos_from, const char* dos_to) {
  struct stat st {};
  auto from = existing(dos_from, st);
  if (!from) {
    return -1;
  }
  auto to = target_of(dos_to);
  if (!to) {
    return -1;
  }
  if (*to == *from) {
    // The new name differs from the old only in case: it names the same file, which takes
    // the name as written.
    auto split = split_dos_path(dos_to);
    to = directory_of(*from) + "/" + split.name + split.extension;
    if (*to == *from) {
      return 0;
    }
  }
  return ::renameat2(AT_FDCWD, from->c_str(), AT_FDCWD, to->c_str(), RENAME_NOREPLACE) == 0
             ? 0
             : fail(*to, errno);
}

int replace_file(const char* dos_temp, const char* dos_target) {
  struct stat st {};
  auto temp = existing(dos_temp, st);
  if (!temp) {
    return -1;
  }
  auto target = target_of(dos_target);
  if (!target) {
    return -1;
  }
  FileHandle file(::open(temp->c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.valid() || fsync(file.get()) != 0) {
    return fail(*temp, errno);
  }
  // The new file keeps the permissions of the one it replaces (a temporary file is made
  // readable by its owner only); a new target gets the usual ones.
  struct stat old {};
  mode_t mode;
  if (stat(target->c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(file.get(), mode) != 0) {
    return fail(*temp, errno);
  }
  if (::rename(temp->c_str(), target->c_str()) != 0) {
    return fail(*target, errno);
  }
  FileHandle dir(::open(directory_of(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.valid()) {
    fsync(dir.get());
  }
  return 0;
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
  if (dos_target == nullptr) {
    return fail("", EINVAL);
  }
  const std::string_view target(dos_target);
  const std::size_t end = target.find_last_of("\\/:");
  const std::string_view directory =
      end == std::string_view::npos ? std::string_view() : target.substr(0, end + 1);
  std::optional<TempFile> temp = make_temp_file(directory, "ORB");
  if (!temp) {
    return -1;
  }
  // An empty content needs no write (a write of nothing reports no byte written).
  const bool written =
      bytes.empty() || sh_write(temp->handle, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                           static_cast<int>(bytes.size());
  sh_close(temp->handle);
  if (written && temp->dos_path.empty()) {
    note_file_failure(temp->host_path, ENAMETOOLONG);
  }
  if (written && !temp->dos_path.empty() && replace_file(temp->dos_path.c_str(), dos_target) == 0) {
    return 0;
  }
  // The reason stays the write's or the replacement's, whatever the clean-up meets.
  const FileFailure failure = last_file_failure();
  ::unlink(temp->host_path.c_str());
  restore_file_failure(failure);
  return -1;
}

} // namespace platform
