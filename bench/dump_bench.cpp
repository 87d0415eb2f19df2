// orb --dump of a 107 MB outbound packet file, against a Python loop that decodes the same
// packets with struct into the same lines (bench/dump_packets.py, a test oracle too): both
// write into /dev/null, and their outputs, written once to files, must be equal byte for
// byte. The dump's peak resident memory is to stay under 64 MiB and its first record is to
// reach a pipe within 100 ms; the JSON form and a dump of the 10,000,000 names of the
// ALLOW.DAT set are timed too.
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ORB_DUMP_ORACLE
#error "ORB_DUMP_ORACLE names the Python decoder"
#endif

namespace bench {

namespace {

constexpr long kMemoryLimitKb = 64 * 1024;
constexpr double kFirstRecordLimitMs = 100;

bool same_files(const fs::path& a, const fs::path& b) {
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  return left && right &&
         std::equal(std::istreambuf_iterator<char>(left), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(right), std::istreambuf_iterator<char>());
}

// Runs the command with its standard output into `file`.
int run_into(const std::vector<std::string>& argv, const fs::path& file) {
  std::string command;
  for (const std::string& word : argv) {
    command += "'" + word + "' ";
  }
  return run_child({"/bin/sh", "-c", command + "> '" + file.string() + "'"}, {}, {},
                   ChildTerminal::discard)
      .exit_code;
}

// The time from the start of `orb --dump FILE` until its first bytes can be read from its
// pipe, then the rest read and thrown away. -1 when it did not start.
double first_output_ms(const std::string& orb, const fs::path& file) {
  int fds[2];
  if (pipe(fds) != 0) {
    return -1;
  }
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execl(orb.c_str(), orb.c_str(), "--dump", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  double first = -1;
  char block[65536];
  for (;;) {
    const ssize_t got = read(fds[0], block, sizeof block);
    if (got <= 0) {
      break;
    }
    if (first < 0) {
      first = milliseconds_since(start);
    }
  }
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return first;
}

std::string mib(long kb) {
  return fixed(static_cast<double>(kb) / 1024.0, 1) + " MiB";
}

} // namespace

Row dump_row(const Options& options) {
  const fs::path packets = packet_set(options.data) / "P-ORB-1.NET";
  const auto size = static_cast<long long>(fs::file_size(packets));
  Row row = described_row("`orb --dump` of a packet file",
                          "P-ORB-1.NET of " + grouped(size) +
                              " bytes: requests, FDL adds and drops, files sent to node lists, "
                              "e-mail",
                          "a Python struct loop decoding the same packets to the same lines "
                          "(`bench/dump_packets.py`), into /dev/null",
                          0.25);
  const std::vector<std::string> python{"/usr/bin/env", "python3", ORB_DUMP_ORACLE,
                                        packets.string()};
  const std::vector<std::string> orb{options.orb, "--dump", packets.string()};

  const fs::path orb_out = options.data / "dump-orb.txt";
  const fs::path python_out = options.data / "dump-python.txt";
  const bool ran_once = run_into(orb, orb_out) == 0 && run_into(python, python_out) == 0;
  const bool same = ran_once && same_files(orb_out, python_out);
  const auto output_bytes = ran_once ? static_cast<long long>(fs::file_size(orb_out)) : 0;
  fs::remove(orb_out);
  fs::remove(python_out);

  bool ran = ran_once;
  long peak_kb = 0;
  const PairTimes times = best_of(
      options.runs,
      [&] { ran = run_child(python, {}, {}, ChildTerminal::discard).exit_code == 0 && ran; },
      [&] {
        const ChildRun run = run_child(orb, {}, {}, ChildTerminal::discard);
        ran = run.exit_code == 0 && ran;
        peak_kb = std::max(peak_kb, run.peak_kb);
      });
  row.baseline_ms = times.baseline_ms;
  row.orb_ms = times.orb_ms;

  double first_ms = -1;
  for (int turn = 0; turn < options.runs; ++turn) {
    const double ms = first_output_ms(options.orb, packets);
    first_ms = first_ms < 0 || (ms >= 0 && ms < first_ms) ? ms : first_ms;
  }

  double json_ms = 0;
  long json_peak_kb = 0;
  const fs::path allow = allow_set(options.data) / "ALLOW.DAT";
  double allow_ms = 0;
  long allow_peak_kb = 0;
  for (int turn = 0; turn < options.runs; ++turn) {
    const ChildRun json = run_child({options.orb, "--dump", "--json", packets.string()}, {}, {},
                                    ChildTerminal::discard);
    ran = json.exit_code == 0 && ran;
    json_ms = turn == 0 ? json.ms : std::min(json_ms, json.ms);
    json_peak_kb = std::max(json_peak_kb, json.peak_kb);
    const ChildRun names =
        run_child({options.orb, "--dump", allow.string()}, {}, {}, ChildTerminal::discard);
    ran = names.exit_code == 0 && ran;
    allow_ms = turn == 0 ? names.ms : std::min(allow_ms, names.ms);
    allow_peak_kb = std::max(allow_peak_kb, names.peak_kb);
  }

  const long worst_kb = std::max({peak_kb, json_peak_kb, allow_peak_kb});
  const bool small = worst_kb < kMemoryLimitKb;
  const bool quick = first_ms >= 0 && first_ms < kFirstRecordLimitMs;
  row.met = ran && same && small && quick && within_target(row);
  row.figures = "peak memory " + mib(peak_kb) + " (limit 64 MiB); first record on a pipe after " +
                fixed(first_ms, 1) + " ms (limit 100 ms); " + grouped(output_bytes) +
                " bytes of lines, " + (same ? "equal to the loop's" : "NOT EQUAL TO THE LOOP'S") +
                "; `--json` " + fixed(json_ms, 1) + " ms, peak " + mib(json_peak_kb) +
                "; ALLOW.DAT of " + grouped(kAllowRecords) + " names " + fixed(allow_ms, 1) +
                " ms, peak " + mib(allow_peak_kb) + (ran ? "" : "; A RUN FAILED");
  return row;
}

} // namespace bench
