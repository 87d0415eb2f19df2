// Why a file could not be opened: a file that is missing is told apart from one that exists
// but cannot be used (no permission, a lock another program holds, a directory or a link
// at its name), which must never be replaced by a default or a fresh file.
#pragma once

#include <string>

namespace platform {

struct OpenFailure {
  bool missing = false; // nothing at all has the name: no file, directory or link
  std::string reason;   // "Permission denied", "Locked by another program", ...
};

// What a failed open of a DOS path (sh_open, sh_open1, fsh_open) means, from the errno the
// open left and the entry at the name, looked up afresh.
[[nodiscard]] OpenFailure open_failure(const char* dos_path, int error);

} // namespace platform
