// Temporary files with names nobody can guess.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct TempFile {
  std::string host_path; // where it was created
  std::string dos_path;  // the same in DOS form; empty when that is longer than 79 characters
  int handle = -1;       // open for reading and writing, close-on-exec; close with sh_close
};

// Creates a new empty file (mkstemp) in a DOS directory (empty: the current directory),
// its name the prefix followed by six random characters; nullopt when it cannot be created.
// The file takes no lock: nobody else knows its name.
[[nodiscard]] std::optional<TempFile> make_temp_file(std::string_view dos_dir,
                                                     std::string_view prefix);

} // namespace platform
