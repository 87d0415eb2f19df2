/*
 * Runs a child whose standard output and error share one pipe, and alternates between asking
 * whether it has ended and reading the pipe, so a full pipe does not stall it. Output gathered
 * before a timeout is kept. The exit code changes from -1 only when the child exits by itself.
 */
#include "e2e/time_limited_run.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

ProgramRun run_program(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  ProgramRun run;
  if (argv.empty()) {
    return run;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    return run;
  }
  std::vector<char*> arguments;
  for (const std::string& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  // execvp needs the closing null. The pointers borrow from argv, which outlives the call.
  arguments.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return run;
  }
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || dup2(null_fd, 0) < 0 || dup2(pipe_fds[1], 1) < 0 ||
        dup2(pipe_fds[1], 2) < 0) {
      _exit(126);
    }
    execvp(arguments[0], arguments.data());
    // A program that cannot be executed thus shows as exit code 127. _exit leaves alone the stdio
    // buffers copied by fork.
    _exit(127);
  }
  // While this copy stayed open, read could never report the end of the pipe.
  close(pipe_fds[1]);
  // The program's own end is what counts: a server it leaves behind (tmux starts one) may
  // hold the pipe open long after.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  int status = 0;
  bool ended = false;
  bool closed = false; // every writer has closed the pipe
  while (!ended) {
    if (std::chrono::steady_clock::now() >= deadline) {
      run.timed_out = true;
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    // Asked before reading, so the pass that sees the end still drains output written just before
    // it.
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (closed) {
      // Only a pause: polling a closed pipe would return at once and spin.
      poll(nullptr, 0, 20);
      continue;
    }
    pollfd poll_fd{pipe_fds[0], POLLIN, 0};
    while (poll(&poll_fd, 1, ended ? 0 : 20) > 0) {
      const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        closed = true;
        break;
      }
      run.output.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(pipe_fds[0]);
  if (ended && WIFEXITED(status)) {
    run.exit_code = WEXITSTATUS(status);
  }
  return run;
}

} // namespace e2e
