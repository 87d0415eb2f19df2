/*
 * Runs programs as child processes with captured output and a time limit. Child::start prepares
 * the arguments, environment and pipes and forks; exec_child then turns the fork into the planned
 * program. A traced child goes through trace next, which steps it between system calls and may
 * kill it. finish comes last: it reads the output, reaps the child and gives the result. pid_,
 * output_fd_ and status_ record what is still owned.
 */
#include "reliability/child_process.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace reliability {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down and stops at zero, because poll takes a negative timeout as no limit: 1500.9 ms left
// gives 1500, while 0.9 ms left or a deadline 3 ms past gives 0.
int left_ms(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

void close_fd(int& fd) {
  if (fd != -1) {
    close(fd);
    fd = -1;
  }
}

// Everything after fork runs in the child and only calls async-signal-safe functions on
// data prepared before the fork.
[[noreturn]] void exec_child(const ChildPlan& plan, char* const* argv, char* const* envp,
                             int output_fd, int input_pipe) {
  // A child outlives no test: when the test process ends, however it ends, so does the child.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() == 1) {
    // A parent that ended before prctl took effect sends no signal; a parent number of 1 shows
    // that. Exit code 125 stands for failed set-up, 126 for the directory, 127 for execve.
    _exit(125);
  }
  if (plan.no_terminal) {
    // This also makes the child leader of its own process group, which trace tests before it
    // signals the whole group.
    setsid();
  }
  switch (plan.input) {
  case ChildInput::closed:
    close(0);
    break;
  case ChildInput::dev_null: {
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, 0);
    close(null_fd);
    break;
  }
  case ChildInput::empty_pipe:
  case ChildInput::keys:
    dup2(input_pipe, 0);
    close(input_pipe);
    break;
  }
  // dup2 leaves the copy without close-on-exec, so of the pipes only the copies on descriptors 0,
  // 1 and 2 live through execve.
  dup2(output_fd, 1);
  dup2(output_fd, 2);
  close(output_fd);
  if (chdir(plan.directory.c_str()) != 0) {
    _exit(126);
  }
  if (plan.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(plan.file_size_limit),
                       static_cast<rlim_t>(plan.file_size_limit)};
    struct sigaction by_default {};
    // An ignored signal stays ignored through execve, so the default is set here rather than left
    // to inheritance.
    by_default.sa_handler = SIG_DFL;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || sigaction(SIGXFSZ, &by_default, nullptr) != 0) {
      _exit(125);
    }
  }
  if (plan.traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
    _exit(125);
  }
  execve(argv[0], argv, envp);
  _exit(127);
}

// The calls whose first argument is a descriptor they write to or flush.
bool writes_to_descriptor(long number) {
  return number == SYS_write || number == SYS_pwrite64 || number == SYS_writev ||
         number == SYS_fsync || number == SYS_fdatasync || number == SYS_ftruncate;
}

std::string descriptor_path(pid_t pid, unsigned long long fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Kills the child once the guard runs out, unless stopped first.
class Watchdog {
public:
  Watchdog(pid_t pid, Clock::time_point deadline)
      : thread_([this, pid, deadline] {
          std::unique_lock lock(mutex_);
          // waitpid in trace has no timeout, so this thread enforces the guard. The wait gives
          // false only when the deadline passes with stopped_ still unset; the kill then ends that
          // waitpid.
          if (!ended_.wait_until(lock, deadline, [this] { return stopped_; })) {
            kill(pid, SIGKILL);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

private:
  std::mutex mutex_;
  std::condition_variable ended_;
  bool stopped_ = false;
  // Declared last: members are built in this order, and the thread uses the other three as soon as
  // it starts.
  std::thread thread_;
};

} // namespace

Child::Child(pid_t pid, int output_fd) : pid_(pid), output_fd_(output_fd), started_(Clock::now()) {}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), output_fd_(std::exchange(other.output_fd_, -1)),
      output_(std::move(other.output_)), status_(other.status_), started_(other.started_) {}

Child::~Child() {
  // With status_ set, trace has already reaped the child, and its number may belong to another
  // process.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  close_fd(output_fd_);
}

std::optional<Child> Child::start(const ChildPlan& plan) {
  std::vector<std::pair<std::string, std::string>> set = plan.environment;
  if (plan.traced) {
    set.push_back(leak_check_off());
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    // ORB_DRIVE_ is matched as a prefix, ORB_LOG as a whole name: ORB_DRIVE_D=x is dropped,
    // ORB_LONG_RELIABILITY=1 passes. Inherited values of names the plan sets are dropped too.
    bool replaced = name.starts_with("ORB_DRIVE_") || name == "WWIV_INSTANCE" || name == "ORB_LOG";
    for (const auto& [set_name, value] : set) {
      replaced = replaced || set_name == name;
    }
    if (!replaced) {
      environment.push_back(text);
    }
  }
  if (!plan.drive_c.empty()) {
    environment.push_back("ORB_DRIVE_C=" + plan.drive_c.string());
  }
  for (const auto& [name, value] : set) {
    environment.push_back(name + "=" + value);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  std::vector<std::string> arguments = plan.arguments;
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  int output[2];
  int input[2] = {-1, -1};
  // Close-on-exec keeps other programs started meanwhile from holding the write end, which would
  // put off the end of the output.
  if (pipe2(output, O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  // The keys are written before any child exists to read them, so they must fit in the pipe's
  // buffer; a larger write could block here for good.
  if (((plan.input == ChildInput::empty_pipe || plan.input == ChildInput::keys) &&
       pipe2(input, O_CLOEXEC) != 0) ||
      (plan.input == ChildInput::keys &&
       (plan.keys.size() > 4096 || write(input[1], plan.keys.data(), plan.keys.size()) !=
                                       static_cast<ssize_t>(plan.keys.size())))) {
    close(output[0]);
    close(output[1]);
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(output[0]);
    if (input[1] != -1) {
      close(input[1]);
    }
    exec_child(plan, argv.data(), envp.data(), output[1], input[0]);
  }
  // An open write end in the parent would hide the end of the output from finish, and an open
  // input[1] the end of the keys from the child.
  close(output[1]);
  if (input[0] != -1) {
    close(input[0]);
    close(input[1]);
  }
  if (pid < 0) {
    close(output[0]);
    return std::nullopt;
  }
  return Child(pid, output[0]);
}

void Child::drain_output() {
  char buffer[4096];
  pollfd poll_fd{output_fd_, POLLIN, 0};
  while (output_fd_ != -1 && poll(&poll_fd, 1, 0) == 1 && (poll_fd.revents & POLLIN) != 0) {
    const ssize_t count = read(output_fd_, buffer, sizeof buffer);
    if (count <= 0) {
      return;
    }
    output_.append(buffer, static_cast<std::size_t>(count));
  }
}

bool Child::trace(const std::function<TraceAnswer(const SyscallStop&)>& at,
                  std::chrono::microseconds during, std::chrono::milliseconds guard) {
  if (pid_ <= 0 || status_) {
    return false;
  }
  const Watchdog watchdog(pid_, Clock::now() + guard);
  int status = 0;
  // The first stop is the one after execve.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFSTOPPED(status)) {
    status_ = status;
    return false;
  }
  // TRACESYSGOOD marks system call stops with 0x80: 5 | 128 = 133, apart from a plain SIGTRAP of
  // 5. EXITKILL ends the child should the tracer end.
  ptrace(PTRACE_SETOPTIONS, pid_, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  SyscallStop stop;
  int deliver = 0;
  long stops = 0;
  for (;;) {
    ptrace(PTRACE_SYSCALL, pid_, nullptr, deliver);
    deliver = 0;
    if (waitpid(pid_, &status, 0) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      status_ = status;
      return false;
    }
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      // A signal for the program itself (SIGCHLD of the sender, say): it gets it.
      deliver = WSTOPSIG(status);
      continue;
    }
    __ptrace_syscall_info info{};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, pid_, sizeof info, &info) <= 0) {
      continue;
    }
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
      stop.entry = true;
      stop.number = static_cast<long>(info.entry.nr);
      std::copy(std::begin(info.entry.args), std::end(info.entry.args), std::begin(stop.args));
      stop.result = 0;
      stop.fd_path = writes_to_descriptor(stop.number) ? descriptor_path(pid_, stop.args[0]) : "";
    } else if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      // number, args and fd_path keep their values from the entry, so the callback also sees which
      // call is ending.
      stop.entry = false;
      stop.result = static_cast<long>(info.exit.rval);
    } else {
      continue;
    }
    // A child that prints a lot would otherwise fill the pipe and block in its write, never
    // reaching the next stop this loop waits for.
    if (++stops % 32 == 0) {
      drain_output();
    }
    const TraceAnswer answer = at(stop);
    if (answer == TraceAnswer::go_on) {
      continue;
    }
    if (answer == TraceAnswer::kill_during) {
      ptrace(PTRACE_SYSCALL, pid_, nullptr, 0);
      const auto until = Clock::now() + during;
      while (Clock::now() < until) {
      }
    }
    // The program and what it started (the sender), as a sysop's kill of the job ends them.
    kill(pid_, SIGKILL);
    // Holds when setsid made the child a group leader, as with no_terminal. The child is not
    // reaped yet, so its number is still its own; finish does the reaping.
    if (getpgid(pid_) == pid_) {
      kill(-pid_, SIGKILL);
    }
    return true;
  }
}

ChildResult Child::finish(std::chrono::milliseconds guard) {
  ChildResult result;
  const auto deadline = Clock::now() + guard;
  char buffer[4096];
  while (output_fd_ != -1) {
    const int left = left_ms(deadline);
    if (left == 0) {
      result.timed_out = true;
      kill(pid_, SIGKILL);
      break;
    }
    pollfd poll_fd{output_fd_, POLLIN, 0};
    const int got = poll(&poll_fd, 1, left);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      continue;
    }
    const ssize_t count = read(output_fd_, buffer, sizeof buffer);
    if (count <= 0) {
      break;
    }
    output_.append(buffer, static_cast<std::size_t>(count));
  }
  // A grandchild may hold the output open after the child ended; the child's end counts.
  int status = status_.value_or(0);
  while (!status_ && waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  // Tells the destructor that the child is reaped. The output is moved out below, so finish is
  // meant for one call per child.
  pid_ = -1;
  close_fd(output_fd_);
  result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.output = std::move(output_);
  return result;
}

ChildPlan plan_in(const fs::path& directory, const fs::path& drive_c, const std::string& program,
                  const std::vector<std::string>& arguments) {
  ChildPlan plan;
  plan.arguments = {program};
  plan.arguments.insert(plan.arguments.end(), arguments.begin(), arguments.end());
  plan.directory = directory;
  plan.drive_c = drive_c;
  return plan;
}

ChildResult run_child(const ChildPlan& plan, std::chrono::milliseconds guard) {
  std::optional<Child> child = Child::start(plan);
  if (!child) {
    ChildResult failed;
    failed.output = "the child could not be started";
    return failed;
  }
  return child->finish(guard);
}

// Child::start replaces the inherited ASAN_OPTIONS, so the earlier options are carried along:
// halt_on_error=1 becomes halt_on_error=1:detect_leaks=0. The last setting of an option counts, so
// the added one prevails.
std::pair<std::string, std::string> leak_check_off() {
  const char* options = std::getenv("ASAN_OPTIONS");
  const std::string before =
      options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  return {"ASAN_OPTIONS", before + "detect_leaks=0"};
}

std::string helper_program() {
  return RELIABILITY_CHILD_PATH;
}

std::string orb_program() {
  const char* path = std::getenv("ORB_BINARY");
  return path != nullptr ? path : ORB_PROGRAM_PATH;
}

// Just the exact value 1 selects the long count: iterations(100, 500) gives 500 for it, but 100
// for "yes" or an unset variable.
int iterations(int short_count, int long_count) {
  const char* value = std::getenv("ORB_LONG_RELIABILITY");
  return value != nullptr && std::string(value) == "1" ? long_count : short_count;
}

// A child killed by a guard of 10 s reads like "exit code -1, signal 9, killed by the guard, 10002
// ms; output:", followed by what it printed.
std::string describe(const ChildResult& result) {
  std::string text = "exit code " + std::to_string(result.exit_code);
  if (result.signal != 0) {
    text += ", signal " + std::to_string(result.signal);
  }
  if (result.timed_out) {
    text += ", killed by the guard";
  }
  text += ", " + std::to_string(result.elapsed.count()) + " ms; output:\n" + result.output;
  return text;
}

} // namespace reliability
