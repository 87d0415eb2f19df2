// What the last failed file operation met: the host path it reached and the system's reason.
//
// The DOS services give the small results the program expects (a handle or -1, a stream or
// null, 0 or -1), so, like errno for the system calls, the reason travels beside them: every
// open, read, write, seek, length change, delete, rename and replacement of this layer that
// fails notes its host path and errno here. A caller that reports the failure takes it at
// once, before another file operation can fail.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct FileFailure {
  std::string host_path; // empty when the DOS path lies on no mapped drive
  int error = 0;         // errno; 0 when nothing has failed yet

  // "/srv/bbs/BBS/KESTREL/P-ORB-1.NET: Permission denied"; a lock another program holds reads
  // "Locked by another program".
  [[nodiscard]] std::string reason() const;
};

// The failure noted last.
[[nodiscard]] const FileFailure& last_file_failure();

// Notes a failure of the given host path, or of an open descriptor (its path read back from
// the system).
void note_file_failure(std::string host_path, int error);
void note_handle_failure(int fd, int error);

// Notes a file that is not there: where its DOS path leads on the host, ENOENT.
void note_missing_file(std::string_view dos_path);

// Puts back a failure taken earlier (code that writes a log between a failure and its report
// leaves the failure as it found it).
void restore_file_failure(FileFailure failure);

} // namespace platform
