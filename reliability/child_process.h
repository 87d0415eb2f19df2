// Real child processes for the reliability suites: started with an argument vector (never
// through a shell), in a directory, with drive C: mapped to a fixture tree, and always
// under a guard, so that a child that hangs is killed and reported instead of stopping CI.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace reliability {

namespace fs = std::filesystem;

// What standard input of a child is.
enum class ChildInput {
  closed,     // descriptor 0 is not open at all
  dev_null,   // /dev/null: the end of input at the first read
  empty_pipe, // a pipe whose writing end is closed at once
  keys,       // a pipe holding ChildPlan::keys, then closed: typed keys in line mode
};

struct ChildPlan {
  std::vector<std::string> arguments; // arguments[0] is the program's path
  fs::path directory;
  fs::path drive_c;                                             // empty: no drive is mapped
  std::vector<std::pair<std::string, std::string>> environment; // set on top of ours
  ChildInput input = ChildInput::dev_null;
  std::string keys; // for ChildInput::keys, at most a pipe's buffer (4 KiB)
  // A new session without a controlling terminal (setsid), so /dev/tty cannot be opened.
  bool no_terminal = true;
  // RLIMIT_FSIZE set before the program starts, as `prlimit --fsize` sets it, with SIGXFSZ
  // at its default (ending the process), so that only the program's own start-up can
  // change what a write past the limit does. -1: no limit.
  long file_size_limit = -1;
  // The child stops before its program runs, for Child::trace (with leak_check_off).
  bool traced = false;
};

// A stop of a traced child at the entry or the exit of a system call.
struct SyscallStop {
  bool entry = true;
  long number = -1;
  unsigned long long args[6] = {};
  long result = 0;     // at the exit
  std::string fd_path; // what the descriptor in args[0] names, for the calls that write to
                       // or flush one (write, pwrite64, writev, fsync, fdatasync, ftruncate)
};

// What a traced child does after a stop.
enum class TraceAnswer {
  go_on,
  kill_now,   // killed at the stop
  kill_during // resumed, and killed a moment later while the call runs
};

struct ChildResult {
  int exit_code = -1; // -1 when a signal ended the child or it could not be started
  int signal = 0;     // the signal that ended it, 0 when it exited
  bool timed_out = false;
  std::chrono::milliseconds elapsed{0};
  std::string output; // standard output and standard error, in the order written
};

// A started child. The destructor kills and reaps a child still running.
class Child {
public:
  // nullopt when the child cannot be started.
  static std::optional<Child> start(const ChildPlan& plan);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) = delete;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  // For a child started with `traced`: runs it from system call to system call, asking `at`
  // at the entry and the exit of each what to do. True when it was killed on the answer
  // (kill_during: after `during` from its resumption); false when it ended first or the
  // guard ran out. finish then gives its end.
  bool trace(const std::function<TraceAnswer(const SyscallStop&)>& at,
             std::chrono::microseconds during, std::chrono::milliseconds guard);

  // Collects the output and waits for the end, killing the child when the guard runs out.
  ChildResult finish(std::chrono::milliseconds guard);

private:
  Child(pid_t pid, int output_fd);
  void drain_output();

  pid_t pid_ = -1;
  int output_fd_ = -1;
  std::string output_;
  std::optional<int> status_; // the end, once trace has reaped the child
  std::chrono::steady_clock::time_point started_;
};

// The program with its arguments, run in `directory` with drive C: mapped to `drive_c`; the
// rest as a plan starts.
ChildPlan plan_in(const fs::path& directory, const fs::path& drive_c, const std::string& program,
                  const std::vector<std::string>& arguments);

// Starts the child and finishes it under the guard.
ChildResult run_child(const ChildPlan& plan,
                      std::chrono::milliseconds guard = std::chrono::seconds(10));

// ASAN_OPTIONS of this environment with the leak check off, for a program run under a tracer
// (Child::trace, strace): LeakSanitizer stops the threads of the process with ptrace at its
// end, which a traced process cannot have done; it then ends the run. The untraced runs of
// the suites keep the check.
std::pair<std::string, std::string> leak_check_off();

// The path of the helper program reliability_child and of the built orb.
std::string helper_program();
std::string orb_program();

// 200 with ORB_LONG_RELIABILITY=1 in the environment, else the short count.
int iterations(int short_count, int long_count = 200);

// A description of a child's end for failure messages.
std::string describe(const ChildResult& result);

} // namespace reliability
