// The look-up of a file name in an ALLOW.DAT of 10,000,000 sorted records: the record reads
// of each look-up, counted by the kernel (the read calls of the process, /proc/self/io),
// for names that are there, names between two records, before the first and after the
// last, and names in capitals.
#include "bench/bench_data.h"
#include "bench/bench_rows.h"

#include "platform/shared_file_access.h"
#include "requests/allow_lookup.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace bench {

namespace {

constexpr long kMaxReads = 25;

// The read calls this process has made so far.
class ReadCalls {
public:
  ReadCalls() : fd_(open("/proc/self/io", O_RDONLY | O_CLOEXEC)) {}
  ~ReadCalls() { close(fd_); }
  ReadCalls(const ReadCalls&) = delete;
  ReadCalls& operator=(const ReadCalls&) = delete;

  // Each call reads the file once, which counts as one read call itself.
  long count() const {
    char text[512];
    const ssize_t got = pread(fd_, text, sizeof text - 1, 0);
    if (got <= 0) {
      return -1;
    }
    text[got] = '\0';
    const std::string_view io(text);
    const std::size_t at = io.find("syscr: ");
    return at == std::string_view::npos ? -1 : std::strtol(text + at + 7, nullptr, 10);
  }

private:
  int fd_;
};

} // namespace

Row db_index_row(const Options& options) {
  Row row = described_row("`db_index`", "ALLOW.DAT of 10,000,000 sorted records");
  const fs::path allow = allow_set(options.data) / "ALLOW.DAT";

  std::vector<std::pair<std::string, bool>> names; // name, whether ALLOW.DAT holds it
  for (long i = 0; i < 2000; ++i) {
    const long index = (i * 4'999'999) % kAllowRecords;
    names.emplace_back(allow_name(index), true);
    names.emplace_back(allow_name(index).substr(0, 9) + "zia", false);
  }
  names.emplace_back("F0000000.ZIP", true);
  names.emplace_back("f9999999.zip", true);
  names.emplace_back("a.zip", false);
  names.emplace_back("zzzzzzzz.zzz", false);
  names.emplace_back("README", false);

  const int handle = sh_open1(allow.c_str(), kOpenReadOnly | kOpenBinary);
  const ReadCalls reads;
  const long own = [&] {
    const long before = reads.count();
    return reads.count() - before;
  }();
  long most = 0;
  long total = 0;
  bool answers_right = handle != -1;
  double best_ms = 1e300;
  for (int run = 0; run < options.runs; ++run) {
    const double ms = time_ms([&] {
      for (const auto& [name, held] : names) {
        answers_right = answers_right && (db_index(handle, name) > 0) == held;
      }
    });
    best_ms = std::min(best_ms, ms);
  }
  for (const auto& [name, held] : names) {
    const long before = reads.count();
    const std::int32_t found = db_index(handle, name);
    const long made = reads.count() - before - own;
    answers_right = answers_right && (found > 0) == held;
    most = std::max(most, made);
    total += made;
  }
  sh_close(handle);

  row.orb_ms = best_ms;
  row.met = answers_right && most <= kMaxReads;
  row.figures = "at most " + std::to_string(most) + " record reads per look-up (limit 25), " +
                fixed(static_cast<double>(total) / static_cast<double>(names.size()), 1) +
                " on average, over " + grouped(static_cast<long long>(names.size())) +
                " look-ups; " + fixed(best_ms * 1000.0 / static_cast<double>(names.size()), 1) +
                " us each (ORB ms is all of them)" + (answers_right ? "" : "; WRONG ANSWERS");
  return row;
}

} // namespace bench
