#include "kit/terminal_restore.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace kit {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                            SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
// The signals that come from outside (a key at the terminal, a hang-up, kill) rather than
// from a fault of the program.
constexpr int kOutsideSignalCount = 4;

// Plain storage the handler reads; written only outside the handler, with signals that
// could interrupt the writing blocked.
struct RestoreData {
  volatile sig_atomic_t have_settings = 0;
  int settings_fd = -1;
  termios settings{};
  volatile sig_atomic_t leave_length = 0;
  int leave_fd = -1;
  char leave[256] = {};
  bool installed = false;
  struct sigaction previous[kSignalCount] = {};
};

// Installing the handler calls this first, so the static is already constructed when a signal
// arrives.
RestoreData& data() {
  static RestoreData stored;
  return stored;
}

void on_signal(int signal_number) {
  RestoreData& d = data();
  if (d.leave_length > 0) {
    ssize_t ignored = write(d.leave_fd, d.leave, static_cast<std::size_t>(d.leave_length));
    (void)ignored;
  }
  if (d.have_settings != 0) {
    tcsetattr(d.settings_fd, TCSANOW, &d.settings);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    if (kSignals[i] == signal_number) {
      sigaction(signal_number, &d.previous[i], nullptr);
    }
  }
  // The signal is blocked while its own handler runs, so this one stays pending and is delivered
  // on return, to the disposition put back above. Without that step it would come back here again
  // and again.
  raise(signal_number);
}

class BlockSignals {
public:
  BlockSignals() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old_);
  }
  ~BlockSignals() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  BlockSignals(const BlockSignals&) = delete;
  BlockSignals& operator=(const BlockSignals&) = delete;

private:
  sigset_t old_;
};

} // namespace

void remember_terminal(int fd, const termios& settings) {
  BlockSignals block;
  data().settings_fd = fd;
  data().settings = settings;
  data().have_settings = 1;
}

void remember_leave_bytes(int fd, std::string_view bytes) {
  BlockSignals block;
  RestoreData& d = data();
  // Bytes beyond the 256 of the buffer are cut off.
  const std::size_t length = std::min(bytes.size(), sizeof d.leave);
  std::memcpy(d.leave, bytes.data(), length);
  d.leave_fd = fd;
  d.leave_length = static_cast<sig_atomic_t>(length);
}

void forget_terminal() {
  BlockSignals block;
  data().have_settings = 0;
  data().leave_length = 0;
}

void install_signal_restore() {
  RestoreData& d = data();
  if (d.installed) {
    return;
  }
  d.installed = true;
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int i = 0; i < kSignalCount; ++i) {
    sigaction(kSignals[i], &action, &d.previous[i]);
    // A signal from outside that the program was started with ignored (nohup, a script
    // that traps it) stays ignored: the terminal would be restored under a program that
    // goes on.
    if (i < kOutsideSignalCount && d.previous[i].sa_handler == SIG_IGN) {
      sigaction(kSignals[i], &d.previous[i], nullptr);
    }
  }
}

} // namespace kit
