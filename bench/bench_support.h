// What the benchmarks share: timing side by side with a baseline, runs in child processes
// (fresh ones, so that their peak memory is their own), and the table of figures.
//
// Every figure is the best of several runs, the baseline and the program taking turns, so
// that a change in the machine's load meets both alike.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start);

// Times a call in milliseconds.
double time_ms(const std::function<void()>& work);

// The best time of each of two pieces of work over `runs` turns. `prepare`, when given, runs
// untimed before every timed call (to put files back as they were).
struct PairTimes {
  double baseline_ms = 0;
  double orb_ms = 0;
};
PairTimes best_of(int runs, const std::function<void()>& baseline, const std::function<void()>& orb,
                  const std::function<void()>& prepare = {});

// A finished child process.
struct ChildRun {
  double ms = 0;              // from the start to the end of the process
  long peak_kb = 0;           // its peak resident memory (ru_maxrss)
  int exit_code = -1;         // -1 when a signal ended it
  std::string output;         // what it wrote on standard output (kept only through a pipe)
  long long output_bytes = 0; // how much it wrote there
  double event_ms = -1;       // when the watched event came, from the start; -1 when it did not
};

// A file opened in a directory, watched while a child runs (its inotify descriptor, with
// IN_OPEN on the directory, and the file's name).
struct OpenWatch {
  int fd = -1;
  std::string name;
};

// How a child's standard input and output are connected.
enum class ChildTerminal {
  pipes,           // input from /dev/null, output into a pipe read by the parent
  pseudo_terminal, // both on a new 80 x 25 pseudo-terminal, where keys can be typed
  discard,         // input from /dev/null, output into /dev/null
};

// Keys typed into a child's pseudo-terminal once its output has shown a text (at once when
// the text is empty). Typed ahead, they would be input waiting while the screen is drawn,
// which curses takes as a reason to put off its output.
struct TypedKeys {
  std::string keys;
  std::string after;
};

// Runs argv[0] (a path) with the arguments, in `directory` (empty: ours), with the extra
// environment variables, and waits for it.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& directory = {},
                   const std::vector<std::pair<std::string, std::string>>& environment = {},
                   ChildTerminal terminal = ChildTerminal::pipes, const TypedKeys& typed = {},
                   const OpenWatch& watch = {});

// This program's own path, for runs of its child modes.
const std::string& self_path();
void set_self_path(std::string path);

// One line of the table.
struct Row {
  std::string work;
  std::string data;
  std::string baseline;              // what the baseline does ("" for none)
  std::optional<double> baseline_ms; // nullopt: no baseline
  double orb_ms = 0;
  std::optional<double> target_ratio; // the ratio to stay within, when there is one
  // A ratio of another measure than time (peak memory against a size), shown in the Ratio
  // column in place of the time ratio; `baseline` says what it is measured against.
  std::optional<double> measured_ratio;
  std::string figures; // further figures measured (memory, reads, growth)
  bool met = false;
  std::string failure; // set when the run itself went wrong
};

// A row before it is measured: the work it times, the data it runs on, what its baseline
// does ("" for none) and the ratio to stay within, when there is one.
Row described_row(std::string work, std::string data, std::string baseline = {},
                  std::optional<double> target_ratio = std::nullopt);

// The ratio of a row: its measured ratio, else the time ratio when it has a baseline.
std::optional<double> ratio(const Row& row);

// Whether the row's ratio is there and within its target ratio.
bool within_target(const Row& row);

// The machine and the date, for the table's heading.
std::string machine_description();

// The table as a Markdown table, with its heading.
std::string format_table(const std::vector<Row>& rows);

// "1,234,567".
std::string grouped(long long value);

// A fixed-point figure with `digits` decimals.
std::string fixed(double value, int digits);

} // namespace bench
