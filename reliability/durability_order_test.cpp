// The order of the shipped orb's system calls for every file it replaces so that a power cut
// leaves the old or the new file: each whole run goes under strace, and for every rename of
// a temporary file over its target the temporary file's data must be flushed (fsync or
// fdatasync) after its last write and before the rename, and the directory flushed after the
// rename; a date mark written in place must be flushed after its write. The runs cover the
// network log, the default ZENDAR.CFG, the editor's save, the FDL lines, DIRLIST.FTS,
// FDL.CFG, the file list and the date marks.
#include "reliability/child_process.h"

#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace reliability {
namespace {

using namespace std::chrono_literals;

constexpr const char* kStrace = "/usr/bin/strace";

// One traced call of the program: its name, the path of its descriptor (as strace -y shows
// it) or, for a rename, its two paths.
struct Call {
  std::string name;
  std::string path;
  std::string target; // renames only
  std::size_t line = 0;
};

// The text between the first `open` at or after `from` and the next `close`.
std::optional<std::string> between(const std::string& text, std::size_t from, char open, char close,
                                   std::size_t& end) {
  const std::size_t start = text.find(open, from);
  if (start == std::string::npos) {
    return std::nullopt;
  }
  end = text.find(close, start + 1);
  if (end == std::string::npos) {
    return std::nullopt;
  }
  return text.substr(start + 1, end - start - 1);
}

// The successful calls of the program's own process (the first pid of the trace), in order.
std::vector<Call> traced_calls(const fs::path& trace) {
  std::vector<Call> calls;
  std::string pid;
  std::size_t number = 0;
  for (const std::string& line : fixture::read_lines(trace)) {
    ++number;
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) {
      continue;
    }
    if (pid.empty()) {
      pid = line.substr(0, blank);
    }
    const std::size_t result = line.rfind(" = ");
    if (line.substr(0, blank) != pid || result == std::string::npos ||
        line.compare(result, 5, " = -1") == 0 || line.find("resumed>") != std::string::npos) {
      continue;
    }
    const std::size_t name_start = line.find_first_not_of(' ', blank);
    const std::size_t paren = line.find('(', name_start);
    if (paren == std::string::npos) {
      continue;
    }
    Call call;
    call.name = line.substr(name_start, paren - name_start);
    call.line = number;
    std::size_t end = 0;
    if (call.name == "rename" || call.name == "renameat2") {
      const auto from = between(line, paren, '"', '"', end);
      const auto to = from ? between(line, end + 1, '"', '"', end) : std::nullopt;
      if (!from || !to) {
        continue;
      }
      call.path = *from;
      call.target = *to;
    } else if (call.name == "write" || call.name == "pwrite64" || call.name == "fsync" ||
               call.name == "fdatasync") {
      const auto path = between(line, paren, '<', '>', end);
      if (!path) {
        continue;
      }
      call.path = *path;
    } else {
      continue;
    }
    calls.push_back(call);
  }
  return calls;
}

std::string directory_of(const std::string& path) {
  return path.substr(0, path.find_last_of('/'));
}

bool is_flush(const Call& call) {
  return call.name == "fsync" || call.name == "fdatasync";
}

// What is wrong with the order of the calls around each rename, and around each write of a
// file named in `in_place`; "" when nothing is.
std::string order_problem(const std::vector<Call>& calls,
                          const std::vector<std::string>& in_place) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    if (call.name == "rename" || call.name == "renameat2") {
      std::optional<std::size_t> last_write;
      std::optional<std::size_t> flush;
      for (std::size_t k = 0; k < i; ++k) {
        if (calls[k].path == call.path && calls[k].name.find("write") != std::string::npos) {
          last_write = k;
        }
        if (calls[k].path == call.path && is_flush(calls[k])) {
          flush = k;
        }
      }
      const std::string what = call.path + " renamed to " + call.target + " (trace line " +
                               std::to_string(call.line) + ")";
      if (last_write && (!flush || *flush < *last_write)) {
        return what + ": its data is not flushed after its last write and before the rename";
      }
      bool directory_flushed = false;
      for (std::size_t k = i + 1; k < calls.size() && !directory_flushed; ++k) {
        directory_flushed = is_flush(calls[k]) && calls[k].path == directory_of(call.target);
      }
      if (!directory_flushed) {
        return what + ": the directory is not flushed after the rename";
      }
    }
    const bool named = std::any_of(in_place.begin(), in_place.end(), [&](const std::string& file) {
      return call.path.ends_with("/" + file);
    });
    if (named && call.name.find("write") != std::string::npos) {
      bool flushed = false;
      for (std::size_t k = i + 1; k < calls.size() && !flushed; ++k) {
        flushed = is_flush(calls[k]) && calls[k].path == call.path;
      }
      if (!flushed) {
        return call.path + " (trace line " + std::to_string(call.line) +
               "): written in place and never flushed";
      }
    }
  }
  return "";
}

struct DurableRun {
  const char* name;
  std::vector<std::string> arguments;
  std::string keys;                       // typed in line mode
  std::vector<std::string> renamed;       // the network directory's files a rename must replace
  std::vector<std::string> in_place = {}; // the files written in place, then flushed
  std::function<void(const fixture::FixtureBbs&)> prepare = nullptr;
};

void PrintTo(const DurableRun& run, std::ostream* out) {
  *out << run.name;
}

void mark(const fixture::FixtureBbs& bbs, std::string_view text) {
  fixture::write_bytes(bbs.net_file("FDL300.MRK"), text);
}

class DurabilityOrder : public ::testing::TestWithParam<DurableRun> {};

TEST_P(DurabilityOrder, DataIsFlushedBeforeTheRenameAndTheDirectoryAfterIt) {
  const DurableRun& run = GetParam();
  ASSERT_EQ(access(kStrace, X_OK), 0) << kStrace << " is missing: scripts/setup installs strace";
  fixture::FixtureBbs bbs;
  if (run.prepare) {
    run.prepare(bbs);
  }
  const fs::path trace = bbs.root() / "orb.strace";
  ChildPlan plan =
      plan_in(bbs.main_dir(), bbs.root(), kStrace,
              {"-f", "-y", "-qq", "-o", trace.string(), "-e",
               "trace=openat,write,pwrite64,fsync,fdatasync,rename,renameat2", orb_program()});
  plan.arguments.insert(plan.arguments.end(), run.arguments.begin(), run.arguments.end());
  plan.environment = {leak_check_off()};
  if (!run.keys.empty()) {
    plan.input = ChildInput::keys;
    plan.keys = run.keys;
  }
  const ChildResult result = run_child(plan, 30s);
  ASSERT_FALSE(result.timed_out) << describe(result);
  ASSERT_EQ(result.signal, 0) << describe(result);
  const std::vector<Call> calls = traced_calls(trace);
  ASSERT_FALSE(calls.empty()) << "no call traced: " << describe(result);
  const std::string net_dir = fs::canonical(bbs.net_dir()).string();
  for (const std::string& file : run.renamed) {
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [&](const Call& call) {
                              return call.name.starts_with("rename") &&
                                     call.target == net_dir + "/" + file;
                            }))
        << file << " is not replaced by a rename";
  }
  for (const std::string& file : run.in_place) {
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                            [&](const Call& call) {
                              return call.name == "pwrite64" && call.path == net_dir + "/" + file;
                            }))
        << file << " is not written in place";
  }
  EXPECT_EQ(order_problem(calls, run.in_place), "") << describe(result);
}

// A ZENDAR.CFG whose editor's save changes it: a key in small letters.
void hand_edited_zendar(const fixture::FixtureBbs& bbs) {
  std::vector<std::string> lines = fixture::read_lines(bbs.net_file("ZENDAR.CFG"));
  for (std::string& line : lines) {
    if (line.starts_with("ALT_DIR")) {
      line = "alt_dir" + line.substr(7);
    }
  }
  fixture::write_lines(bbs.net_file("ZENDAR.CFG"), lines);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, DurabilityOrder,
    ::testing::Values(
        DurableRun{"NetworkLog", {"/L12"}, "", {"KESTREL.LOG"}},
        DurableRun{"DefaultHandlerConfiguration",
                   {"/?"},
                   "",
                   {"ZENDAR.CFG"},
                   {},
                   [](const fixture::FixtureBbs& bbs) { fs::remove(bbs.net_file("ZENDAR.CFG")); }},
        DurableRun{"EditorSave", {}, "mc\n", {"ZENDAR.CFG"}, {}, hand_edited_zendar},
        DurableRun{"FdlAdd", {}, "fa200\n1\n", {"ZENDAR.CFG", "KESTREL.LOG"}},
        DurableRun{"FdlDrop", {}, "fd100\ny", {"ZENDAR.CFG", "KESTREL.LOG"}},
        DurableRun{"DirectoryAccessList",
                   {},
                   "mdqy",
                   {"DIRLIST.FTS"},
                   {},
                   [](const fixture::FixtureBbs& bbs) {
                     fixture::write_lines(bbs.net_file("DIRLIST.FTS"), {"!regular", "general"});
                   }},
        DurableRun{"HostedLists", {}, "fmh400\nNew Releases\nyy1\nn", {"FDL.CFG"}},
        DurableRun{"FileList", {}, "mby", {"L1234.FTS"}},
        DurableRun{"DateMarkInPlace",
                   {"/F300"},
                   "",
                   {},
                   {"FDL300.MRK"},
                   [](const fixture::FixtureBbs& bbs) { mark(bbs, "0000000001"); }},
        DurableRun{"DateMarkReplaced",
                   {"/F300"},
                   "",
                   {"FDL300.MRK"},
                   {},
                   [](const fixture::FixtureBbs& bbs) { mark(bbs, "1"); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace reliability
