#include "platform/file_failure.h"

#include "platform/dos_path.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

FileFailure last_failure;

} // namespace

std::string FileFailure::reason() const {
  // The shared access reports a lock held elsewhere as EAGAIN (or EACCES from the lock, which
  // it turns into EAGAIN): "Permission denied" would send the sysop after the file's modes.
  const std::string why = error == EAGAIN ? "Locked by another program" : std::strerror(error);
  return host_path.empty() ? why : host_path + ": " + why;
}

const FileFailure& last_file_failure() {
  return last_failure;
}

void note_file_failure(std::string host_path, int error) {
  last_failure.host_path = std::move(host_path);
  last_failure.error = error;
}

void note_handle_failure(int fd, int error) {
  std::array<char, 4096> target{};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = fd >= 0 ? ::readlink(link.c_str(), target.data(), target.size() - 1) : -1;
  note_file_failure(length > 0 ? std::string(target.data(), static_cast<std::size_t>(length))
                               : std::string(),
                    error);
}

void note_missing_file(std::string_view dos_path) {
  note_file_failure(resolve_dos_path(dos_path).value_or(""), ENOENT);
}

void restore_file_failure(FileFailure failure) {
  last_failure = std::move(failure);
}

} // namespace platform
