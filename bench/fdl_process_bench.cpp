// Processing the hosted FDLs from the command line when nothing is new, `orb /F`, against
// `cat` of the files that run reads: the configuration, the FDL files and the directory's
// database of 65,535 entries, which the processing reads through.
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include "requests/list_records.h"

#include <string>
#include <utility>
#include <vector>

namespace bench {

// Runs both commands through best_of and keeps the best times. The row is met only if every
// command exited with 0, every `orb` run printed its "Processed" line, no job file turned up and
// the time is within target, so a fast run that did no work can't pass.
Row fdl_process_row(const Options& options) {
  Row row = described_row("`orb /F` with nothing new",
                          "FDL 300 hosted on a directory of " + grouped(kFdlEntries) +
                              " entries, all older than its mark",
                          "`cat` of the files the run reads, into /dev/null", 2.0);
  const fs::path root = fdl_set(options.data);
  const auto [main, data, net] = bbs_folders(root);
  const fs::path database = data / "KESTFILE.DIR";
  std::vector<std::string> cat{"/bin/cat"};
  // The database comes last in the list, and its size is reported in the figures below.
  for (const fs::path& file :
       {main / "CONFIG.DAT", data / "NETWORKS.DAT", data / "DIRS.DAT", net / "ZENDAR.CFG",
        net / "FBACKHDR.NET", net / "FDLDATA.FDL", net / "FDL.CFG", net / "FDL300.MRK", database}) {
    cat.push_back(file.string());
  }
  const std::vector<std::string> orb{options.orb, "/F"};
  const std::vector<std::pair<std::string, std::string>> environment{
      {"ORB_DRIVE_C", root.string()}};

  bool ran = true;
  bool nothing_sent = true;
  // In the baseline lambda the child is started before `ran` is consulted: with the operands
  // swapped, one failure would skip every later `cat` and time an empty call.
  const PairTimes times = best_of(
      options.runs,
      [&] { ran = run_child(cat, {}, {}, ChildTerminal::discard).exit_code == 0 && ran; },
      [&] {
        // The output is kept here, not discarded, because the next statement searches it.
        const ChildRun run = run_child(orb, main.string(), environment);
        ran =
            ran && run.exit_code == 0 && run.output.find("FDL 300 Processed!") != std::string::npos;
        // Checked after each run and and-ed, so one job file fails the row for good.
        nothing_sent = nothing_sent && !fs::exists(root / "herald-jobs" / "1.args");
      });
  row.baseline_ms = times.baseline_ms;
  row.orb_ms = times.orb_ms;
  row.met = ran && nothing_sent && within_target(row);
  row.figures = "the whole run of `orb /F`, start-up included; the database " +
                grouped(static_cast<long long>(fs::file_size(database))) + " bytes" +
                (nothing_sent ? "; nothing sent" : "; A FILE WAS SENT") +
                (ran ? "" : "; A RUN FAILED");
  return row;
}

} // namespace bench
