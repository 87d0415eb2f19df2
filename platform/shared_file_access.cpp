#include "platform/shared_file_access.h"

#include "platform/critical_error.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/dos_text_decoder.h"
#include "platform/file_failure.h"
#include "platform/file_handle.h"
#include "platform/system_clock.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kRetryWaitMs = 10;
constexpr int kRetries = 100;

enum class Sharing { none, shared, exclusive };

// How long a locked file is waited for: the handle open waits after every second retry,
// the stream open after every retry.
enum class RetryPace { every_second, every };

bool access_denied(int error) {
  return error == EAGAIN || error == EACCES;
}

int try_lock(int fd, Sharing sharing) {
  struct flock lock {};
  lock.l_type = sharing == Sharing::exclusive ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  int result;
  do {
    result = fcntl(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

// Takes the lock, retrying while another holder denies it. 0 or the last error.
int lock_with_retries(int fd, Sharing sharing, RetryPace pace) {
  int error = try_lock(fd, sharing);
  if (error == 0 || !access_denied(error)) {
    return error;
  }
  platform::sleep_ms(kRetryWaitMs);
  for (int retry = 1; retry <= kRetries; ++retry) {
    error = try_lock(fd, sharing);
    if (error == 0 || !access_denied(error)) {
      return error;
    }
    bool wait = pace == RetryPace::every ? retry < kRetries : retry % 2 == 1;
    if (wait) {
      platform::sleep_ms(kRetryWaitMs);
    }
  }
  return error;
}

// Opens regular files only: DOS cannot open a directory, and a pipe or a device under a
// data file's name would make the open or the first read wait forever. An exclusive
// creation always makes a new regular file, so it needs neither the non-blocking open nor
// the check.
int open_host(const std::string& host, int flags, mode_t mode) {
  const bool creates_new = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  const int open_flags = flags | O_CLOEXEC | O_NOCTTY;
  int fd;
  do {
    fd = ::open(host.c_str(), creates_new ? open_flags : open_flags | O_NONBLOCK, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || creates_new) {
    return fd;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
    return -1;
  }
  // The status flags as opened, without O_NONBLOCK (F_SETFL takes only those it can change).
  fcntl(fd, F_SETFL, open_flags);
  return fd;
}

void report_if_not_ready(const std::string& host) {
  int drive = platform::drive_map().drive_of(host);
  if (drive >= 0 && !platform::drive_ready(drive)) {
    platform::raise_critical_error(drive);
  }
}

// Opens a DOS path and takes its sharing lock. Truncation waits for the lock, so a file
// another program holds is never cut under its feet.
int open_shared(const char* path, int flags, mode_t mode, Sharing sharing, bool truncate,
                RetryPace pace) {
  if (path == nullptr) {
    errno = EINVAL;
    platform::note_file_failure("", errno);
    return -1;
  }
  // The first attempt never creates: a name seen before may have been deleted or replaced
  // in another case meanwhile, and a new file must get the name as written. An exclusive
  // creation has no such first attempt: it must not open what is there.
  const bool exclusive = (flags & O_EXCL) != 0;
  auto host = platform::resolve_dos_path(path, exclusive ? platform::Lookup::fresh
                                                         : platform::Lookup::cached);
  if (!host) {
    errno = ENOENT;
    platform::note_file_failure("", errno);
    return -1;
  }
  int fd = -1;
  errno = ENOENT;
  if (!exclusive) {
    fd = open_host(*host, flags & ~O_CREAT, mode);
  }
  if (fd < 0 && errno == ENOENT) {
    if (auto fresh = exclusive ? host : platform::resolve_dos_path(path, platform::Lookup::fresh)) {
      host = fresh;
      if ((flags & O_CREAT) != 0) {
        const platform::OwnEntryChange creation(*host);
        fd = open_host(*host, flags, mode);
        if (fd >= 0) {
          creation.created();
        }
      } else {
        fd = open_host(*host, flags, mode);
      }
    }
  }
  if (fd < 0) {
    int error = errno;
    report_if_not_ready(*host);
    platform::note_file_failure(*host, error);
    errno = error;
    return -1;
  }
  platform::FileHandle handle(fd);
  if (sharing != Sharing::none) {
    // A descriptor that cannot write cannot hold an exclusive lock.
    if (sharing == Sharing::exclusive && (flags & O_ACCMODE) == O_RDONLY) {
      sharing = Sharing::shared;
    }
    if (int error = lock_with_retries(fd, sharing, pace); error != 0) {
      handle.reset();
      // A lock held elsewhere is always EAGAIN, so that it reads apart from a permission.
      errno = access_denied(error) ? EAGAIN : error;
      platform::note_file_failure(*host, errno);
      return -1;
    }
  }
  // A file just created exclusively is empty.
  if (truncate && !exclusive && ftruncate(fd, 0) != 0) {
    platform::note_file_failure(*host, errno);
    return -1;
  }
  return handle.release();
}

int host_access_flags(int access) {
  int flags = O_RDONLY;
  if ((access & kOpenReadWrite) != 0) {
    flags = O_RDWR;
  } else if ((access & kOpenWriteOnly) != 0) {
    flags = O_WRONLY;
  }
  if ((access & kOpenCreate) != 0) {
    flags |= O_CREAT;
  }
  if ((access & kOpenAppend) != 0) {
    flags |= O_APPEND;
  }
  if ((access & kOpenExclusive) != 0 && (access & kOpenCreate) != 0) {
    flags |= O_EXCL;
  }
  if ((access & kOpenNoFollow) != 0) {
    flags |= O_NOFOLLOW;
  }
  return flags;
}

ssize_t write_all(int fd, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A DOS text stream over a locked descriptor: line feeds become CR LF on the way out; CR LF
// becomes a line feed on the way in, and a Ctrl-Z ends the text.
struct TextStream {
  int fd = -1;
  platform::DosTextDecoder decoder;

  static ssize_t read(void* cookie, char* buffer, std::size_t size) {
    auto& text = *static_cast<TextStream*>(cookie);
    std::size_t out = 0;
    while (out == 0 && !text.decoder.ended()) {
      if (text.decoder.needs_bytes()) {
        char chunk[4096];
        ssize_t n;
        do {
          n = ::read(text.fd, chunk, sizeof chunk);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
          platform::note_handle_failure(text.fd, errno);
          return -1;
        }
        if (n == 0) {
          return static_cast<ssize_t>(text.decoder.finish(buffer, size));
        }
        text.decoder.feed(chunk, static_cast<std::size_t>(n));
      }
      out = text.decoder.translate(buffer, size);
    }
    return static_cast<ssize_t>(out);
  }

  // Translates into a block on the stack and writes each block out whole.
  static ssize_t write(void* cookie, const char* buffer, std::size_t size) {
    auto& text = *static_cast<TextStream*>(cookie);
    char out[8192];
    std::size_t filled = 0;
    for (std::size_t i = 0; i < size; ++i) {
      if (filled + 2 > sizeof out) {
        if (write_all(text.fd, out, filled) != static_cast<ssize_t>(filled)) {
          platform::note_handle_failure(text.fd, errno);
          return 0;
        }
        filled = 0;
      }
      if (buffer[i] == '\n') {
        out[filled++] = '\r';
      }
      out[filled++] = buffer[i];
    }
    if (filled > 0 && write_all(text.fd, out, filled) != static_cast<ssize_t>(filled)) {
      platform::note_handle_failure(text.fd, errno);
      return 0;
    }
    return static_cast<ssize_t>(size);
  }

  // Positions are offsets in the file, as DOS gives them for text streams: a position
  // taken with ftell is where the next unread byte lies, and fseek goes back there.
  static int seek(void* cookie, off64_t* offset, int whence) {
    auto& text = *static_cast<TextStream*>(cookie);
    off64_t target = *offset;
    if (whence == SEEK_CUR) {
      const auto read_ahead = static_cast<off64_t>(text.decoder.bytes_ahead());
      off64_t position = lseek64(text.fd, 0, SEEK_CUR);
      if (position < 0) {
        return -1;
      }
      target += position - read_ahead;
      whence = SEEK_SET;
    }
    off64_t position = lseek64(text.fd, target, whence);
    if (position < 0) {
      return -1;
    }
    text.decoder.reset();
    *offset = position;
    return 0;
  }

  static int close(void* cookie) {
    auto* text = static_cast<TextStream*>(cookie);
    int result = ::close(text->fd);
    delete text;
    return result;
  }
};

// A text file that is appended to must not end in a Ctrl-Z, or what follows it is lost to
// every reader.
void drop_final_ctrl_z(int fd) {
  off_t size = lseek(fd, 0, SEEK_END);
  char last = 0;
  if (size > 0 && pread(fd, &last, 1, size - 1) == 1 && last == 0x1A) {
    if (ftruncate(fd, size - 1) != 0) {
      return;
    }
    lseek(fd, 0, SEEK_END);
  }
}

} // namespace

int sh_open(const char* path, int access, int permission) {
  int flags = host_access_flags(access);
  bool writes = (access & (kOpenReadWrite | kOpenWriteOnly)) != 0;
  Sharing sharing =
      writes || (permission & kPermitWrite) != 0 ? Sharing::exclusive : Sharing::shared;
  mode_t mode = (permission & kPermitWrite) != 0 ? 0666 : 0444;
  bool truncate = (access & kOpenTruncate) != 0 && writes;
  return open_shared(path, flags, mode, sharing, truncate, RetryPace::every_second);
}

int sh_open1(const char* path, int access) {
  int permission = 0;
  if ((access & (kOpenWriteOnly | kOpenReadWrite)) != 0) {
    permission |= kPermitWrite;
  }
  if ((access & (kOpenReadWrite | kOpenReadOnly)) != 0) {
    permission |= kPermitRead;
  }
  return sh_open(path, access, permission);
}

std::FILE* fsh_open(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) {
    return nullptr;
  }
  std::string_view text = mode;
  bool write_mode = text.find('w') != std::string_view::npos;
  bool append_mode = !write_mode && text.find('a') != std::string_view::npos;
  bool binary = text.find('b') != std::string_view::npos;
  bool update = text.find('+') != std::string_view::npos;
  bool exclusive = write_mode && text.find('x') != std::string_view::npos;
  int flags = O_RDONLY;
  Sharing sharing = Sharing::shared;
  if (write_mode) {
    flags = O_RDWR | O_CREAT;
    sharing = Sharing::exclusive;
  } else if (append_mode) {
    flags = O_RDWR | O_CREAT | O_APPEND;
    sharing = Sharing::exclusive;
  }
  if (update) {
    flags = (flags & ~O_ACCMODE) | O_RDWR;
    sharing = Sharing::exclusive;
  }
  if (exclusive) {
    flags |= O_EXCL | O_NOFOLLOW;
  }
  int fd = open_shared(path, flags, 0666, sharing, write_mode, RetryPace::every);
  if (fd < 0) {
    return nullptr;
  }
  if (append_mode) {
    if (!binary) {
      drop_final_ctrl_z(fd);
    }
    lseek(fd, 0, SEEK_END);
  }
  const char* stream_mode = append_mode ? "a+" : (flags & O_ACCMODE) == O_RDWR ? "r+" : "r";
  std::FILE* stream = nullptr;
  if (binary) {
    stream = fdopen(fd, stream_mode);
  } else {
    auto* cookie = new TextStream{};
    cookie->fd = fd;
    stream =
        fopencookie(cookie, stream_mode,
                    {TextStream::read, TextStream::write, TextStream::seek, TextStream::close});
    if (stream == nullptr) {
      delete cookie;
    } else {
      // Unbuffered, so that the stream's position is always the file's: a buffer of
      // translated text would no longer match the bytes it came from.
      std::setvbuf(stream, nullptr, _IONBF, 0);
    }
  }
  if (stream == nullptr) {
    const int error = errno;
    platform::note_handle_failure(fd, error);
    ::close(fd);
    errno = error;
  }
  return stream;
}

int sh_lock_file(const char* path, bool wait) {
  platform::FileHandle handle(open_shared(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666, Sharing::none,
                                          false, RetryPace::every));
  if (!handle.valid()) {
    return -1;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  int result;
  do {
    result = fcntl(handle.get(), wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (access_denied(errno)) {
      errno = EAGAIN;
    }
    return -1;
  }
  return handle.release();
}

int sh_close(int handle) {
  if (handle >= 0) {
    ::close(handle);
  }
  return -1;
}

int fsh_close(std::FILE* stream) {
  if (stream == nullptr) {
    return 0;
  }
  // A binary stream's buffer reaches the file here; the failure is noted while the descriptor
  // still names it. A text stream is unbuffered and notes its own failed writes.
  if (const int fd = fileno(stream); fd >= 0 && std::fflush(stream) != 0) {
    platform::note_handle_failure(fd, errno);
  }
  return std::fclose(stream);
}

long sh_lseek(int handle, long offset, int origin) {
  if (handle < 0) {
    return -1;
  }
  const auto position = static_cast<long>(lseek(handle, offset, origin));
  if (position < 0) {
    platform::note_handle_failure(handle, errno);
  }
  return position;
}

int sh_read(int handle, void* buffer, unsigned count) {
  if (handle < 0 || (buffer == nullptr && count > 0)) {
    return -1;
  }
  std::size_t size = count > static_cast<unsigned>(INT_MAX) ? INT_MAX : count;
  ssize_t n;
  do {
    n = ::read(handle, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    platform::note_handle_failure(handle, errno);
  }
  return static_cast<int>(n);
}

std::size_t sh_read_up_to(int handle, void* buffer, std::size_t count) {
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::size_t got = 0;
  while (got < count) {
    const std::size_t rest = count - got;
    const int n =
        sh_read(handle, bytes + got,
                rest > static_cast<unsigned>(INT_MAX) ? INT_MAX : static_cast<unsigned>(rest));
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

int sh_write(int handle, const void* buffer, unsigned count) {
  if (handle < 0 || (buffer == nullptr && count > 0)) {
    return -1;
  }
  std::size_t size = count > static_cast<unsigned>(INT_MAX) ? INT_MAX : count;
  if (size == 0) {
    return 0;
  }
  const ssize_t written = write_all(handle, static_cast<const char*>(buffer), size);
  if (written != static_cast<ssize_t>(size)) {
    platform::note_handle_failure(handle, errno);
  }
  return static_cast<int>(written);
}

std::size_t fsh_read(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
  if (stream == nullptr) {
    return 0;
  }
  return std::fread(buffer, size, count, stream);
}

std::size_t fsh_write(const void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
  if (stream == nullptr) {
    return 0;
  }
  return std::fwrite(buffer, size, count, stream);
}

int exist(const char* path) {
  if (path == nullptr) {
    return 0;
  }
  platform::FindSearch search;
  return search.find_first(path, platform::kAttrNormal | platform::kAttrHidden) == 0 ? 1 : 0;
}
