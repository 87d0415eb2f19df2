/*
 * Wraps the raw opens in results that own the handle or stream, and copies the last noted failure
 * as soon as an open fails, before another file operation can replace it.
 */
#include "platform/shared_handles.h"

namespace platform {

namespace {

OpenedFile owned(int handle) {
  OpenedFile result{FileHandle(handle), {}};
  if (!result.ok()) {
    result.failure = last_file_failure();
  }
  return result;
}

} // namespace

OpenedFile open_file(const char* path, int access) {
  return owned(sh_open1(path, access));
}

OpenedFile open_file(const char* path, int access, int permission) {
  return owned(sh_open(path, access, permission));
}

OpenedStream open_stream(const char* path, const char* mode) {
  OpenedStream result{SharedStream(fsh_open(path, mode)), {}};
  if (!result.ok()) {
    result.failure = last_file_failure();
  }
  return result;
}

} // namespace platform
