/*
 * Turns a failed open into a reason text by looking at the entry that has the name. A lock error
 * is answered at once; otherwise only an lstat that ends in ENOENT counts as missing.
 */
#include "platform/open_failure.h"

#include "platform/dos_path.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace platform {

OpenFailure open_failure(const char* dos_path, int error) {
  OpenFailure failure;
  if (error == EAGAIN || error == EWOULDBLOCK) {
    failure.reason = "Locked by another program";
    return failure;
  }
  const auto host = dos_path != nullptr ? resolve_dos_path(dos_path, Lookup::fresh) : std::nullopt;
  if (!host) {
    failure.reason = std::strerror(error != 0 ? error : EINVAL);
    return failure;
  }
  struct stat entry {};
  if (lstat(host->c_str(), &entry) != 0) {
    // A name that cannot even be looked up (a directory on the way without permission) is
    // not known to be free.
    const int lookup_error = errno;
    failure.missing = lookup_error == ENOENT;
    failure.reason = std::strerror(lookup_error);
    return failure;
  }
  struct stat target {};
  const bool link = S_ISLNK(entry.st_mode);
  // lstat sees the link itself, so a dangling link gets this far and is reported with missing
  // still false.
  if (link && stat(host->c_str(), &target) != 0) {
    failure.reason = errno == ENOENT ? "A link to a missing file" : std::strerror(errno);
  } else if (S_ISDIR(link ? target.st_mode : entry.st_mode)) {
    failure.reason = std::strerror(EISDIR);
  } else if (!S_ISREG(link ? target.st_mode : entry.st_mode)) {
    failure.reason = "Not a regular file";
  } else {
    // A regular file is there, so the errno of the open gives the reason; when that is 0, EACCES
    // stands in.
    failure.reason = std::strerror(error != 0 ? error : EACCES);
  }
  return failure;
}

} // namespace platform
