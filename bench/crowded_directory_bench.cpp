// A network directory that has grown: incoming packets, received lists, node lists and logs
// leave thousands of files there. The same work on one BBS whose network directory holds
// only its own few files and on a copy that holds 5,000 more:
//
// - request_missing for 999 nodes in line mode (a child whose output goes into a pipe),
// - `orb /F` sending 100 new files of a hosted FDL, one hand-over to the sender each.
//
// Each name the program opens there exists as written or is one of its own, so the cost
// must not grow with the files beside them.
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include "fixture/fixture_files.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace bench {

namespace {

constexpr int kExtraFiles = 5000; // the files another network directory has gathered
constexpr int kPacketBytes = 232; // header and request record

std::size_t files_in(const fs::path& dir) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    count += entry.is_regular_file() ? 1 : 0;
  }
  return count;
}

// Both runs start from the same files: no packets, no network log, the FDL's old mark, no
// jobs recorded by the sender.
void restore(const fs::path& root) {
  const fs::path net = fixture::host_path(root, crowded_plan().net_dir);
  fs::remove(net / "P-ORB-1.NET");
  fs::remove(net / "KESTREL.LOG");
  fs::copy_file(net / kCrowdMarkCopy, net / "FDL300.MRK", fs::copy_options::overwrite_existing);
  fs::remove_all(root / "herald-jobs");
  fs::create_directories(root / "herald-jobs");
}

double read_result(const fs::path& file) {
  std::ifstream in(file);
  double ms = -1;
  in >> ms;
  return ms;
}

// The number of files of the quiet directory and of the crowded one, as the table says it.
std::string directory_sizes(std::size_t quiet, std::size_t crowded) {
  return grouped(static_cast<long long>(crowded)) + " files in the network directory against " +
         grouped(static_cast<long long>(quiet));
}

} // namespace

std::vector<Row> crowded_directory_rows(const Options& options) {
  const fs::path quiet = crowded_set(options.data, 0);
  const fs::path crowded = crowded_set(options.data, kExtraFiles);
  const fixture::BbsPlan plan = crowded_plan();
  const std::size_t quiet_files = files_in(fixture::host_path(quiet, plan.net_dir));
  const std::size_t crowded_files = files_in(fixture::host_path(crowded, plan.net_dir));
  const auto environment = [](const fs::path& root) {
    return std::vector<std::pair<std::string, std::string>>{{"ORB_DRIVE_C", root.string()}};
  };
  const auto main = [&](const fs::path& root) {
    return fixture::host_path(root, plan.main_dir).string();
  };

  Row requests = described_row(
      "`request_missing` in a crowded network directory",
      grouped(kCrowdNodes - 1) + " requests in line mode, " +
          grouped(static_cast<long long>(crowded_files)) + " files in the network directory",
      "the same run with " + grouped(static_cast<long long>(quiet_files)) + " files there", 1.2);
  const long expected_bytes = static_cast<long>(kCrowdNodes - 1) * kPacketBytes;
  bool packets_right = true;
  const auto request_run = [&](const fs::path& root) {
    const fs::path result = root / "request-missing.ms";
    fs::remove(result);
    const ChildRun run = run_child(
        {self_path(), "--child", "request-missing", root.string(), result.string(), "line"},
        main(root), environment(root));
    const fs::path packets = fixture::host_path(root, plan.net_dir) / "P-ORB-1.NET";
    packets_right = packets_right && run.exit_code == 0 && fs::exists(packets) &&
                    fs::file_size(packets) == static_cast<std::uintmax_t>(expected_bytes);
    return read_result(result);
  };
  double quiet_ms = 1e300;
  double crowded_ms = 1e300;
  for (int run = 0; run < options.runs; ++run) {
    restore(quiet);
    quiet_ms = std::min(quiet_ms, request_run(quiet));
    restore(crowded);
    crowded_ms = std::min(crowded_ms, request_run(crowded));
  }
  requests.baseline_ms = quiet_ms;
  requests.orb_ms = crowded_ms;
  requests.met = packets_right && within_target(requests);
  requests.figures = directory_sizes(quiet_files, crowded_files) +
                     (packets_right ? "; every packet written" : "; WRONG PACKETS");

  Row sends = described_row(
      "`orb /F` in a crowded network directory",
      grouped(kNewFdlFiles) + " new files of FDL 300 sent, " +
          grouped(static_cast<long long>(crowded_files)) + " files in the network directory",
      "the same run with " + grouped(static_cast<long long>(quiet_files)) + " files there", 1.2);
  bool all_sent = true;
  const auto send_run = [&](const fs::path& root) {
    const ChildRun run = run_child({options.orb, "/Q", "/F300"}, main(root), environment(root));
    all_sent = all_sent && run.exit_code == 0 &&
               fixture::read_herald_jobs(root / "herald-jobs").size() ==
                   static_cast<std::size_t>(kNewFdlFiles);
  };
  const PairTimes times = best_of(
      options.runs, [&] { send_run(quiet); }, [&] { send_run(crowded); },
      [&] {
        restore(quiet);
        restore(crowded);
      });
  restore(quiet);
  restore(crowded);
  sends.baseline_ms = times.baseline_ms;
  sends.orb_ms = times.orb_ms;
  sends.met = all_sent && within_target(sends);
  sends.figures = directory_sizes(quiet_files, crowded_files) + "; the whole run of `orb /F300`" +
                  (all_sent ? ", every file handed to the sender" : "; A FILE WAS NOT SENT");
  return {requests, sends};
}

} // namespace bench
