// Shared file access: every open of a file that the BBS, the network software, the handlers
// or another copy of this program may use at the same time.
//
// Paths are DOS paths (dos_path.h). A sharing mode becomes a whole-file open-file-description
// lock (fcntl F_OFD_SETLK from offset 0 to the end, so it also covers what is appended
// later): deny-write takes a shared lock, deny-all and deny-read an exclusive one. A lock
// held elsewhere is DOS's "access denied": the lock is retried for a bounded time, then the
// open fails. Being tied to the open file description, the lock also excludes a second open
// of the same file inside this process, and it lives until the handle or stream is closed.
// Descriptors are opened close-on-exec, so a started program never inherits one.
//
// Handles are host descriptors; -1 means no file (0 is a valid handle). Handles always move
// bytes unchanged. Streams opened without "b" are DOS text streams: a line feed is written
// as CR LF, and CR LF (or a lone LF) is read as a line feed; a Ctrl-Z ends the text.
// The thin operations accept the no-file value and return at once, so callers need not
// test every step. Nothing here shows or logs anything. A failed open leaves errno telling
// why: ENOENT for a missing file, EAGAIN for a lock another holder kept beyond the retries
// (open_failure.h turns it into a reason).
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

// Access flags of sh_open and sh_open1.
inline constexpr int kOpenReadOnly = 0x0001;
inline constexpr int kOpenWriteOnly = 0x0002;
inline constexpr int kOpenReadWrite = 0x0004;
inline constexpr int kOpenCreate = 0x0100;
inline constexpr int kOpenTruncate = 0x0200;
// With kOpenCreate: the open fails when the name exists already (a symbolic link included).
inline constexpr int kOpenExclusive = 0x0400;
inline constexpr int kOpenAppend = 0x0800;
inline constexpr int kOpenText = 0x4000;
inline constexpr int kOpenBinary = 0x8000;
// Not DOS's: the file is never reached through a symbolic link at its name (the open fails),
// for the files the program keeps under fixed names. Links among the directories above it
// are followed as always.
inline constexpr int kOpenNoFollow = 0x1000;

// Permission flags of a created file (a file created without write permission is read-only).
inline constexpr int kPermitRead = 0x0100;
inline constexpr int kPermitWrite = 0x0080;

// DOS sharing modes, as sh_open and fsh_open choose them.
inline constexpr int kDenyAll = 0x10;
inline constexpr int kDenyWrite = 0x20;
inline constexpr int kDenyRead = 0x30;

// Opens with deny-all when the access or the permission includes writing, else deny-write.
// A missing file (opened without kOpenCreate) fails at once; a locked one is retried: 10 ms,
// then up to 100 retries with a wait of 10 ms after every odd-numbered one (about half a
// second). Truncation happens only once the lock is held. A read-only open that asks for
// deny-all takes a shared lock: a descriptor that cannot write cannot hold an exclusive one.
// Returns the handle or -1.
[[nodiscard]] int sh_open(const char* path, int access, int permission);

// sh_open with the permission derived from the access: write when it includes write-only or
// read/write, read when it includes read/write or read-only.
[[nodiscard]] int sh_open1(const char* path, int access);

// Opens a stream with a mode text "r", "rb", "rt", "r+", "r+b", "w", "w+", "w+b", "a", "a+"
// (and the like): "w" creates and truncates, "a" creates and writes at the end, both with
// reading and deny-read; "r" reads with deny-write; "+" gives reading and writing with
// deny-read. "x" with "w" creates the file exclusively, failing when the name exists (a
// symbolic link included). A locked file is retried: 10 ms, then up to 100 retries 10 ms apart
// (about one second); a missing file fails at once. Appending in text mode first drops a Ctrl-Z
// that ends the file, so the new text stays readable. Returns the stream or null.
[[nodiscard]] std::FILE* fsh_open(const char* path, const char* mode);

// Opens a lock file (created when missing, never through a symbolic link; nothing is ever
// written into it) and takes its exclusive lock. When another holder has it, -1 with errno
// EAGAIN, or with `wait` the call waits as long as that holder keeps it. The handle holds
// the lock until it is closed; -1 when the file cannot be opened.
[[nodiscard]] int sh_lock_file(const char* path, bool wait);

// Closes a handle other than -1; always returns -1 for the caller to store back.
int sh_close(int handle);
// Closes a stream (null is ignored, giving 0); the result of the stream close.
int fsh_close(std::FILE* stream);

// A stream of fsh_open that is closed through fsh_close when it goes (for reading: the result
// of the close is not looked at).
struct SharedStreamCloser {
  void operator()(std::FILE* stream) const { fsh_close(stream); }
};
using SharedStream = std::unique_ptr<std::FILE, SharedStreamCloser>;

// Moves the position (origin SEEK_SET, SEEK_CUR, SEEK_END); the new position or -1.
[[nodiscard]] long sh_lseek(int handle, long offset, int origin);
// Bytes read (0 at the end of the file) or -1.
[[nodiscard]] int sh_read(int handle, void* buffer, unsigned count);
// Reads until `count` bytes are in or the file ends or a read fails (a short read is read
// on); the bytes read.
[[nodiscard]] std::size_t sh_read_up_to(int handle, void* buffer, std::size_t count);
// Bytes written or -1. The write is repeated until every byte is written or an error stops
// it; then the bytes written so far are returned (-1 when none).
[[nodiscard]] int sh_write(int handle, const void* buffer, unsigned count);

// Items read or written; 0 for a null stream.
[[nodiscard]] std::size_t fsh_read(void* buffer, std::size_t size, std::size_t count,
                                   std::FILE* stream);
[[nodiscard]] std::size_t fsh_write(const void* buffer, std::size_t size, std::size_t count,
                                    std::FILE* stream);

// 1 when at least one regular file matches the DOS path, which may hold '*' and '?';
// else 0. Directories do not count. Opens nothing and takes no lock.
[[nodiscard]] int exist(const char* path);
