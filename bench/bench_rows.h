// The rows of the table, each measured against its baseline in one run, and the modes in
// which this program runs as a child of itself (so that a figure such as peak memory, or a
// run on a terminal, belongs to that work alone).
#pragma once

#include "bench/bench_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct Options {
  fs::path data;             // where the data sets lie
  int runs = 5;              // turns of baseline and program per figure
  std::string orb;           // the orb binary
  std::string config_reader; // the start-up baseline
};

Row view_file_row(const Options& options);
Row make_list_row(const Options& options);
// make_list per entry in ever larger directories, against a floor that lists each once.
Row make_list_large_row(const Options& options);
// The peak memory of make_list on `directories` directories of `entries` entries each.
Row make_list_memory_row(const Options& options, int directories, int entries);
// `orb /F` when nothing is new, against `cat` of the files it reads.
Row fdl_process_row(const Options& options);
Row db_index_row(const Options& options);
// `orb --dump` of a packet file against a Python struct loop doing the same decoding.
Row dump_row(const Options& options);
Row choose_lists_row(const Options& options);
// The line-mode and the screen-mode rows of request_missing.
std::vector<Row> request_missing_rows(const Options& options);
Row startup_row(const Options& options);
// request_missing and `orb /F` with 5,000 more files in the network directory than its own.
std::vector<Row> crowded_directory_rows(const Options& options);

// Child modes: `orb_bench --child <mode> <arguments>`. Each gives the process's exit code.
int view_file_child(const std::vector<std::string>& arguments);
int make_list_child(const std::vector<std::string>& arguments);
int request_missing_child(const std::vector<std::string>& arguments);

} // namespace bench
