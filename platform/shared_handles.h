// The shared-file opens as results that own what they opened: the handle or stream closes
// itself when the result goes, and a failed open carries what failed (the host path and the
// system's reason), so a report needs no later look at the last failure.
#pragma once

#include "platform/file_failure.h"
#include "platform/file_handle.h"
#include "platform/shared_file_access.h"

namespace platform {

struct OpenedFile {
  FileHandle handle;   // invalid when the open failed
  FileFailure failure; // error 0 when it succeeded

  [[nodiscard]] bool ok() const { return handle.valid(); }
  [[nodiscard]] int get() const { return handle.get(); }
};

struct OpenedStream {
  SharedStream stream; // null when the open failed
  FileFailure failure; // error 0 when it succeeded

  [[nodiscard]] bool ok() const { return stream != nullptr; }
  [[nodiscard]] std::FILE* get() const { return stream.get(); }
};

// sh_open1, sh_open and fsh_open with the result owned.
[[nodiscard]] OpenedFile open_file(const char* path, int access);
[[nodiscard]] OpenedFile open_file(const char* path, int access, int permission);
[[nodiscard]] OpenedStream open_stream(const char* path, const char* mode);

} // namespace platform
