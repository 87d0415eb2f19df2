// Every rewrite and append of the program, as the shipped orb does them in whole runs of its
// commands (requests, mail, sends, FDL processing with its date mark, the default
// ZENDAR.CFG, and through line mode the editor's save, FDL subscriptions, the directory
// access list, the hosting of an FDL and the file list build), killed with SIGKILL at chosen
// moments and run against a file-size limit set from outside (RLIMIT_FSIZE with SIGXFSZ at
// its default, as `prlimit --fsize` leaves it).
//
// A kill is aimed: the run is traced from system call to system call, and the kill comes at
// a random one of its writes, flushes and renames of the network directory's files (at the
// end of that call, or while it runs), so that most kills land while the file is being
// written. Each test counts the kills that left the marks of an unfinished write (a
// temporary file with content beside the file, a part of the run's packets or log entries)
// and requires a share of them. Killed: afterwards the file holds its old or its new
// content, whole; the packet file holds whole packets only (a part packet left by a kill
// inside its write is cut off by the next append); the network log holds whole lines, at
// most MAX_LOG of them, and is never missing. Limited: the old file survives, the failure is
// reported, no half packet remains, and no run is ended by the signal of the limit.
// ORB_LONG_RELIABILITY=1 kills each rewrite 200 times instead of 20.
#include "reliability/child_process.h"

#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/fixture_packets.h"
#include "outbound/sender_handoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <sys/syscall.h>
#include <thread>

namespace reliability {
namespace {

using namespace std::chrono_literals;

// A whole run of orb in the main directory: its arguments and the keys typed in line mode
// (none: standard input is at its end).
struct OrbRun {
  std::vector<std::string> arguments;
  std::string keys = {};
};

ChildPlan orb_plan(const fixture::FixtureBbs& bbs, const OrbRun& run, bool traced = false,
                   long fsize = -1) {
  ChildPlan plan = plan_in(bbs.main_dir(), bbs.root(), orb_program(), run.arguments);
  if (!run.keys.empty()) {
    plan.input = ChildInput::keys;
    plan.keys = run.keys;
  }
  plan.traced = traced;
  plan.file_size_limit = fsize;
  return plan;
}

// The same command `count` times in one run.
std::vector<std::string> repeated(const std::string& argument, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), argument);
}

// File requests of W<writer>-0.ZIP, W<writer>-1.ZIP, ... from node 12, in one run.
std::vector<std::string> numbered_requests(int writer, int count) {
  std::vector<std::string> arguments;
  for (int n = 0; n < count; ++n) {
    arguments.push_back(fixture::printf_text("/RW%d-%d.ZIP@12", writer, n));
  }
  return arguments;
}

std::vector<std::uint8_t> file_bytes(const fs::path& file) {
  return fixture::bytes_if_there(file);
}

// A call a kill is aimed at: a write, flush or length change of a file in the directory
// whose name begins with `prefix`, or a rename (the runs rename nothing elsewhere).
bool aimed_at(const SyscallStop& stop, const std::string& directory, const std::string& prefix) {
  if (stop.number == SYS_rename || stop.number == SYS_renameat || stop.number == SYS_renameat2) {
    return true;
  }
  return stop.fd_path.starts_with(directory + "/" + prefix) &&
         stop.fd_path.find('/', directory.size() + 1) == std::string::npos;
}

// What a kill may leave: "" when the file is acceptable, else what is wrong with it.
using KillCheck = std::function<std::string(const fs::path& file)>;
// Whether the kill left the marks of a write it interrupted.
using Landed = std::function<bool()>;

struct KillStats {
  int calls = 0;        // the aimed-at calls of one whole run
  int kills = 0;        // runs killed
  int ended = 0;        // runs that ended before their kill came
  int before_first = 0; // kills that left the old content
  int landed = 0;       // kills that left the marks of an interrupted write
};

// The aimed-at calls of one whole run, which must not be ended by a signal.
int count_aimed_calls(const fixture::FixtureBbs& bbs, const OrbRun& run,
                      const std::string& directory, const std::string& prefix) {
  std::optional<Child> child = Child::start(orb_plan(bbs, run, true));
  if (!child) {
    ADD_FAILURE() << "orb could not be started";
    return 0;
  }
  int calls = 0;
  (void)child->trace(
      [&](const SyscallStop& stop) {
        calls += stop.entry && aimed_at(stop, directory, prefix) ? 1 : 0;
        return TraceAnswer::go_on;
      },
      0us, 20s);
  const ChildResult result = child->finish(10s);
  EXPECT_EQ(result.signal, 0) << describe(result);
  return calls;
}

// Runs the command again and again and kills it at a random one of its aimed-at calls (on
// the network directory's files whose names begin with `prefix`): every other time at the
// end of the call, else while the call runs (resumed, then killed within 30 us). Checks the
// file after each kill.
KillStats kill_repeatedly(const fixture::FixtureBbs& bbs, const OrbRun& run, const fs::path& file,
                          const std::function<void()>& reset, const KillCheck& check,
                          const std::vector<std::uint8_t>& old_bytes, const Landed& landed,
                          const std::string& prefix = "") {
  const std::string directory = fs::canonical(bbs.net_dir()).string();
  KillStats stats;
  reset();
  stats.calls = count_aimed_calls(bbs, run, directory, prefix);
  if (stats.calls == 0) {
    ADD_FAILURE() << "the run writes nothing in the network directory";
    return stats;
  }
  std::mt19937 random(20260101);
  std::uniform_int_distribution<int> pick(0, stats.calls - 1);
  std::uniform_int_distribution<long> spin(0, 30);
  const int count = iterations(20);
  for (int i = 0; i < count; ++i) {
    reset();
    const int target = pick(random);
    const bool during = i % 2 == 1;
    const std::chrono::microseconds delay(spin(random));
    std::optional<Child> child = Child::start(orb_plan(bbs, run, true));
    if (!child) {
      ADD_FAILURE() << "orb could not be started";
      return stats;
    }
    int seen = 0;
    bool armed = false;
    const bool killed = child->trace(
        [&](const SyscallStop& stop) {
          if (armed) {
            return TraceAnswer::kill_now;
          }
          if (stop.entry && aimed_at(stop, directory, prefix) && seen++ == target) {
            if (during) {
              return TraceAnswer::kill_during;
            }
            armed = true;
          }
          return TraceAnswer::go_on;
        },
        delay, 20s);
    const ChildResult result = child->finish(10s);
    if (killed) {
      EXPECT_EQ(result.signal, SIGKILL) << describe(result);
      ++stats.kills;
    } else {
      EXPECT_EQ(result.signal, 0) << describe(result);
      ++stats.ended;
    }
    stats.before_first += file_bytes(file) == old_bytes ? 1 : 0;
    stats.landed += killed && landed() ? 1 : 0;
    const std::string problem = check(file);
    if (!problem.empty()) {
      ADD_FAILURE() << "after kill " << i << " (call " << target << " of " << stats.calls
                    << (during ? ", while it ran" : ", at its end") << "): " << problem;
      return stats;
    }
  }
  return stats;
}

// The file must be exactly the old or the new content.
KillCheck old_or_new(const std::vector<std::uint8_t>& old_bytes,
                     const std::vector<std::uint8_t>& new_bytes) {
  return [old_bytes, new_bytes](const fs::path& file) -> std::string {
    if (!fs::exists(file)) {
      return "the file is missing";
    }
    const std::vector<std::uint8_t> now = fixture::read_bytes(file);
    if (now == old_bytes || now == new_bytes) {
      return "";
    }
    return "the file is neither the old nor the new content (" + std::to_string(now.size()) +
           " bytes; old " + std::to_string(old_bytes.size()) + ", new " +
           std::to_string(new_bytes.size()) + ")";
  };
}

// Prints the figures and requires that at least one kill in `share` landed inside the write,
// and that most runs were killed.
void report(const char* rewrite, const KillStats& stats, int share = 4) {
  ::testing::Test::RecordProperty("kills", stats.kills);
  ::testing::Test::RecordProperty("landed", stats.landed);
  std::printf("%s: %d kills at %d aimed-at calls of a run, %d inside the write, %d left the "
              "old content; %d runs ended first\n",
              rewrite, stats.kills, stats.calls, stats.landed, stats.before_first, stats.ended);
  EXPECT_GE(stats.landed * share, stats.kills)
      << rewrite << ": too few kills landed while the file was being written";
  EXPECT_GE(stats.kills, stats.ended) << rewrite << ": most runs must be killed";
}

// The temporary files that killed rewrites left in a directory: the prefix ("ORB", or "L"
// for the file list) and six letters or digits; only those with content when `with_content`.
std::set<fs::path> replacing_leftovers(const fs::path& dir, const std::string& prefix = "ORB",
                                       bool with_content = false) {
  std::set<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
        std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                    [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }) &&
        (!with_content || (entry.is_regular_file() && entry.file_size() > 0))) {
      found.insert(entry.path());
    }
  }
  return found;
}

void remove_leftovers(const fs::path& dir, const std::string& prefix = "ORB") {
  for (const fs::path& left : replacing_leftovers(dir, prefix)) {
    fs::remove(left);
  }
}

// A kill between the first write of a temporary file and its rename leaves the temporary
// file with content beside the file.
Landed leaves_a_written_temporary(const fs::path& dir, const std::string& prefix = "ORB") {
  return [dir, prefix] { return !replacing_leftovers(dir, prefix, true).empty(); };
}

// The same where earlier leftovers stay: a temporary file with content that `before` lacks.
Landed adds_a_written_temporary(const fs::path& dir, const std::set<fs::path>& before) {
  return [dir, &before] {
    const std::set<fs::path> now = replacing_leftovers(dir, "ORB", true);
    return std::any_of(now.begin(), now.end(),
                       [&](const fs::path& p) { return !before.contains(p); });
  };
}

class RewriteFaults : public ::testing::Test {
protected:
  fixture::FixtureBbs bbs_;

  // Runs the command once to its end and gives the file it leaves.
  std::vector<std::uint8_t> complete_run(const OrbRun& run, const fs::path& file) {
    const ChildResult result = run_child(orb_plan(bbs_, run));
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    return file_bytes(file);
  }

  // The command under the file-size limit: it must end by itself, not by SIGXFSZ.
  ChildResult limited_run(const OrbRun& run, long limit) {
    const ChildResult result = run_child(orb_plan(bbs_, run, false, limit));
    EXPECT_EQ(result.signal, 0) << "the limit's signal ended the run: " << describe(result);
    EXPECT_FALSE(result.timed_out) << describe(result);
    return result;
  }

  // The next save removes what killed saves left beside the file.
  void expect_next_save_removes_leftovers(const OrbRun& save, const fs::path& file,
                                          const char* rewrite);

  // With the file holding the old bytes, the command run under the file-size limit leaves
  // them as they were, and says `said` unless it is empty.
  ChildResult expect_kept_when_full(const fs::path& file,
                                    const std::vector<std::uint8_t>& old_bytes, const OrbRun& run,
                                    long limit, const std::string& said = "") {
    fixture::write_bytes(file, old_bytes);
    const ChildResult result = limited_run(run, limit);
    EXPECT_EQ(file_bytes(file), old_bytes) << describe(result);
    if (!said.empty()) {
      EXPECT_NE(result.output.find(said), std::string::npos) << describe(result);
    }
    EXPECT_TRUE(replacing_leftovers(bbs_.net_dir()).empty()) << "no temporary file is left";
    return result;
  }

  fs::path orb_log() const { return bbs_.root() / "ORB.LOG"; }
  std::string orb_log_text() const { return fixture::text_if_there(orb_log()); }
};

// The old and new content of a rewrite whose new content does not change from one run to
// the next: the old is written before each run (`reset` then undoes the rest), the new is
// what one complete run leaves.
void expect_old_or_new_after_kills(const fixture::FixtureBbs& bbs, const char* rewrite,
                                   const OrbRun& run, const fs::path& file,
                                   const std::vector<std::uint8_t>& old_bytes,
                                   const std::vector<std::uint8_t>& new_bytes, const Landed& landed,
                                   const std::function<void()>& reset = {},
                                   const std::string& prefix = "") {
  ASSERT_NE(old_bytes, new_bytes);
  const auto reset_all = [&] {
    fixture::write_bytes(file, old_bytes);
    if (reset) {
      reset();
    }
  };
  report(rewrite, kill_repeatedly(bbs, run, file, reset_all, old_or_new(old_bytes, new_bytes),
                                  old_bytes, landed, prefix));
}

std::vector<std::uint8_t> text_bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

std::vector<std::string> numbered_lines(const char* tag, int count) {
  std::vector<std::string> lines;
  for (int n = count - 1; n >= 0; --n) {
    lines.push_back(fixture::printf_text("01/02/26 - 03:04:05  %s %d", tag, n));
  }
  return lines;
}

// The keys of line mode for the editor's save (Ctrl-J), the subscription to FDL 200 on the
// first directory and the drop of FDL 100, the directory access list's save, the hosting of
// FDL 400 on the first directory, and the list build.
const OrbRun kEditorSave{{}, "mc\n"};
const OrbRun kAddFdl200{{}, "fa200\n1\n"};
const OrbRun kDropFdl100{{}, "fd100\ny"};
const OrbRun kDirlistSave{{}, "mdqy"};
const OrbRun kHostFdl400{{}, "fmh400\nNew Releases\nyy1\nn"};
const OrbRun kListBuild{{}, "mby"};

// The default ZENDAR.CFG is written only where there is none: a kill leaves no file or the
// whole default, never a part of it.
TEST_F(RewriteFaults, DefaultHandlerConfigurationIsMissingOrWholeAfterKills) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  fs::remove(file);
  const OrbRun help{{"/?"}};
  const std::vector<std::uint8_t> new_bytes = complete_run(help, file);
  ASSERT_FALSE(new_bytes.empty());
  const KillCheck missing_or_whole = [&](const fs::path& left) -> std::string {
    if (!fs::exists(left) || fixture::read_bytes(left) == new_bytes) {
      return "";
    }
    return "the file is not the whole default (" + std::to_string(fs::file_size(left)) + " bytes)";
  };
  const auto reset = [&] {
    fs::remove(file);
    remove_leftovers(bbs_.net_dir());
  };
  report("ZENDAR.CFG (default)", kill_repeatedly(bbs_, help, file, reset, missing_or_whole, {},
                                                 leaves_a_written_temporary(bbs_.net_dir())));
}

// A ZENDAR.CFG as edited by hand: keys in small letters, a setting switched off, no VERBOSE
// line, so that each save of the editor changes it.
std::vector<std::uint8_t> hand_edited_zendar(const fixture::FixtureBbs& bbs) {
  std::string text;
  for (const std::string& line : fixture::read_lines(bbs.net_file("ZENDAR.CFG"))) {
    if (line.starts_with("VERBOSE")) {
      continue;
    }
    std::string changed = line;
    if (line.starts_with("ALT_DIR")) {
      changed = "alt_dir " + line.substr(8);
    } else if (line.starts_with("DO_ALLOW")) {
      changed = ":" + line;
    }
    text += changed + "\r\n";
  }
  return text_bytes(text);
}

// An empty leftover (a kill right after the temporary file was made) is taken only once it
// is two seconds old.
void RewriteFaults::expect_next_save_removes_leftovers(const OrbRun& save, const fs::path& file,
                                                       const char* rewrite) {
  const std::set<fs::path> left = replacing_leftovers(bbs_.net_dir());
  std::printf("%s: the kills left %zu temporary files\n", rewrite, left.size());
  if (std::any_of(left.begin(), left.end(), [](const fs::path& p) { return fs::is_empty(p); })) {
    std::this_thread::sleep_for(2500ms);
  }
  complete_run(save, file);
  EXPECT_TRUE(replacing_leftovers(bbs_.net_dir()).empty()) << "the next save removes them";
}

TEST_F(RewriteFaults, SavedHandlerConfigurationIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  const std::vector<std::uint8_t> old_bytes = hand_edited_zendar(bbs_);
  fixture::write_bytes(file, old_bytes);
  const std::vector<std::uint8_t> new_bytes = complete_run(kEditorSave, file);
  ASSERT_EQ(complete_run(kEditorSave, file), new_bytes) << "a second save changes nothing";
  // The leftovers stay from kill to kill: the next save must remove them.
  std::set<fs::path> before;
  expect_old_or_new_after_kills(bbs_, "ZENDAR.CFG (editor)", kEditorSave, file, old_bytes,
                                new_bytes, adds_a_written_temporary(bbs_.net_dir(), before),
                                [&] { before = replacing_leftovers(bbs_.net_dir(), "ORB", true); });
  expect_next_save_removes_leftovers(kEditorSave, file, "ZENDAR.CFG (editor)");
}

TEST_F(RewriteFaults, FdlSubscriptionLinesAreOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  for (const auto& [name, run] : {std::pair{"add", kAddFdl200}, std::pair{"drop", kDropFdl100}}) {
    SCOPED_TRACE(name);
    fixture::write_bytes(file, old_bytes);
    const std::vector<std::uint8_t> new_bytes = complete_run(run, file);
    // Aimed at the rewrite of ZENDAR.CFG, not at the request and its log entry.
    expect_old_or_new_after_kills(
        bbs_, name, run, file, old_bytes, new_bytes, leaves_a_written_temporary(bbs_.net_dir()),
        [&] { remove_leftovers(bbs_.net_dir()); }, "ORB");
  }
}

// DIRLIST.FTS is the old or the new list, never missing; DIRLIST.BAK, once it exists, is a
// whole earlier list.
TEST_F(RewriteFaults, DirectoryAccessListIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("DIRLIST.FTS");
  const fs::path backup = bbs_.net_file("DIRLIST.BAK");
  const std::vector<std::uint8_t> old_bytes =
      text_bytes("!regular\r\ngeneral\r\nkestfile\r\nNOSUCH\r\n!sysop\r\nubsysop\r\n");
  fixture::write_bytes(file, old_bytes);
  const std::vector<std::uint8_t> new_bytes = complete_run(kDirlistSave, file);
  const KillCheck lists = old_or_new(old_bytes, new_bytes);
  const KillCheck check = [&](const fs::path& list) -> std::string {
    if (const std::string problem = lists(list); !problem.empty()) {
      return "DIRLIST.FTS: " + problem;
    }
    if (fs::exists(backup)) {
      const std::string problem = lists(backup);
      return problem.empty() ? "" : "DIRLIST.BAK: " + problem;
    }
    return "";
  };
  std::set<fs::path> before;
  const auto reset = [&] {
    fixture::write_bytes(file, old_bytes);
    std::filesystem::remove(backup);
    before = replacing_leftovers(bbs_.net_dir(), "ORB", true);
  };
  report("DIRLIST.FTS", kill_repeatedly(bbs_, kDirlistSave, file, reset, check, old_bytes,
                                        adds_a_written_temporary(bbs_.net_dir(), before)));
  expect_next_save_removes_leftovers(kDirlistSave, file, "DIRLIST.FTS");
}

TEST_F(RewriteFaults, HostedListsAreOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("FDL.CFG");
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const std::vector<std::uint8_t> new_bytes = complete_run(kHostFdl400, file);
  const auto reset = [&] {
    fs::remove(bbs_.net_file("F400.NET"));
    remove_leftovers(bbs_.net_dir());
  };
  reset();
  expect_old_or_new_after_kills(bbs_, "FDL.CFG", kHostFdl400, file, old_bytes, new_bytes,
                                leaves_a_written_temporary(bbs_.net_dir()), reset);
}

// The date mark decides which files a processing sends: a mark that is cut or empty makes
// the next processing mark anew and send nothing (files are lost to the subscribers), or
// send every file again. A new mark may stand only once the FDL's files went to the sender.
TEST_F(RewriteFaults, DateMarkIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("FDL300.MRK");
  const fs::path job = bbs_.net_file("ORB$$$$$.TMP");
  fixture::write_bytes(bbs_.directory(2) / "SHELF.ARJ", std::string(30000, 's'));
  const std::vector<std::uint8_t> old_bytes = text_bytes("0000000001");
  const long started = static_cast<long>(std::time(nullptr));
  const auto reset = [&] {
    fixture::write_bytes(file, old_bytes);
    fs::remove(job);
    fs::remove_all(bbs_.herald_jobs_dir());
    fs::create_directory(bbs_.herald_jobs_dir());
    remove_leftovers(bbs_.net_dir());
  };
  const OrbRun process{{"/F300"}};
  reset();
  const std::vector<std::uint8_t> new_bytes = complete_run(process, file);
  ASSERT_EQ(new_bytes.size(), 10U);
  ASSERT_EQ(bbs_.herald_jobs().size(), 2U) << "the run sends ORB128.ZIP and SHELF.ARJ";
  const KillCheck check = [&](const fs::path& mark) -> std::string {
    const std::vector<std::uint8_t> now = file_bytes(mark);
    if (now == old_bytes) {
      return "";
    }
    const std::string text(now.begin(), now.end());
    if (text.size() != 10 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stol(text) < started) {
      return "the mark is neither the old one nor a time of the run: \"" + text + "\"";
    }
    if (bbs_.herald_jobs().size() != 2) {
      return "the new mark stands while a file of the FDL never went to the sender";
    }
    return "";
  };
  // Inside the processing: a job was written, the mark is still the old one.
  const Landed landed = [&] { return fs::exists(job) && file_bytes(file) == old_bytes; };
  report("FDL300.MRK (/F300)",
         kill_repeatedly(bbs_, process, file, reset, check, old_bytes, landed));
}

TEST_F(RewriteFaults, FileListIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("L1234.FTS");
  const std::vector<std::uint8_t> old_bytes = text_bytes("KESTREL\r\n\xFE Old list\r\n");
  const std::vector<std::uint8_t> new_bytes = complete_run(kListBuild, file);
  expect_old_or_new_after_kills(bbs_, "L1234.FTS", kListBuild, file, old_bytes, new_bytes,
                                leaves_a_written_temporary(bbs_.net_dir(), "L"),
                                [&] { remove_leftovers(bbs_.net_dir(), "L"); });
}

// The job is written where it lies, each time with the time it was made in its header: a
// kill leaves the old job or the new one with any time.
TEST_F(RewriteFaults, JobFileIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("ORB$$$$$.TMP");
  outbound::SenderJob earlier;
  earlier.header.main_type = 15;
  earlier.header.handler = 601;
  earlier.destinations.assign(outbound::kMaxJobDestinations, 312);
  earlier.record.file_name = "EARLIER.ZIP";
  const std::vector<std::uint8_t> old_bytes = outbound::encode_sender_job(earlier);
  fixture::write_bytes(file, old_bytes);
  const std::string send = "/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12";
  const std::optional<fixture::SenderJob> sent =
      fixture::decode_sender_job(complete_run({{send}}, file));
  ASSERT_TRUE(sent.has_value());
  ASSERT_EQ(sent->record.file_name, "FOO.ZIP");
  const auto is_new = [&](const std::vector<std::uint8_t>& bytes) {
    std::optional<fixture::SenderJob> job = fixture::decode_sender_job(bytes);
    if (!job) {
      return false;
    }
    job->header.created = sent->header.created;
    return *job == *sent && bytes.size() == old_bytes.size();
  };
  const KillCheck check = [&](const fs::path& job) -> std::string {
    const std::vector<std::uint8_t> now = file_bytes(job);
    return now == old_bytes || is_new(now) ? "" : "the job is neither the old nor the new one";
  };
  const auto reset = [&] { fixture::write_bytes(file, old_bytes); };
  // A kill after the job's first write leaves the new job.
  report("ORB$$$$$.TMP", kill_repeatedly(bbs_, {repeated(send, 8)}, file, reset, check, old_bytes,
                                         [&] { return is_new(file_bytes(file)); }));
}

// The tag and number of a whole network log line "MM/DD/YY - HH:MM:SS  <text>": "kill" and n
// for the run's request of W1-<n>.ZIP, "old" and n for an old entry "old <n>".
std::optional<std::pair<std::string, int>> log_entry(const std::string& line) {
  static constexpr std::string_view kStamp = "99/99/99 - 99:99:99  ";
  if (line.size() <= kStamp.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kStamp.size(); ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kStamp[i] == '9' ? !digit : line[i] != kStamp[i]) {
      return std::nullopt;
    }
  }
  const std::string rest = line.substr(kStamp.size());
  int n = -1;
  int end = 0;
  if (std::sscanf(rest.c_str(), "? REQ  W1-%d.ZIP  From  @12 by #1 (ORB)%n", &n, &end) == 1 &&
      static_cast<std::size_t>(end) == rest.size() && n >= 0) {
    return std::pair{std::string("kill"), n};
  }
  end = 0;
  if (std::sscanf(rest.c_str(), "old %d%n", &n, &end) == 1 &&
      static_cast<std::size_t>(end) == rest.size() && n >= 0) {
    return std::pair{std::string("old"), n};
  }
  return std::nullopt;
}

// The network log after any kill: present, at most MAX_LOG whole lines, newest first, the
// entries of the run numbered down to its first without a gap, then the old entries in
// their order. The number of the run's entries, or -1 with `problem` set.
int network_log_entries(const fs::path& file, int max_log, int old_count, std::string& problem) {
  if (!fs::exists(file)) {
    problem = "KESTREL.LOG is missing";
    return -1;
  }
  const std::string text = fixture::read_text(file);
  if (!text.empty() && !text.ends_with("\r\n")) {
    problem = "the last line is cut: " + text.substr(text.size() > 80 ? text.size() - 80 : 0);
    return -1;
  }
  const std::vector<std::string> lines = fixture::read_lines(file);
  if (static_cast<int>(lines.size()) > max_log) {
    problem = std::to_string(lines.size()) + " lines, more than MAX_LOG";
    return -1;
  }
  int expected_kill = -1;
  int entries = 0;
  int expected_old = old_count - 1;
  for (const std::string& line : lines) {
    const auto entry = log_entry(line);
    if (!entry) {
      problem = "a line that is not whole: \"" + line + "\"";
      return -1;
    }
    const auto& [tag, n] = *entry;
    if (tag == "kill") {
      if (expected_old != old_count - 1 || (expected_kill != -1 && n != expected_kill)) {
        problem = "entry " + std::to_string(expected_kill) + " is missing";
        return -1;
      }
      expected_kill = n - 1;
      ++entries;
    } else {
      if (expected_kill != -1 || n != expected_old) {
        problem = "the old entries are out of order at \"" + line + "\"";
        return -1;
      }
      --expected_old;
    }
  }
  if (expected_kill != -1) {
    problem = "the run's entries do not go down to its first";
    return -1;
  }
  return entries;
}

TEST_F(RewriteFaults, NetworkLogKeepsWholeLinesAfterKills) {
  const fs::path file = bbs_.net_file("KESTREL.LOG");
  const fs::path twin = bbs_.net_file("KESTREL.$$$");
  const int max_log = bbs_.plan().max_log;
  const int old_count = 150;
  const int requests = 12;
  const auto reset = [&] {
    fixture::write_lines(file, numbered_lines("old", old_count));
    fs::remove(twin);
    fs::remove(bbs_.net_file("P-ORB-1.NET"));
  };
  reset();
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  int entries = 0;
  const KillCheck check = [&](const fs::path& log) {
    std::string problem;
    entries = network_log_entries(log, max_log, old_count, problem);
    // A request is logged once its packet is written: a kill in between loses that entry.
    const auto packets = bbs_.packets();
    const int written = packets ? static_cast<int>(packets->size()) : -1;
    if (problem.empty() && (entries > written || entries < written - 1)) {
      problem = std::to_string(entries) + " entries for " + std::to_string(written) + " packets";
    }
    return problem;
  };
  // Inside the rewrite: the twin holds the new log, or the kill came amid the run's entries.
  const Landed landed = [&] {
    return (fs::exists(twin) && fs::file_size(twin) > 0) || (entries > 0 && entries < requests);
  };
  report("KESTREL.LOG", kill_repeatedly(bbs_, {numbered_requests(1, requests)}, file, reset, check,
                                        old_bytes, landed));
}

// The packets of the bytes: whole, each a request with its payload length right, for
// W1-0.ZIP, W1-1.ZIP, ... in order after the `earlier` ones.
std::string packets_problem(std::span<const std::uint8_t> bytes, std::size_t earlier) {
  const auto packets = fixture::decode_packets(bytes);
  if (!packets) {
    return "the packet file ends inside a packet";
  }
  if (packets->size() < earlier) {
    return "earlier packets are gone";
  }
  for (std::size_t i = earlier; i < packets->size(); ++i) {
    const fixture::Packet& packet = (*packets)[i];
    const auto request = packet.request();
    if (packet.header.payload_length != outbound::RequestRecord::kSize || !request) {
      return "packet " + std::to_string(i) + " is not a request record";
    }
    if (request->file_name != "W1-" + std::to_string(i - earlier) + ".ZIP") {
      return "packet " + std::to_string(i) + " is " + request->file_name;
    }
  }
  return "";
}

// The size of a request packet: header and record.
constexpr std::size_t kRequestPacket =
    outbound::PacketHeader::kSize + outbound::RequestRecord::kSize;
constexpr std::size_t kPageSize = 4096;

// How many bytes of whole packets the bytes begin with.
std::size_t whole_packets_length(std::span<const std::uint8_t> bytes) {
  std::size_t packet = 0;
  while (bytes.size() - packet >= outbound::PacketHeader::kSize) {
    const outbound::PacketHeader header = outbound::PacketHeader::decode(
        bytes.subspan(packet).first<outbound::PacketHeader::kSize>());
    const std::size_t next = packet + header.packet_size();
    if (next > bytes.size()) {
      break;
    }
    packet = next;
  }
  return packet;
}

// A kill inside the one write of a packet that crosses a page boundary of the file can
// leave the part of it written up to that boundary: the kernel checks for a fatal signal
// before each page it copies, and the process dies before it can cut the file back. The
// next append must cut that part off, note it in ORB.LOG and add its own packet whole: ""
// when it did. `append` is a run appending one packet; `last_name`, the file name of its
// request (empty for mail).
std::string next_append_problem(const fixture::FixtureBbs& bbs, const fs::path& file,
                                const OrbRun& append, const std::string& last_name) {
  const std::vector<std::uint8_t> torn = file_bytes(file);
  const std::size_t whole = whole_packets_length(torn);
  const ChildResult result = run_child(orb_plan(bbs, append));
  if (result.exit_code != 0) {
    return "the append after the kill failed: " + describe(result);
  }
  const std::vector<std::uint8_t> after = file_bytes(file);
  if (after.size() < whole ||
      !std::equal(torn.begin(), torn.begin() + static_cast<long>(whole), after.begin())) {
    return "the append after the kill changed the whole packets before it";
  }
  const auto added = fixture::decode_packets(std::span(after).subspan(whole));
  if (!added || added->size() != 1) {
    return "the append after the kill left " + std::to_string(after.size() - whole) +
           " bytes after the whole packets, not one packet";
  }
  const auto request = added->front().request();
  if (!last_name.empty() && (!request || request->file_name != last_name)) {
    return "the packet after the kill is not " + last_name;
  }
  if (fixture::text_if_there(bbs.root() / "ORB.LOG").find("!! Part of a packet cut off") ==
      std::string::npos) {
    return "the cut is not noted in ORB.LOG";
  }
  return "";
}

// Mails of about 11 KB, so that the one write of each packet crosses pages of the file.
TEST_F(RewriteFaults, MailPacketsAreWholeAfterKills) {
  std::vector<std::string> lines;
  for (int n = 0; n < 200; ++n) {
    lines.push_back(fixture::printf_text("Line %03d of a long note for the sysop of node 12.", n));
  }
  fixture::write_lines(bbs_.main_file("MAIL.TXT"), lines);
  const fs::path file = bbs_.net_file("P-ORB-1.NET");
  const std::string mail = "/MC:\\BBS\\MAIL.TXT@12";
  const int mails = 6;
  const auto reset = [&] { std::filesystem::remove(file); };
  int torn = 0;
  int whole = 0;
  const KillCheck check = [&](const fs::path& packets) -> std::string {
    const std::vector<std::uint8_t> bytes = file_bytes(packets);
    if (const auto read = fixture::decode_packets(bytes)) {
      whole = static_cast<int>(read->size());
      return "";
    }
    whole = -1;
    if (bytes.size() % kPageSize != 0) {
      return "the packet file ends inside a mail packet (" + std::to_string(bytes.size()) +
             " bytes)";
    }
    ++torn;
    return next_append_problem(bbs_, packets, {{mail}}, "");
  };
  // Inside the appends: part of a packet, or some of the run's mails.
  const Landed landed = [&] { return whole == -1 || (whole > 0 && whole < mails); };
  report("P-ORB-1.NET (mail)",
         kill_repeatedly(bbs_, {repeated(mail, mails)}, file, reset, check, {}, landed));
  std::printf("P-ORB-1.NET (mail): %d kills left part of a packet, cut by the next append\n", torn);
}

TEST_F(RewriteFaults, PacketFileHoldsWholePacketsAfterKills) {
  const fs::path file = bbs_.net_file("P-ORB-1.NET");
  const int earlier = 5;
  const int requests = 16;
  ASSERT_EQ(run_child(orb_plan(bbs_, {numbered_requests(9, earlier)})).exit_code, 0);
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const auto reset = [&] { fixture::write_bytes(file, old_bytes); };
  int torn = 0;
  std::size_t added = 0;
  const KillCheck check = [&](const fs::path& packets) -> std::string {
    const std::vector<std::uint8_t> bytes = file_bytes(packets);
    const std::size_t tail = (bytes.size() - old_bytes.size()) % kRequestPacket;
    added = (bytes.size() - old_bytes.size()) / kRequestPacket;
    if (tail == 0 || bytes.size() % kPageSize != 0) {
      return packets_problem(bytes, earlier);
    }
    const std::string before_tear =
        packets_problem(std::span(bytes).first(bytes.size() - tail), earlier);
    if (!before_tear.empty()) {
      return before_tear;
    }
    ++torn;
    return next_append_problem(bbs_, packets, {{"/RW2-0.ZIP@12"}}, "W2-0.ZIP");
  };
  // Inside the appends: some of the run's packets are there, not all.
  const Landed landed = [&] { return added > 0 && added < static_cast<std::size_t>(requests); };
  report("P-ORB-1.NET", kill_repeatedly(bbs_, {numbered_requests(1, requests)}, file, reset, check,
                                        old_bytes, landed));
  std::printf("P-ORB-1.NET: %d kills left part of a packet, cut by the next append\n", torn);
}

// Under a file-size limit, whole runs.

TEST_F(RewriteFaults, FullDiskKeepsTheOldNetworkLogAndReportsTheLostEntry) {
  const fs::path file = bbs_.net_file("KESTREL.LOG");
  fixture::write_lines(file, numbered_lines("old", 150));
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const ChildResult result = limited_run({{"/L12"}}, 4096);
  EXPECT_EQ(result.exit_code, 0) << describe(result);
  EXPECT_EQ(file_bytes(file), old_bytes);
  EXPECT_FALSE(fs::exists(bbs_.net_file("KESTREL.$$$")));
  EXPECT_NE(orb_log_text().find("!! Couldn't write"), std::string::npos) << orb_log_text();
  EXPECT_NE(orb_log_text().find("Lost: ? REQ  File List  From  @12"), std::string::npos)
      << orb_log_text();
}

TEST_F(RewriteFaults, FullDiskLeavesNoHalfPacketAndReportsTheRequest) {
  const fs::path file = bbs_.net_file("P-ORB-1.NET");
  ASSERT_EQ(run_child(orb_plan(bbs_, {numbered_requests(9, 20)})).exit_code, 0);
  fs::remove(bbs_.net_file("KESTREL.LOG"));
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const long limit = static_cast<long>(old_bytes.size()) + 100;
  const ChildResult result = limited_run({{"/L12"}}, limit);
  EXPECT_EQ(result.exit_code, 3) << describe(result);
  EXPECT_EQ(file_bytes(file), old_bytes) << "the half packet must be cut off again";
  EXPECT_NE(result.output.find("Error Writing"), std::string::npos) << describe(result);
  EXPECT_NE(orb_log_text().find("!! Error Writing"), std::string::npos) << orb_log_text();
  const fs::path log = bbs_.net_file("KESTREL.LOG");
  EXPECT_FALSE(fs::exists(log) && fixture::read_text(log).find("? REQ") != std::string::npos)
      << "a request that was not written is not logged as sent";
}

TEST_F(RewriteFaults, FullDiskLeavesNoPartOfTheDefaultHandlerConfiguration) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  fs::remove(file);
  const ChildResult result = limited_run({{"/?"}}, 1024);
  EXPECT_FALSE(fs::exists(file)) << describe(result);
  EXPECT_TRUE(replacing_leftovers(bbs_.net_dir()).empty());
  EXPECT_NE(result.output.find("Error Creating ZENDAR.CFG!"), std::string::npos)
      << describe(result);
  EXPECT_NE(orb_log_text().find("Error Creating ZENDAR.CFG!"), std::string::npos) << orb_log_text();
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldSavedConfiguration) {
  expect_kept_when_full(bbs_.net_file("ZENDAR.CFG"), hand_edited_zendar(bbs_), kEditorSave, 256);
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldSubscriptionLines) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  for (const OrbRun& run : {kAddFdl200, kDropFdl100}) {
    SCOPED_TRACE(run.keys);
    expect_kept_when_full(file, old_bytes, run, 256);
  }
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldDirectoryAccessList) {
  std::string big = "!REGULAR\r\nGENERAL\r\n";
  while (big.size() < 2048) {
    big += "NOSUCHDIR\r\n";
  }
  expect_kept_when_full(bbs_.net_file("DIRLIST.FTS"), text_bytes(big), kDirlistSave, 1024,
                        "Error Creating");
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldHostedLists) {
  const fs::path file = bbs_.net_file("FDL.CFG");
  std::vector<std::uint8_t> old_bytes = file_bytes(file);
  for (int fdl = 500; old_bytes.size() < 512; ++fdl) {
    const std::string line = std::to_string(fdl) + " PADDING C:\\BBS\\FILES\\PADDING\\\r\n";
    old_bytes.insert(old_bytes.end(), line.begin(), line.end());
  }
  expect_kept_when_full(file, old_bytes, kHostFdl400, 256, "Error Writing FDL.CFG!");
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldDateMark) {
  const ChildResult result =
      expect_kept_when_full(bbs_.net_file("FDL300.MRK"), text_bytes("1000000000"), {{"/F300"}}, 4);
  EXPECT_EQ(result.exit_code, 3) << describe(result);
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldFileList) {
  const fs::path file = bbs_.net_file("L1234.FTS");
  const std::vector<std::uint8_t> old_bytes = text_bytes("KESTREL\r\n\xFE Old list\r\n");
  fixture::write_bytes(file, old_bytes);
  const std::vector<std::uint8_t> new_bytes = complete_run(kListBuild, file);
  ASSERT_GT(new_bytes.size(), 200U);
  expect_kept_when_full(file, old_bytes, kListBuild, 200, "Error Creating");
  EXPECT_TRUE(replacing_leftovers(bbs_.net_dir(), "L").empty());
}

TEST_F(RewriteFaults, FullDiskStopsTheSendBeforeTheSender) {
  const fs::path job = bbs_.net_file("ORB$$$$$.TMP");
  const ChildResult result = limited_run({{"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"}}, 100);
  EXPECT_EQ(result.exit_code, 3) << describe(result);
  EXPECT_NE(result.output.find("Error Creating"), std::string::npos) << describe(result);
  EXPECT_TRUE(bbs_.herald_jobs().empty()) << "the sender must not run on a half job";
  EXPECT_EQ(file_bytes(job), std::vector<std::uint8_t>{}) << "no half job is left behind";
}

} // namespace
} // namespace reliability
