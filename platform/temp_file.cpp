/*
 * Joins a resolved DOS directory, or the current one, with the prefix, lets mkostemp create the
 * file under an unused name, and returns the open handle with both forms of the path.
 */
#include "platform/temp_file.h"

#include "platform/dos_path.h"
#include "platform/file_failure.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace platform {

std::optional<TempFile> make_temp_file(std::string_view dos_dir, std::string_view prefix) {
  // A separator would place the file outside the given directory; this refusal notes no failure.
  if (prefix.find_first_of("\\/") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string host_dir;
  if (dos_dir.empty()) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      note_file_failure("", errno);
      return std::nullopt;
    }
    host_dir = cwd;
  } else {
    auto resolved = resolve_dos_path(dos_dir);
    if (!resolved) {
      note_file_failure("", ENOENT);
      return std::nullopt;
    }
    host_dir = *resolved;
  }
  if (host_dir.back() != '/') {
    host_dir += '/';
  }
  std::string pattern = host_dir + std::string(prefix) + "XXXXXX";
  // mkostemp replaces the six X characters in place, so it needs a writable, terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // The name is not known before it is made: the change is entered once it is.
  const OwnEntryChange creation(pattern);
  int fd = mkostemp(name.data(), O_CLOEXEC);
  // The noted directory loses its final slash, except for the root, where "/" is the whole name.
  if (fd < 0) {
    // The directory is what refused the new file.
    note_file_failure(host_dir.size() > 1 ? host_dir.substr(0, host_dir.size() - 1) : host_dir,
                      errno);
    return std::nullopt;
  }
  TempFile file;
  file.host_path = name.data();
  creation.created(std::string_view(file.host_path).substr(host_dir.size()));
  file.dos_path = host_to_dos_path(file.host_path).value_or("");
  file.handle = fd;
  return file;
}

} // namespace platform
