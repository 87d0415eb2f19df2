// Runs every benchmark of the table and prints it (scripts/bench builds and runs this).
//
//   orb_bench [--runs N] [--only ROW,...] DATA_FOLDER
//   orb_bench --child MODE ARGUMENTS...      (the program runs itself for some rows)
//   orb_bench --only dump DATA_FOLDER        (the row of orb --dump alone)
//
// Rows: view_file, make_list, make_list_large, make_list_memory, fdl_process, db_index,
// choose_lists2, request_missing, crowded, startup.
#include "bench/bench_rows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#ifndef ORB_BINARY
#error "ORB_BINARY names the orb binary"
#endif
#ifndef ORB_CONFIG_READER
#error "ORB_CONFIG_READER names the start-up baseline"
#endif

namespace {

int usage() {
  std::fprintf(stderr, "usage: orb_bench [--runs N] [--only ROW,...] DATA_FOLDER\n");
  return 2;
}

// Runs one measurement in the fresh process a row started. For example, make_list_memory_row
// starts `--child make-list ROOT` and scans three numbers from its output, so mode names and
// printed form must match on both sides. An unknown mode gives 2, as wrong usage does.
int run_child_mode(const std::string& mode, const std::vector<std::string>& arguments) {
  if (mode == "view-file") {
    return bench::view_file_child(arguments);
  }
  if (mode == "make-list") {
    return bench::make_list_child(arguments);
  }
  if (mode == "request-missing") {
    return bench::request_missing_child(arguments);
  }
  return 2;
}

} // namespace

int main(int argc, char** argv) {
  // Set before any row runs, since make_list_memory_row starts this path as its child.
  bench::set_self_path(bench::fs::canonical("/proc/self/exe").string());
  std::vector<std::string> args(argv + 1, argv + argc);
  // Must come before the option loop, which would answer `--child` with the usage text.
  if (args.size() >= 2 && args[0] == "--child") {
    return run_child_mode(args[1], {args.begin() + 2, args.end()});
  }

  bench::Options options;
  options.orb = ORB_BINARY;
  options.config_reader = ORB_CONFIG_READER;
  std::set<std::string> only;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--runs" && i + 1 < args.size()) {
      // atoi gives 0 for text that is no number, so `--runs 0` and `--runs x` both mean one run;
      // the rows need at least one to have a time.
      options.runs = std::max(1, std::atoi(args[++i].c_str()));
    } else if (args[i] == "--only" && i + 1 < args.size()) {
      const std::string names = args[++i];
      // For "dump,startup" (12 characters) the first pass takes 0 to 4 and moves start to 5; the
      // second finds no comma, takes 5 to 12 and sets start to 13, which ends the loop.
      for (std::size_t start = 0; start <= names.size();) {
        std::size_t end = names.find(',', start);
        end = end == std::string::npos ? names.size() : end;
        only.insert(names.substr(start, end - start));
        start = end + 1;
      }
    } else if (options.data.empty() && !args[i].starts_with("--")) {
      // Made absolute so that it stays valid if a row changes the current directory. A second
      // folder, or an option lacking its value, falls through to usage.
      options.data = bench::fs::absolute(args[i]);
    } else {
      return usage();
    }
  }
  if (options.data.empty()) {
    return usage();
  }
  bench::fs::create_directories(options.data);
  const bench::fs::path start = bench::fs::current_path();

  std::vector<bench::Row> rows;
  // Without `--only` the set is empty and every row below runs, dump included.
  const auto wanted = [&](const char* name) { return only.empty() || only.contains(name); };
  const auto add = [&](bench::Row row) {
    // Each row starts from the same directory, wherever the one before it ended.
    bench::fs::current_path(start);
    // Progress goes to stderr, which leaves the table alone on stdout.
    std::fprintf(stderr, "%s: %s ms against %s ms\n", row.work.c_str(),
                 bench::fixed(row.orb_ms, 1).c_str(),
                 row.baseline_ms ? bench::fixed(*row.baseline_ms, 1).c_str() : "-");
    rows.push_back(std::move(row));
  };
  if (wanted("view_file")) {
    add(bench::view_file_row(options));
  }
  if (wanted("make_list")) {
    add(bench::make_list_row(options));
  }
  if (wanted("make_list_large")) {
    add(bench::make_list_large_row(options));
  }
  if (wanted("make_list_memory")) {
    add(bench::make_list_memory_row(options, 100, 10000));
    add(bench::make_list_memory_row(options, 10, 100000));
  }
  if (wanted("fdl_process")) {
    add(bench::fdl_process_row(options));
  }
  if (wanted("choose_lists2")) {
    add(bench::choose_lists_row(options));
  }
  if (wanted("request_missing")) {
    for (bench::Row& row : bench::request_missing_rows(options)) {
      add(std::move(row));
    }
  }
  if (wanted("crowded")) {
    for (bench::Row& row : bench::crowded_directory_rows(options)) {
      add(std::move(row));
    }
  }
  if (wanted("startup")) {
    add(bench::startup_row(options));
  }
  if (wanted("db_index")) {
    add(bench::db_index_row(options));
  }
  if (wanted("dump")) {
    add(bench::dump_row(options));
  }
  std::printf("%s", bench::format_table(rows).c_str());
  bool all_met = true;
  for (const bench::Row& row : rows) {
    all_met = all_met && row.met;
  }
  // 1 means that a row missed its target, apart from the 2 of wrong usage; the table is printed
  // either way.
  return all_met ? 0 : 1;
}
