/*
 * Starts a program with posix_spawn, waits for it and turns the way it ended into one int.
 * Signals, directory and inherited descriptor are first gathered in a SpawnSetup, which the child
 * applies before the program begins. A failed start is noted through note_file_failure; the other
 * failures just return -1.
 */
#include "platform/process_spawn.h"

#include "platform/file_failure.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

// posix_spawn's attributes and file actions, released on every way out.
struct SpawnSetup {
  posix_spawnattr_t attributes{};
  posix_spawn_file_actions_t actions{};
  // True only when both objects are initialised; the destructor then destroys both and otherwise
  // touches neither.
  bool ready = false;

  SpawnSetup() {
    if (posix_spawnattr_init(&attributes) != 0) {
      return;
    }
    if (posix_spawn_file_actions_init(&actions) != 0) {
      posix_spawnattr_destroy(&attributes);
      return;
    }
    ready = true;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (ready) {
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attributes);
    }
  }
};

} // namespace

int spawn_and_wait(const std::string& program, const std::vector<std::string>& args,
                   const std::string& working_dir, int inherited) {
  if (program.empty()) {
    return -1;
  }
  std::string path = program;
  if (path.front() != '/') {
    // The child changes directory before it starts the program: anchor the path to ours.
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      return -1;
    }
    path = std::string(cwd) + "/" + path;
  }
  SpawnSetup setup;
  if (!setup.ready) {
    return -1;
  }
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  // Blocked and ignored signals pass through exec, so without these settings the program would
  // start with ours.
  if (posix_spawnattr_setsigmask(&setup.attributes, &none) != 0 ||
      posix_spawnattr_setsigdefault(&setup.attributes, &all) != 0 ||
      posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) !=
          0) {
    return -1;
  }
  if (!working_dir.empty() &&
      posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str()) != 0) {
    return -1;
  }
  // A descriptor duplicated onto itself loses its close-on-exec flag in the child only.
  if (inherited >= 0 &&
      posix_spawn_file_actions_adddup2(&setup.actions, inherited, inherited) != 0) {
    return -1;
  }
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) {
    // The pointers borrow from args, which outlives the call; posix_spawn takes char* but does not
    // change the texts.
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  if (const int error = posix_spawn(&child, path.c_str(), &setup.actions, &setup.attributes,
                                    argv.data(), environ);
      error != 0) {
    // posix_spawn returns its error instead of setting errno, so the returned value is what gets
    // noted.
    note_file_failure(path, error);
    return -1;
  }
  int status = 0;
  pid_t waited;
  // A signal handled in our process can interrupt the wait; giving up then would leave the child
  // unreaped.
  do {
    waited = waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  // A child ended by a signal has no exit status and gives -1; a normal exit gives 0 to 255.
  if (waited != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

} // namespace platform
