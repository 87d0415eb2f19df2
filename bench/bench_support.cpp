/*
 * Times pieces of work against a baseline, runs programs as child processes, and turns the results
 * into a Markdown table. run_child forks, sends the child's input and output through a pipe, a
 * pseudo-terminal or /dev/null, and then loops over output, typed keys and watch events until the
 * child has been reaped. A caller puts the times it gets from there or from best_of into a Row,
 * from which ratio and within_target derive the verdict and format_table the text. The one piece
 * of shared state is the program's own path, which has to be set before a row starts this program
 * as its own child.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace bench {

namespace {

std::string g_self_path;

// Reads what is there on a descriptor; false at its end. The last bytes read stay in
// `tail`, so that a text can be looked for in the output as it comes.
bool drain(int fd, std::string* keep, long long& bytes, std::string& tail) {
  char buffer[65536];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  if (got > 0) {
    bytes += got;
    if (keep != nullptr) {
      keep->append(buffer, static_cast<std::size_t>(got));
    }
    tail.append(buffer, static_cast<std::size_t>(got));
    // Keeps the buffer small however much the child writes, while the end of earlier output stays
    // so that a text split between two reads can be matched.
    if (tail.size() > 4096) {
      tail.erase(0, tail.size() - 256);
    }
    return true;
  }
  // An interrupted read counts as still open; end of file and other errors end the reading.
  return got < 0 && errno == EINTR;
}

// Reads the events that came on the watch; true when one names the watched file.
bool seen(const OpenWatch& watch) {
  // The records are read in place through a cast pointer, so the buffer needs their alignment.
  alignas(inotify_event) char buffer[4096];
  bool found = false;
  ssize_t got = 0;
  // Reads until nothing is left, so the descriptor must be non-blocking: a blocking one would
  // stall here once its events are used up.
  while ((got = ::read(watch.fd, buffer, sizeof buffer)) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // An event about the directory itself carries no name and has len 0. The loop goes on after
      // a match so that the remaining events are consumed too.
      found = found || (event->len > 0 && watch.name == event->name);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return found;
}

// Runs in the forked child and never returns. It leaves through _exit, so that stdio buffers
// copied from the parent are not flushed a second time. Exit code 126 means the directory could
// not be entered, 127 that the program could not be started. A relative argv[0] is resolved after
// the chdir, and PATH is not searched.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& directory,
                             const std::vector<std::pair<std::string, std::string>>& environment) {
  if (!directory.empty() && chdir(directory.c_str()) != 0) {
    _exit(126);
  }
  for (const auto& [name, value] : environment) {
    setenv(name.c_str(), value.c_str(), 1);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

} // namespace

double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double time_ms(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return milliseconds_since(start);
}

PairTimes best_of(int runs, const std::function<void()>& baseline, const std::function<void()>& orb,
                  const std::function<void()>& prepare) {
  // Larger than any real time, so the first turn replaces it; with no runs both stay at 1e300.
  PairTimes best{1e300, 1e300};
  for (int run = 0; run < runs; ++run) {
    if (prepare) {
      prepare();
    }
    // Each minimum is kept on its own: turns of 10 and 12 ms against 9 and 8 ms give 10 and 8,
    // taken from different turns.
    best.baseline_ms = std::min(best.baseline_ms, time_ms(baseline));
    if (prepare) {
      prepare();
    }
    best.orb_ms = std::min(best.orb_ms, time_ms(orb));
  }
  return best;
}

// When the terminal, the pipe or the fork fails, the result keeps its defaults, exit code -1 and 0
// ms.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory,
                   const std::vector<std::pair<std::string, std::string>>& environment,
                   ChildTerminal terminal, const TypedKeys& typed, const OpenWatch& watch) {
  ChildRun run;
  int parent_end = -1;
  int child_end = -1;
  // The parent holds the terminal's other side open too, so that its end never reads as hung
  // up before the child has opened it.
  int held_terminal = -1;
  std::string terminal_name;
  if (terminal == ChildTerminal::pseudo_terminal) {
    parent_end = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (parent_end < 0 || grantpt(parent_end) != 0 || unlockpt(parent_end) != 0) {
      return run;
    }
    terminal_name = ptsname(parent_end);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ioctl(parent_end, TIOCSWINSZ, &size);
    held_terminal = open(terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } else if (terminal == ChildTerminal::pipes) {
    int fds[2];
    // Close-on-exec keeps both ends out of the new program; the copy that dup2 makes on descriptor
    // 1 does not inherit the flag and survives.
    if (pipe2(fds, O_CLOEXEC) != 0) {
      return run;
    }
    parent_end = fds[0];
    child_end = fds[1];
  }

  // Taken before the fork, so the figure includes creating the process and loading the program.
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) {
    close(parent_end);
    if (held_terminal >= 0) {
      close(held_terminal);
    }
    if (child_end >= 0) {
      close(child_end);
    }
    return run;
  }
  if (child == 0) {
    if (terminal == ChildTerminal::pseudo_terminal) {
      // Only the leader of a session without a controlling terminal can take one, so this must
      // come before TIOCSCTTY.
      setsid();
      const int tty = open(terminal_name.c_str(), O_RDWR);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) {
        _exit(126);
      }
      dup2(tty, 0);
      dup2(tty, 1);
    } else {
      dup2(open("/dev/null", O_RDONLY), 0);
      dup2(child_end >= 0 ? child_end : open("/dev/null", O_WRONLY), 1);
    }
    exec_child(argv, directory, environment);
  }
  if (child_end >= 0) {
    // While the parent held the write end, the pipe would never reach its end and the last drain
    // loop would block.
    close(child_end);
  }
  std::string tail;
  bool keys_typed = typed.keys.empty();
  const auto type_keys_when_shown = [&] {
    if (!keys_typed && (typed.after.empty() || tail.find(typed.after) != std::string::npos)) {
      ssize_t ignored = write(parent_end, typed.keys.data(), typed.keys.size());
      (void)ignored;
      keys_typed = true;
    }
  };
  type_keys_when_shown();

  std::string* keep = terminal == ChildTerminal::pipes ? &run.output : nullptr;
  int status = 0;
  rusage usage{};
  bool exited = false;
  bool open_end = parent_end >= 0;
  while (!exited) {
    // With nothing left to watch, the end is waited for, not looked for every 2 ms.
    if (!open_end && watch.fd < 0) {
      exited = wait4(child, &status, 0, &usage) == child;
      continue;
    }
    // poll skips negative descriptors, so a closed output drops out, and so does the watch after
    // its first event, whose time then stands.
    pollfd wait_for[2] = {{open_end ? parent_end : -1, POLLIN, 0},
                          {run.event_ms < 0 ? watch.fd : -1, POLLIN, 0}};
    // The 2 ms limit bounds how long an exit without output or event goes unnoticed.
    if (poll(wait_for, 2, 2) > 0) {
      if ((wait_for[1].revents & POLLIN) != 0 && seen(watch)) {
        run.event_ms = milliseconds_since(start);
      }
      if ((wait_for[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        open_end = drain(parent_end, keep, run.output_bytes, tail);
        type_keys_when_shown();
      }
    }
    exited = wait4(child, &status, WNOHANG, &usage) == child;
  }
  // Taken before the leftover output is read, so that reading is not counted.
  run.ms = milliseconds_since(start);
  // A pipe may still hold output after the exit. A pseudo-terminal is left out because
  // held_terminal keeps it open, and a read would wait instead of ending.
  while (open_end && terminal == ChildTerminal::pipes &&
         drain(parent_end, keep, run.output_bytes, tail)) {
  }
  if (parent_end >= 0) {
    close(parent_end);
  }
  if (held_terminal >= 0) {
    close(held_terminal);
  }
  run.peak_kb = usage.ru_maxrss;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string& self_path() {
  return g_self_path;
}

void set_self_path(std::string path) {
  g_self_path = std::move(path);
}

Row described_row(std::string work, std::string data, std::string baseline,
                  std::optional<double> target_ratio) {
  Row row;
  row.work = std::move(work);
  row.data = std::move(data);
  row.baseline = std::move(baseline);
  row.target_ratio = target_ratio;
  return row;
}

std::optional<double> ratio(const Row& row) {
  if (row.measured_ratio) {
    return row.measured_ratio;
  }
  // Without a baseline, or with one of zero, there is nothing to divide by.
  if (!row.baseline_ms || *row.baseline_ms <= 0) {
    return std::nullopt;
  }
  return row.orb_ms / *row.baseline_ms;
}

bool within_target(const Row& row) {
  const auto r = ratio(row);
  return r && row.target_ratio && *r <= *row.target_ratio;
}

std::string machine_description() {
  std::string cpu = "unknown processor";
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.starts_with("model name")) {
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  }
  long memory_kb = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.starts_with("MemTotal:")) {
      // Skips the nine characters of the label; strtol passes over the blanks and stops before the
      // unit.
      memory_kb = std::strtol(line.c_str() + 9, nullptr, 10);
      break;
    }
  }
  utsname system{};
  uname(&system);
  const std::time_t now = std::time(nullptr);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
  std::ostringstream text;
  // Adding half a GB in kB rounds to the nearest: 16,300,000 kB gives 16, where plain division
  // would give 15.
  text << cpu << ", " << sysconf(_SC_NPROCESSORS_ONLN) << " processors, "
       << (memory_kb + 512 * 1024) / (1024 * 1024) << " GB; " << system.sysname << " "
       << system.release << "; " << date;
  return text.str();
}

std::string grouped(long long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string text = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits left are a multiple of three: 1234567 gets one before the 2
    // (six left) and one before the 5 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      text += ',';
    }
    text += digits[i];
  }
  return text;
}

std::string fixed(double value, int digits) {
  // Longer text is cut at 63 characters, which happens to an unmeasured 1e300.
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string format_table(const std::vector<Row>& rows) {
  std::ostringstream table;
  table << "Machine: " << machine_description() << "\n\n";
  table << "| Work | Data | Baseline | Baseline ms | ORB ms | Ratio | Target | Met | Further "
           "figures |\n";
  table << "|---|---|---|---:|---:|---:|---:|---|---|\n";
  for (const Row& row : rows) {
    const auto r = ratio(row);
    // Targets below 1 get two decimals, others one. The verdict comes from `met` as the row set
    // it, not from the ratio, and a failure overrides it and replaces the further figures.
    table << "| " << row.work << " | " << row.data << " | "
          << (row.baseline.empty() ? "(none)" : row.baseline) << " | "
          << (row.baseline_ms ? fixed(*row.baseline_ms, 1) : "-") << " | " << fixed(row.orb_ms, 1)
          << " | " << (r ? fixed(*r, 2) + "x" : "-") << " | "
          << (row.target_ratio ? fixed(*row.target_ratio, *row.target_ratio < 1 ? 2 : 1) + "x"
                               : "-")
          << " | "
          << (!row.failure.empty() ? "FAILED"
              : row.met            ? "yes"
                                   : "no")
          << " | " << (row.failure.empty() ? row.figures : row.failure) << " |\n";
  }
  return table.str();
}

} // namespace bench
