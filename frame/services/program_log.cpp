#include "program_log.h"

#include "dos_file_ops.h"
#include "dos_text_decoder.h"
#include "process_exit.h"
#include "program_state.h"
#include "shared_file_access.h"
#include "system_clock.h"
#include "window_kit.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

constexpr const char* kNetworkLogName = "KESTREL";

// Each read of the old network log takes at most 80 characters, its line feed included, so
// a line of more than 79 characters of text is read (and counted) in several pieces.
constexpr int kReadPiece = 80;

constexpr int kLockAttempts = 10;

// Holds the exclusive lock that keeps two copies of the program from trimming the network
// log at the same time. The log itself cannot carry the lock: it is replaced by a rename,
// and a copy waiting on the old file would then read a log that is no longer there.
class NetworkLogLock {
public:
  explicit NetworkLogLock(const std::string& path) {
    // Each open waits about half a second for the lock; taking it again a few times keeps a
    // copy that keeps losing the race to the others from dropping its entry. The lock file
    // is never opened through a link: nothing of the sysop's lies behind its name.
    for (int attempt = 0; attempt < kLockAttempts && handle_ == -1; ++attempt) {
      handle_ = sh_open(path.c_str(), kOpenReadWrite | kOpenCreate | kOpenBinary | kOpenNoFollow,
                        kPermitRead | kPermitWrite);
    }
  }
  ~NetworkLogLock() { sh_close(handle_); }
  NetworkLogLock(const NetworkLogLock&) = delete;
  NetworkLogLock& operator=(const NetworkLogLock&) = delete;

  [[nodiscard]] bool held() const { return handle_ != -1; }

private:
  int handle_ = -1;
};

std::string network_log_file(const char* extension) {
  return settings.LOG_PATH + kNetworkLogName + extension;
}

void report_lost_entry(const std::string& path, const char* text, const char* doing = "write") {
  std::string line = "!! Couldn't " + std::string(doing) + " " + path + "!  Lost: " + text + "\n";
  write_log(line.c_str());
}

// Removes what a crash left at the twin's name. Whatever is there goes, a symbolic link as a
// link (what it points to stays as it is); anything but a regular file is reported, since
// no run of the program leaves one. A directory cannot be removed: the creation then fails.
void remove_leftover_twin(const std::string& twin_path) {
  const platform::EntryKind kind = platform::entry_kind(twin_path.c_str());
  if (kind == platform::EntryKind::none) {
    return;
  }
  if (kind == platform::EntryKind::other) {
    write_log(("!! " + twin_path + " was no regular file: removed\n").c_str());
  }
  (void)platform::remove_file(twin_path.c_str());
}

// Writes the new line and the newest old lines into the twin. False when a write failed.
bool fill_twin(std::FILE* twin, std::FILE* old_log, const char* text) {
  const std::tm now = platform::local_time(platform::seconds_since_1970());
  char date[16];
  char time[16];
  std::strftime(date, sizeof date, "%m/%d/%y", &now);
  std::strftime(time, sizeof time, "%H:%M:%S", &now);
  std::fprintf(twin, "%s - %s  %s\n", date, time, text);

  if (old_log != nullptr) {
    // The old log is read as its text stream would give it to fgets with a buffer of
    // kReadPiece + 1 characters, but through the binary stream's buffer rather than a read
    // call for every character; what a piece holds after a NUL is lost, as fputs would lose
    // it. The old lines are gathered and written at once.
    platform::DosTextReader reader(old_log);
    std::string old_lines;
    std::string piece;
    bool line_open = false;
    for (int lines = 1; lines < settings.MAX_LOG; ++lines) {
      if (!reader.read_line(piece, kReadPiece)) {
        break;
      }
      const std::size_t length = std::min(piece.find('\0'), piece.size());
      old_lines.append(piece, 0, length);
      line_open = length > 0 && piece[length - 1] != '\n';
    }
    // A line cut off at the limit still ends the file with a line end.
    if (line_open) {
      old_lines += '\n';
    }
    if (!old_lines.empty()) {
      std::fwrite(old_lines.data(), 1, old_lines.size(), twin);
    }
  }
  return std::fflush(twin) == 0 && std::ferror(twin) == 0;
}

} // namespace

void write_log(const char* text) {
  std::FILE* log = fsh_open("\\ORB.LOG", "a+");
  if (log == nullptr) {
    return;
  }
  std::fputs(text, log);
  fsh_close(log);
}

void write_end_line() {
  const std::string line = "\xAF ORB ended @ " + sysdate(3) + " " + systime(3) + "\n";
  write_log(line.c_str());
}

namespace {

void end_line_hook(platform::ExitKind kind) {
  if (kind == platform::ExitKind::orderly) {
    write_end_line();
  }
}

} // namespace

void install_end_line_hook() {
  platform::on_exit(end_line_hook);
}

std::string network_log_path() {
  return network_log_file(".LOG");
}

std::string network_log_temp_path() {
  return network_log_file(".$$$");
}

void log_it(const char* text) {
  const std::string log_path = network_log_path();
  const std::string twin_path = network_log_temp_path();

  const std::string lock_path = network_log_file(".LCK");
  const NetworkLogLock lock(lock_path);
  if (!lock.held()) {
    report_lost_entry(lock_path, text, "lock");
    return;
  }

  // A log that is there but cannot be read (no permission, a lock held beyond the retries)
  // stays as it is: a new log without its old lines would lose them.
  std::FILE* old_log = fsh_open(log_path.c_str(), "rb");
  if (old_log == nullptr && errno != ENOENT) {
    report_lost_entry(log_path, text, "read");
    return;
  }

  // The twin starts empty and new: a twin left behind by a crash must not become part of
  // the log, and nothing at its name is written through.
  remove_leftover_twin(twin_path);
  std::FILE* twin = fsh_open(twin_path.c_str(), "wx");
  if (twin == nullptr) {
    fsh_close(old_log);
    report_lost_entry(twin_path, text);
    return;
  }
  const bool written = fill_twin(twin, old_log, text);
  fsh_close(old_log);
  const bool closed = fsh_close(twin) == 0;

  // The rename replaces the old log in one step, so it survives every failure before it.
  if (!written || !closed || platform::replace_file(twin_path.c_str(), log_path.c_str()) != 0) {
    platform::remove_file(twin_path.c_str());
    report_lost_entry(log_path, text);
  }
}
