// The table of received lists and the bulk request for the missing ones, on a network of
// 32,767 nodes of which 2,000 have sent their list.
//
// - choose_lists2 (1) as start-up runs it, against listing the list directory (with the
//   stat that gives each list's date) and reading BBSDATA.NET once; and on half the lists,
//   to show that the time grows with the number of lists alone.
// - request_missing in line mode (a child whose output goes into a pipe, as from cron),
//   against a minimal loop that makes the same number of locked 232-byte appends and of
//   200-line rewrites of a log (a new file, flushed to disk, renamed over the old one).
// - request_missing in screen mode, in a child on a pseudo-terminal, against the line-mode
//   run.
#include "bench/bbs_session.h"
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include "bbsdata/bbs_config.h"
#include "fixture/fixture_files.h"
#include "handlercfg/handler_config.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "requests/list_ages.h"
#include "services/program_state.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr int kPacketBytes = 232;

// The program state as start-up leaves it for the BBS whose drive C: is `root`, the current
// directory its main directory.
void open_bbs(const fs::path& root) {
  enter_bbs(root, network_plan());
  bbsdata::bbs_data.reread_handler_config = chk_cfg;
  read_config_dat();
}

// The list directory listed with each list's date, and BBSDATA.NET read once. Gives the
// number of lists.
long list_and_read(const fs::path& lists, const fs::path& node_list) {
  long count = 0;
  if (DIR* dir = opendir(lists.c_str())) {
    std::string path;
    while (const dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > 4 && (name[0] == 'L' || name[0] == 'l') &&
          platform::fold_dos_name(name.substr(name.size() - 4)) == ".FTS") {
        path = lists.string() + "/" + std::string(name);
        struct stat st {};
        count += ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
      }
    }
    closedir(dir);
  }
  if (std::FILE* nodes = std::fopen(node_list.c_str(), "rb")) {
    std::vector<char> block(65536);
    while (std::fread(block.data(), 1, block.size(), nodes) == block.size()) {
    }
    std::fclose(nodes);
  }
  return count;
}

// What request_missing must do, and nothing more: for each node a 232-byte packet appended
// under a whole-file lock, and the log rewritten with the new line first and 199 old lines
// after it, into a new file that is flushed to disk and renamed over the old one.
void minimal_requests(const fs::path& net, long count) {
  const std::string packets = (net / "P-BASE.NET").string();
  const std::string log = (net / "BASE.LOG").string();
  const std::string twin = (net / "BASE.$$$").string();
  const std::array<char, kPacketBytes> packet{'L'};
  char piece[81];
  for (long node = 1; node <= count; ++node) {
    const int fd = open(packets.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0 ||
        write(fd, packet.data(), packet.size()) != static_cast<ssize_t>(packet.size())) {
      std::perror(packets.c_str());
    }
    close(fd);

    std::FILE* old_log = std::fopen(log.c_str(), "r");
    std::FILE* new_log = std::fopen(twin.c_str(), "w");
    const std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%m/%d/%y - %H:%M:%S", std::localtime(&now));
    std::fprintf(new_log, "%s  ? REQ  File List  From  @%ld by #1 (ORB)\n", stamp, node);
    for (int lines = 1;
         old_log != nullptr && lines < 200 && std::fgets(piece, sizeof piece, old_log) != nullptr;
         ++lines) {
      std::fputs(piece, new_log);
    }
    std::fflush(new_log);
    fsync(fileno(new_log));
    std::fclose(new_log);
    if (old_log != nullptr) {
      std::fclose(old_log);
    }
    std::rename(twin.c_str(), log.c_str());
    const int dir = open(net.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fsync(dir);
    close(dir);
  }
}

// Both runs start from the same files: the 200-line log, no packets.
void restore_logs(const fs::path& net) {
  fs::copy_file(net / "KESTREL.ORG", net / "KESTREL.LOG", fs::copy_options::overwrite_existing);
  fs::copy_file(net / "KESTREL.ORG", net / "BASE.LOG", fs::copy_options::overwrite_existing);
  fs::remove(net / "P-ORB-1.NET");
  fs::remove(net / "P-BASE.NET");
}

// The nodes request_missing asks: every node of the list but 4, 32767, this system and
// those whose list was there.
long missing_lists() {
  const fixture::BbsPlan plan = network_plan();
  long count = 0;
  for (const bbsdata::NodeRecord& node : plan.nodes) {
    const bool listed = (node.node - 1) % 16 == 0 && (node.node - 1) / 16 < kReceivedLists;
    count += node.node != 4 && node.node != 0x7FFF && !listed ? 1 : 0;
  }
  return count;
}

double read_result(const fs::path& file) {
  std::ifstream in(file);
  double ms = -1;
  in >> ms;
  return ms;
}

} // namespace

int request_missing_child(const std::vector<std::string>& arguments) {
  if (arguments.size() != 3) {
    return 2;
  }
  const fs::path result = arguments[1];
  const bool screen = arguments[2] == "screen";
  videoinit();
  open_bbs(arguments[0]);
  choose_lists2(1);
  if (screen && !kit::enter_screen_mode()) {
    return 3;
  }
  const double ms = time_ms(request_missing);
  kit::restore_terminal();
  std::ofstream(result) << fixed(ms, 3) << "\n";
  return 0;
}

Row choose_lists_row(const Options& options) {
  Row row = described_row("`choose_lists2 (1)` at start-up",
                          "2,000 received lists, BBSDATA.NET of 32,767 nodes",
                          "list the lists (with their dates), read BBSDATA.NET once", 2.0);
  const fs::path root = network_set(options.data);
  const fixture::BbsPlan plan = network_plan();
  kit::use_test_backend();
  open_bbs(root);
  const fs::path node_list = fixture::host_path(root, plan.net_dir) / "BBSDATA.NET";
  const std::string all_lists = settings.alt_path;

  long listed = 0;
  settings.alt_path = kHalfListDir;
  const PairTimes half = best_of(
      options.runs,
      [&] { listed = list_and_read(fixture::host_path(root, kHalfListDir), node_list); },
      [] { choose_lists2(1); });
  const std::size_t half_count = requests::received_lists.flist.size();
  settings.alt_path = all_lists;
  const PairTimes full = best_of(
      options.runs, [&] { listed = list_and_read(fixture::host_path(root, all_lists), node_list); },
      [] { choose_lists2(1); });

  bool named = requests::received_lists.flist.size() == static_cast<std::size_t>(kReceivedLists) &&
               listed == kReceivedLists && half_count == kReceivedLists / 2;
  for (std::size_t i = 0; named && i < requests::received_lists.flist.size(); i += 97) {
    const requests::FileListEntry& entry = requests::received_lists.flist[i];
    named = entry.bbs_name == get_name(entry.node);
  }
  leave_bbs();

  row.baseline_ms = full.baseline_ms;
  row.orb_ms = full.orb_ms;
  // What the second thousand lists add, against what the first thousand cost with the
  // node list that both read once.
  const double added = full.orb_ms - half.orb_ms;
  const bool linear = added <= half.orb_ms * 1.2;
  row.met = named && linear && within_target(row);
  row.figures = "1,000 lists " + fixed(half.orb_ms, 1) + " ms (" +
                fixed(half.orb_ms / half.baseline_ms, 2) + "x), 2,000 lists " +
                fixed(full.orb_ms, 1) + " ms" + (linear ? ": linear" : ": NOT linear") +
                (named ? "; every list named as get_name names it" : "; WRONG TABLE OR NAMES");
  return row;
}

std::vector<Row> request_missing_rows(const Options& options) {
  Row line = described_row("`request_missing` in line mode",
                           "32,767 nodes, 2,000 lists present, MAX_LOG 200",
                           "the same number of locked 232-byte appends and 200-line log rewrites "
                           "(flushed to disk, renamed) by a minimal loop",
                           1.5);
  Row screen = described_row("`request_missing` in screen mode",
                             "the same, on an 80 x 25 pseudo-terminal", "the line-mode run", 1.2);

  const fs::path root = network_set(options.data);
  const fixture::BbsPlan plan = network_plan();
  const fs::path net = fixture::host_path(root, plan.net_dir);
  const fs::path main = fixture::host_path(root, plan.main_dir);
  const fs::path result = root / "request-missing.ms";
  const long count = missing_lists();
  const std::vector<std::pair<std::string, std::string>> environment{
      {"ORB_DRIVE_C", root.string()}, {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}};

  double baseline_ms = 1e300;
  double line_ms = 1e300;
  double screen_ms = 1e300;
  bool packets_right = true;
  long long terminal_bytes = 0;
  for (int run = 0; run < options.runs; ++run) {
    restore_logs(net);
    baseline_ms = std::min(baseline_ms, time_ms([&] { minimal_requests(net, count); }));

    restore_logs(net);
    const ChildRun line_run = run_child(
        {self_path(), "--child", "request-missing", root.string(), result.string(), "line"},
        main.string(), environment);
    const double line_run_ms = read_result(result);
    packets_right =
        packets_right && line_run.exit_code == 0 && line_run_ms > 0 &&
        fs::file_size(net / "P-ORB-1.NET") == static_cast<std::uintmax_t>(count * kPacketBytes);
    line_ms = std::min(line_ms, line_run_ms);

    restore_logs(net);
    fs::remove(result);
    // Enter answers the wait of the final confirmation box once it shows.
    const ChildRun screen_run = run_child(
        {self_path(), "--child", "request-missing", root.string(), result.string(), "screen"},
        main.string(), environment, ChildTerminal::pseudo_terminal, {"\r", "Systems!"});
    const double screen_run_ms = read_result(result);
    packets_right =
        packets_right && screen_run.exit_code == 0 && screen_run_ms > 0 &&
        fs::file_size(net / "P-ORB-1.NET") == static_cast<std::uintmax_t>(count * kPacketBytes);
    if (screen_run_ms > 0 && screen_run_ms < screen_ms) {
      screen_ms = screen_run_ms;
      terminal_bytes = screen_run.output_bytes;
    }
  }
  const bool log_right = fixture::read_lines(net / "KESTREL.LOG").size() == 200;
  restore_logs(net);

  line.baseline_ms = baseline_ms;
  line.orb_ms = line_ms;
  line.met = packets_right && log_right && within_target(line);
  line.figures = grouped(count) + " requests, " +
                 fixed(line_ms * 1000.0 / static_cast<double>(count), 0) + " us each" +
                 (packets_right && log_right ? "; every packet written, log of 200 lines"
                                             : "; WRONG PACKETS OR LOG");
  screen.baseline_ms = line_ms;
  screen.orb_ms = screen_ms;
  screen.met = packets_right && within_target(screen);
  screen.figures = grouped(terminal_bytes) + " bytes sent to the terminal (" +
                   fixed(static_cast<double>(terminal_bytes) / static_cast<double>(count), 1) +
                   " per request)";
  return {line, screen};
}

} // namespace bench
