// Every rewrite and append of the program, killed with SIGKILL at random moments and run
// against a file-size limit (RLIMIT_FSIZE), in a real child process (reliability_child).
//
// Killed: afterwards the file holds its old or its new content, whole; the packet file holds
// whole packets only; the network log holds whole lines, at most MAX_LOG of them, and is
// never missing. Limited: the old file survives, the failure is reported, no half packet
// remains. ORB_LONG_RELIABILITY=1 kills each rewrite 200 times instead of 20.
#include "child_process.h"

#include "fixture_bbs.h"
#include "fixture_files.h"
#include "fixture_packets.h"
#include "sender_handoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <thread>

namespace reliability {
namespace {

using namespace std::chrono_literals;

ChildPlan helper_plan(const fixture::FixtureBbs& bbs, std::vector<std::string> operation,
                      bool ready = false, long fsize = -1) {
  std::vector<std::string> arguments;
  if (ready) {
    arguments.push_back("--ready");
  }
  if (fsize >= 0) {
    arguments.push_back("--fsize");
    arguments.push_back(std::to_string(fsize));
  }
  arguments.insert(arguments.end(), operation.begin(), operation.end());
  ChildPlan plan = plan_in(bbs.main_dir(), bbs.root(), helper_program(), arguments);
  plan.ready_pipe = ready;
  return plan;
}

std::vector<std::uint8_t> file_bytes(const fs::path& file) {
  return fixture::bytes_if_there(file);
}

// What a kill may leave: "" when the file is acceptable, else what is wrong with it.
using KillCheck = std::function<std::string(const fs::path& file)>;

struct KillStats {
  int kills = 0;
  int before_first = 0; // kills that left the old content
};

// Starts the operation (repeating for ever) again and again, kills it at a random moment
// within `window` of its start, and checks the file after each kill.
KillStats kill_repeatedly(const fixture::FixtureBbs& bbs, const std::vector<std::string>& op,
                          const fs::path& file, const std::function<void()>& reset,
                          const KillCheck& check, const std::vector<std::uint8_t>& old_bytes,
                          std::chrono::microseconds window = 10000us) {
  std::mt19937 random(20260101);
  std::uniform_int_distribution<long> delay(0, window.count());
  KillStats stats;
  const int count = iterations(20);
  for (int i = 0; i < count; ++i) {
    reset();
    std::optional<Child> child = Child::start(helper_plan(bbs, op, true));
    if (!child) {
      ADD_FAILURE() << "the helper could not be started";
      return stats;
    }
    if (!child->wait_ready(10s)) {
      ADD_FAILURE() << "the helper never got ready:\n" << describe(child->finish(1s));
      return stats;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    child->signal(SIGKILL);
    const ChildResult result = child->finish(10s);
    EXPECT_EQ(result.signal, SIGKILL) << describe(result);
    ++stats.kills;
    stats.before_first += file_bytes(file) == old_bytes ? 1 : 0;
    const std::string problem = check(file);
    if (!problem.empty()) {
      ADD_FAILURE() << "after kill " << i << ": " << problem;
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

void report(const char* rewrite, const KillStats& stats) {
  ::testing::Test::RecordProperty("kills", stats.kills);
  std::printf("%s: %d kills, %d before the first rewrite was done\n", rewrite, stats.kills,
              stats.before_first);
}

class RewriteFaults : public ::testing::Test {
protected:
  fixture::FixtureBbs bbs_;

  // Runs the operation once to its end and gives the file it leaves.
  std::vector<std::uint8_t> complete_run(const std::vector<std::string>& op, const fs::path& file) {
    const ChildResult result = run_child(helper_plan(bbs_, op));
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    return file_bytes(file);
  }

  // The next save removes what killed saves left beside the file.
  void expect_next_save_removes_leftovers(const std::vector<std::string>& save,
                                          const fs::path& file, const char* rewrite);

  // With the file holding the old bytes, the operation run under the file-size limit leaves
  // them as they were, and says `said` unless it is empty.
  void expect_kept_when_full(const fs::path& file, const std::vector<std::uint8_t>& old_bytes,
                             const std::vector<std::string>& op, long limit,
                             const std::string& said = "") {
    fixture::write_bytes(file, old_bytes);
    const ChildResult result = run_child(helper_plan(bbs_, op, false, limit));
    EXPECT_EQ(file_bytes(file), old_bytes) << describe(result);
    if (!said.empty()) {
      EXPECT_NE(result.output.find(said), std::string::npos) << describe(result);
    }
  }

  fs::path orb_log() const { return bbs_.root() / "ORB.LOG"; }
  std::string orb_log_text() const { return fixture::text_if_there(orb_log()); }
};

// The old and new content of a rewrite whose new content does not change from one run to
// the next: the old is written before each run, the new is what one complete run leaves.
void expect_old_or_new_after_kills(const fixture::FixtureBbs& bbs, const char* rewrite,
                                   const std::vector<std::string>& op, const fs::path& file,
                                   const std::vector<std::uint8_t>& old_bytes,
                                   const std::vector<std::uint8_t>& new_bytes) {
  ASSERT_NE(old_bytes, new_bytes);
  const auto reset = [&] { fixture::write_bytes(file, old_bytes); };
  report(rewrite,
         kill_repeatedly(bbs, op, file, reset, old_or_new(old_bytes, new_bytes), old_bytes));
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

// The default ZENDAR.CFG is written only where there is none: a kill leaves no file or the
// whole default, never a part of it.
TEST_F(RewriteFaults, DefaultHandlerConfigurationIsMissingOrWholeAfterKills) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  const std::vector<std::uint8_t> new_bytes = complete_run({"zendar", "1"}, file);
  ASSERT_FALSE(new_bytes.empty());
  const KillCheck missing_or_whole = [&](const fs::path& left) -> std::string {
    if (!fs::exists(left) || fixture::read_bytes(left) == new_bytes) {
      return "";
    }
    return "the file is not the whole default (" + std::to_string(fs::file_size(left)) + " bytes)";
  };
  report("ZENDAR.CFG (default)", kill_repeatedly(bbs_, {"zendar", "0"}, file,
                                                 [&] { fs::remove(file); }, missing_or_whole, {}));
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

// The temporary files that killed rewrites left in a directory: "ORB" and six letters or
// digits.
std::vector<fs::path> replacing_leftovers(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.size() == 9 && name.starts_with("ORB") &&
        std::all_of(name.begin() + 3, name.end(), [](char c) { return std::isalnum(c) != 0; })) {
      found.push_back(entry.path());
    }
  }
  return found;
}

// An empty leftover (a kill right after the temporary file was made) is taken only once it
// is two seconds old.
void RewriteFaults::expect_next_save_removes_leftovers(const std::vector<std::string>& save,
                                                       const fs::path& file, const char* rewrite) {
  const std::vector<fs::path> left = replacing_leftovers(bbs_.net_dir());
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
  const std::vector<std::uint8_t> new_bytes = complete_run({"save_config", "1"}, file);
  ASSERT_EQ(complete_run({"save_config", "1"}, file), new_bytes) << "a second save changes nothing";
  expect_old_or_new_after_kills(bbs_, "ZENDAR.CFG (save_config)", {"save_config", "0"}, file,
                                old_bytes, new_bytes);
  expect_next_save_removes_leftovers({"save_config", "1"}, file, "ZENDAR.CFG (save_config)");
}

TEST_F(RewriteFaults, FdlSubscriptionLinesAreOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  for (const char* op : {"fdl_add", "fdl_drop"}) {
    SCOPED_TRACE(op);
    fixture::write_bytes(file, old_bytes);
    const std::vector<std::uint8_t> new_bytes = complete_run({op, "1"}, file);
    expect_old_or_new_after_kills(bbs_, op, {op, "0"}, file, old_bytes, new_bytes);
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
  const std::vector<std::uint8_t> new_bytes = complete_run({"dirlist", "1"}, file);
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
  const auto reset = [&] {
    fixture::write_bytes(file, old_bytes);
    std::filesystem::remove(backup);
  };
  // Reading the directory table first makes its first save come later than the others.
  report("DIRLIST.FTS",
         kill_repeatedly(bbs_, {"dirlist", "0"}, file, reset, check, old_bytes, 40000us));
  expect_next_save_removes_leftovers({"dirlist", "1"}, file, "DIRLIST.FTS");
}

TEST_F(RewriteFaults, HostedListsAreOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("FDL.CFG");
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const std::vector<std::uint8_t> new_bytes = complete_run({"fdl_host", "1"}, file);
  expect_old_or_new_after_kills(bbs_, "FDL.CFG", {"fdl_host", "0"}, file, old_bytes, new_bytes);
}

// The date mark decides which files a processing sends: a mark that is cut or empty makes
// the next processing mark anew and send nothing (files are lost to the subscribers), or
// send every file again.
TEST_F(RewriteFaults, DateMarkIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("FDL300.MRK");
  const std::vector<std::uint8_t> old_bytes = text_bytes("1000000000");
  fixture::write_bytes(file, old_bytes);
  const std::vector<std::uint8_t> new_bytes = complete_run({"mark", "1", "1234567890"}, file);
  ASSERT_EQ(new_bytes, text_bytes("1234567890"));
  expect_old_or_new_after_kills(bbs_, "FDL300.MRK", {"mark", "0", "1234567890"}, file, old_bytes,
                                new_bytes);
}

TEST_F(RewriteFaults, FileListIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("L1234.FTS");
  const std::vector<std::uint8_t> old_bytes = text_bytes("KESTREL\r\n\xFE Old list\r\n");
  const std::vector<std::uint8_t> new_bytes = complete_run({"list", "1"}, file);
  expect_old_or_new_after_kills(bbs_, "L1234.FTS", {"list", "0"}, file, old_bytes, new_bytes);
}

TEST_F(RewriteFaults, JobFileIsOldOrNewAfterKills) {
  const fs::path file = bbs_.net_file("ORB$$$$$.TMP");
  SenderJob earlier;
  earlier.header.main_type = 15;
  earlier.header.handler = 601;
  earlier.destinations.assign(kMaxJobDestinations, 312);
  earlier.record.file_name = "EARLIER.ZIP";
  const std::vector<std::uint8_t> old_bytes = encode_sender_job(earlier);
  fixture::write_bytes(file, old_bytes);
  const std::vector<std::uint8_t> new_bytes = complete_run({"job", "1"}, file);
  expect_old_or_new_after_kills(bbs_, "ORB$$$$$.TMP", {"job", "0"}, file, old_bytes, new_bytes);
}

// The tag and number of a whole network log line "MM/DD/YY - HH:MM:SS  <tag> <n>".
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
  const std::size_t blank = rest.find(' ');
  if (blank == std::string::npos || blank + 1 == rest.size() ||
      rest.find_first_not_of("0123456789", blank + 1) != std::string::npos) {
    return std::nullopt;
  }
  const std::string tag = rest.substr(0, blank);
  if (tag != "kill" && tag != "old") {
    return std::nullopt;
  }
  return std::pair{tag, std::stoi(rest.substr(blank + 1))};
}

// The network log after any kill: present, at most MAX_LOG whole lines, newest first, the
// entries of the run numbered down without a gap, then the old entries in their order.
std::string network_log_problem(const fs::path& file, int max_log, int old_count) {
  if (!fs::exists(file)) {
    return "KESTREL.LOG is missing";
  }
  const std::string text = fixture::read_text(file);
  if (!text.empty() && !text.ends_with("\r\n")) {
    return "the last line is cut: " + text.substr(text.size() > 80 ? text.size() - 80 : 0);
  }
  const std::vector<std::string> lines = fixture::read_lines(file);
  if (static_cast<int>(lines.size()) > max_log) {
    return std::to_string(lines.size()) + " lines, more than MAX_LOG";
  }
  int expected_kill = -1;
  int expected_old = old_count - 1;
  for (const std::string& line : lines) {
    const auto entry = log_entry(line);
    if (!entry) {
      return "a line that is not whole: \"" + line + "\"";
    }
    const auto& [tag, n] = *entry;
    if (tag == "kill") {
      if (expected_kill != -1 && n != expected_kill) {
        return "entry " + std::to_string(expected_kill) + " is missing";
      }
      expected_kill = n - 1;
    } else {
      if (expected_kill > 0 || n != expected_old) {
        return "the old entries are out of order at \"" + line + "\"";
      }
      --expected_old;
    }
  }
  return "";
}

TEST_F(RewriteFaults, NetworkLogKeepsWholeLinesAfterKills) {
  const fs::path file = bbs_.net_file("KESTREL.LOG");
  const int max_log = bbs_.plan().max_log;
  const int old_count = 150;
  const auto reset = [&] { fixture::write_lines(file, numbered_lines("old", old_count)); };
  reset();
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const KillCheck check = [&](const fs::path& log) {
    return network_log_problem(log, max_log, old_count);
  };
  report("KESTREL.LOG",
         kill_repeatedly(bbs_, {"log", "0", "kill"}, file, reset, check, old_bytes, 20000us));
}

// The packets of the bytes: whole, each a request with its payload length right, named
// W1-0, W1-1, ... in order after the `earlier` ones.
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
    if (packet.header.payload_length != RequestRecord::kSize || !request) {
      return "packet " + std::to_string(i) + " is not a request record";
    }
    if (request->file_name != "W1-" + std::to_string(i - earlier)) {
      return "packet " + std::to_string(i) + " is " + request->file_name;
    }
  }
  return "";
}

// The size of a request packet: header and record.
constexpr std::size_t kRequestPacket = PacketHeader::kSize + RequestRecord::kSize;
constexpr std::size_t kPageSize = 4096;

// How many bytes of whole packets the bytes begin with.
std::size_t whole_packets_length(std::span<const std::uint8_t> bytes) {
  std::size_t packet = 0;
  while (bytes.size() - packet >= PacketHeader::kSize) {
    const PacketHeader header =
        PacketHeader::decode(bytes.subspan(packet).first<PacketHeader::kSize>());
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
// next append must cut that part off and add its own packet whole: "" when it did. `append`
// is the helper's operation appending one packet; `last_name`, the file name of its request
// (empty for mail).
std::string next_append_problem(const fixture::FixtureBbs& bbs, const fs::path& file,
                                const std::vector<std::string>& append,
                                const std::string& last_name) {
  const std::vector<std::uint8_t> torn = file_bytes(file);
  const std::size_t whole = whole_packets_length(torn);
  const ChildResult result = run_child(helper_plan(bbs, append));
  if (result.exit_code != 0) {
    return "the append after the kill failed: " + describe(result);
  }
  const std::vector<std::uint8_t> after = file_bytes(file);
  if (after.size() < whole || !std::equal(torn.begin(), torn.begin() + whole, after.begin())) {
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
  return "";
}

TEST_F(RewriteFaults, MailPacketsAreWholeAfterKills) {
  fixture::write_lines(bbs_.main_file("MAIL.TXT"), {"A note for the sysop.", "Thanks!"});
  const fs::path file = bbs_.net_file("P-ORB-1.NET");
  const auto reset = [&] { std::filesystem::remove(file); };
  int torn = 0;
  const KillCheck check = [&](const fs::path& packets) -> std::string {
    const std::vector<std::uint8_t> bytes = file_bytes(packets);
    if (fixture::decode_packets(bytes)) {
      return "";
    }
    if (bytes.size() % kPageSize != 0) {
      return "the packet file ends inside a mail packet (" + std::to_string(bytes.size()) +
             " bytes)";
    }
    ++torn;
    return next_append_problem(bbs_, packets, {"email", "1", "12"}, "");
  };
  report("P-ORB-1.NET (mail)", kill_repeatedly(bbs_, {"email", "0", "12"}, file, reset, check, {}));
  std::printf("P-ORB-1.NET (mail): %d kills left part of a packet, cut by the next append\n", torn);
}

TEST_F(RewriteFaults, PacketFileHoldsWholePacketsAfterKills) {
  const fs::path file = bbs_.net_file("P-ORB-1.NET");
  const int earlier = 5;
  const auto reset = [&] {
    std::filesystem::remove(file);
    const ChildResult result = run_child(helper_plan(bbs_, {"packets", "5", "9"}));
    EXPECT_EQ(result.exit_code, 0) << describe(result);
  };
  reset();
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  int torn = 0;
  const KillCheck check = [&](const fs::path& packets) -> std::string {
    const std::vector<std::uint8_t> bytes = file_bytes(packets);
    const std::size_t tail = (bytes.size() - old_bytes.size()) % kRequestPacket;
    if (tail == 0 || bytes.size() % kPageSize != 0) {
      return packets_problem(bytes, earlier);
    }
    const std::string before_tear =
        packets_problem(std::span(bytes).first(bytes.size() - tail), earlier);
    if (!before_tear.empty()) {
      return before_tear;
    }
    ++torn;
    return next_append_problem(bbs_, packets, {"packets", "1", "2"}, "W2-0");
  };
  report("P-ORB-1.NET",
         kill_repeatedly(bbs_, {"packets", "0", "1"}, file, reset, check, old_bytes));
  std::printf("P-ORB-1.NET: %d kills left part of a packet, cut by the next append\n", torn);
}

// Under a file-size limit.

TEST_F(RewriteFaults, FullDiskKeepsTheOldNetworkLogAndReportsTheLostEntry) {
  const fs::path file = bbs_.net_file("KESTREL.LOG");
  fixture::write_lines(file, numbered_lines("old", 150));
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const ChildResult result = run_child(helper_plan(bbs_, {"log", "1", "full"}, false, 4096));
  EXPECT_EQ(result.exit_code, 0) << describe(result);
  EXPECT_EQ(file_bytes(file), old_bytes);
  EXPECT_NE(orb_log_text().find("!! Couldn't write"), std::string::npos) << orb_log_text();
  EXPECT_NE(orb_log_text().find("Lost: full 0"), std::string::npos) << orb_log_text();
}

TEST_F(RewriteFaults, FullDiskLeavesNoHalfPacketAndReportsTheRequest) {
  const fs::path file = bbs_.net_file("P-ORB-1.NET");
  ASSERT_EQ(run_child(helper_plan(bbs_, {"packets", "20", "9"})).exit_code, 0);
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  const long limit = static_cast<long>(old_bytes.size()) + 100;
  const ChildResult result = run_child(helper_plan(bbs_, {"request", "1", "12"}, false, limit));
  EXPECT_EQ(result.exit_code, 1) << describe(result);
  EXPECT_EQ(file_bytes(file), old_bytes) << "the half packet must be cut off again";
  EXPECT_NE(result.output.find("Error Writing"), std::string::npos) << describe(result);
  EXPECT_NE(orb_log_text().find("!! Error Writing"), std::string::npos) << orb_log_text();
  const fs::path log = bbs_.net_file("KESTREL.LOG");
  EXPECT_FALSE(fs::exists(log) && fixture::read_text(log).find("? REQ") != std::string::npos)
      << "a request that was not written is not logged as sent";
}

TEST_F(RewriteFaults, FullDiskLeavesNoPartOfTheDefaultHandlerConfiguration) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  const ChildResult result = run_child(helper_plan(bbs_, {"zendar", "1"}, false, 1024));
  EXPECT_FALSE(fs::exists(file)) << describe(result);
  EXPECT_TRUE(replacing_leftovers(bbs_.net_dir()).empty());
  EXPECT_NE(result.output.find("Error Creating ZENDAR.CFG!"), std::string::npos)
      << describe(result);
  EXPECT_NE(orb_log_text().find("Error Creating ZENDAR.CFG!"), std::string::npos) << orb_log_text();
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldSavedConfiguration) {
  expect_kept_when_full(bbs_.net_file("ZENDAR.CFG"), hand_edited_zendar(bbs_), {"save_config", "1"},
                        256);
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldSubscriptionLines) {
  const fs::path file = bbs_.net_file("ZENDAR.CFG");
  const std::vector<std::uint8_t> old_bytes = file_bytes(file);
  for (const char* op : {"fdl_add", "fdl_drop"}) {
    SCOPED_TRACE(op);
    const ChildResult result = run_child(helper_plan(bbs_, {op, "1"}, false, 256));
    EXPECT_EQ(file_bytes(file), old_bytes) << describe(result);
  }
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldDirectoryAccessList) {
  std::string big = "!REGULAR\r\nGENERAL\r\n";
  while (big.size() < 2048) {
    big += "NOSUCHDIR\r\n";
  }
  expect_kept_when_full(bbs_.net_file("DIRLIST.FTS"), text_bytes(big), {"dirlist", "1"}, 1024,
                        "Error Creating");
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldHostedLists) {
  const fs::path file = bbs_.net_file("FDL.CFG");
  std::vector<std::uint8_t> old_bytes = file_bytes(file);
  for (int fdl = 500; old_bytes.size() < 512; ++fdl) {
    const std::string line = std::to_string(fdl) + " PADDING C:\\BBS\\FILES\\PADDING\\\r\n";
    old_bytes.insert(old_bytes.end(), line.begin(), line.end());
  }
  expect_kept_when_full(file, old_bytes, {"fdl_host", "1"}, 256, "Error Writing FDL.CFG!");
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldDateMark) {
  expect_kept_when_full(bbs_.net_file("FDL300.MRK"), text_bytes("1000000000"),
                        {"mark", "1", "1234567890"}, 4);
}

TEST_F(RewriteFaults, FullDiskKeepsTheOldFileList) {
  const fs::path file = bbs_.net_file("L1234.FTS");
  const std::vector<std::uint8_t> old_bytes = text_bytes("KESTREL\r\n\xFE Old list\r\n");
  fixture::write_bytes(file, old_bytes);
  const std::vector<std::uint8_t> new_bytes = complete_run({"list", "1"}, file);
  ASSERT_GT(new_bytes.size(), 200U);
  expect_kept_when_full(file, old_bytes, {"list", "1"}, 200, "Error Creating");
}

TEST_F(RewriteFaults, FullDiskStopsTheSendBeforeTheSender) {
  const fs::path job = bbs_.net_file("ORB$$$$$.TMP");
  const ChildResult result =
      run_child(helper_plan(bbs_, {"send", "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP"}, false, 100));
  EXPECT_EQ(result.exit_code, 1) << describe(result);
  EXPECT_NE(result.output.find("Error Creating"), std::string::npos) << describe(result);
  EXPECT_TRUE(bbs_.herald_jobs().empty()) << "the sender must not run on a half job";
  EXPECT_EQ(file_bytes(job), std::vector<std::uint8_t>{}) << "no half job is left behind";
}

} // namespace
} // namespace reliability
