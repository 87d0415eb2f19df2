// Start-up to the first command: `orb /L5` on the demo BBS grown to 1,000 directories, from
// the start of the process to the moment its first command opens the outbound packet file,
// against a program that opens and reads the same configuration files (CONFIG.DAT,
// NETWORKS.DAT, DIRS.DAT, the network directory's ZENDAR.CFG and FBACKHDR.NET).
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace bench {

Row startup_row(const Options& options) {
  Row row = described_row("start-up to the first command, `orb /L5`",
                          "the demo BBS with 1,000 directories",
                          "a program that opens and reads the same configuration files", 2.0);
  const fs::path root = demo_set(options.data);
  const auto [main, data, net] = bbs_folders(root);
  const std::vector<std::string> reader{options.config_reader,
                                        (main / "CONFIG.DAT").string(),
                                        (data / "NETWORKS.DAT").string(),
                                        (data / "DIRS.DAT").string(),
                                        (net / "ZENDAR.CFG").string(),
                                        (net / "FBACKHDR.NET").string()};
  const std::vector<std::string> orb{options.orb, "/L5"};
  const std::vector<std::pair<std::string, std::string>> environment{
      {"ORB_DRIVE_C", root.string()}};

  OpenWatch watch{inotify_init1(IN_NONBLOCK | IN_CLOEXEC), "P-ORB-1.NET"};
  inotify_add_watch(watch.fd, net.c_str(), IN_OPEN);
  double whole_ms = 1e300;
  bool ran = true;
  const PairTimes times = best_of(
      options.runs, [&] { ran = run_child(reader).exit_code == 0 && ran; },
      [&] {
        const ChildRun run =
            run_child(orb, main.string(), environment, ChildTerminal::pipes, {}, watch);
        ran = ran && run.exit_code == 0 && run.event_ms > 0;
        whole_ms = std::min(whole_ms, run.ms);
        // best_of times this whole call; the figure is the time to the first command.
        row.orb_ms = row.orb_ms == 0 ? run.event_ms : std::min(row.orb_ms, run.event_ms);
      },
      [&] { fs::remove(net / "P-ORB-1.NET"); });
  close(watch.fd);

  row.baseline_ms = times.baseline_ms;
  row.met = ran && within_target(row);
  row.figures = "the whole run of `orb /L5` (the request sent, logged and confirmed) " +
                fixed(whole_ms, 1) + " ms" + (ran ? "" : "; A RUN FAILED");
  return row;
}

} // namespace bench
