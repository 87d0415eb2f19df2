// Several copies of the program writing the same files at once: eight runs of the shipped
// orb, each making 100 file requests (a packet and a network log entry each) into one packet
// file while a ninth process keeps reading it with deny-write opens, and eight runs writing
// the network log. The reader is the test program reliability_child: it stands for the
// network software, which reads the packet file under a sharing lock, and no command of orb
// does that (orb --dump reads a file without a lock). 500 requests a writer with
// ORB_LONG_RELIABILITY=1.
#include "reliability/child_process.h"

#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/fixture_packets.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

namespace reliability {
namespace {

using namespace std::chrono_literals;

// Writers are numbered from 1 to this count; 0 stays free for the line that seeds the network log.
constexpr int kWriters = 8;

ChildPlan helper_plan(const fixture::FixtureBbs& bbs, const std::vector<std::string>& operation) {
  return plan_in(bbs.main_dir(), bbs.root(), helper_program(), operation);
}

// One run of orb requesting W<writer>-0.ZIP, W<writer>-1.ZIP, ... from node 12.
ChildPlan requests_plan(const fixture::FixtureBbs& bbs, int writer, int count) {
  std::vector<std::string> arguments;
  for (int n = 0; n < count; ++n) {
    arguments.push_back(fixture::printf_text("/RW%d-%d.ZIP@12", writer, n));
  }
  return plan_in(bbs.main_dir(), bbs.root(), orb_program(), arguments);
}

// After a failed start the vector is shorter than plans, and the recorded failure fails the test
// while the children already running can still be finished.
std::vector<Child> start_all(const std::vector<ChildPlan>& plans) {
  std::vector<Child> children;
  for (const ChildPlan& plan : plans) {
    std::optional<Child> child = Child::start(plan);
    if (!child) {
      ADD_FAILURE() << "a child could not be started";
      break;
    }
    // The move leaves -1 in the optional's Child, so its destructor at the end of this turn does
    // not kill the process just stored.
    children.push_back(std::move(*child));
  }
  return children;
}

TEST(Concurrency, EightWritersAppendWholePacketsWhileAReaderReads) {
  fixture::FixtureBbs bbs;
  const int requests = iterations(100, 500);
  const fs::path stop = bbs.root() / "STOP";
  // The file exists from the start, so every failed open of the reader is a lock it lost.
  fixture::write_bytes(bbs.net_file("P-ORB-1.NET"), std::string_view());
  std::optional<Child> reader = Child::start(helper_plan(bbs, {"read_packets", stop.string()}));
  ASSERT_TRUE(reader);
  std::vector<ChildPlan> plans;
  for (int writer = 1; writer <= kWriters; ++writer) {
    plans.push_back(requests_plan(bbs, writer, requests));
  }
  const auto started = std::chrono::steady_clock::now();
  std::vector<Child> writers = start_all(plans);
  for (Child& writer : writers) {
    const ChildResult result = writer.finish(60s);
    EXPECT_EQ(result.exit_code, 0) << describe(result) << "\nORB.LOG:\n"
                                   << fixture::text_if_there(bbs.root() / "ORB.LOG");
  }
  const auto elapsed = std::chrono::steady_clock::now() - started;
  fixture::write_bytes(stop, std::string_view("stop"));
  const ChildResult read = reader->finish(10s);
  EXPECT_EQ(read.exit_code, 0) << "the reader met a partial packet or a blocked open: "
                               << describe(read);

  const auto packets = bbs.packets();
  ASSERT_TRUE(packets) << "the packet file ends inside a packet";
  ASSERT_EQ(packets->size(), static_cast<std::size_t>(kWriters * requests));
  std::map<int, int> next; // the next number expected of each writer
  for (const fixture::Packet& packet : *packets) {
    ASSERT_EQ(packet.header.payload_length, outbound::RequestRecord::kSize);
    const auto request = packet.request();
    ASSERT_TRUE(request);
    ASSERT_EQ(packet.header.to_node, 12);
    ASSERT_EQ(request->to_node, 12) << "header and record of one packet";
    int writer = 0;
    int n = 0;
    ASSERT_EQ(std::sscanf(request->file_name.c_str(), "W%d-%d.ZIP", &writer, &n), 2)
        << request->file_name;
    ASSERT_EQ(n, next[writer]) << "packets of writer " << writer
                               << " in order, none lost or doubled";
    ++next[writer];
  }
  std::printf("%d packets by %d writers in %lld ms; reader: %s", kWriters * requests, kWriters,
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
              read.output.c_str());
}

// The entries of the network log: the writer and number of each request of W<writer>-<n>.ZIP,
// newest first.
std::vector<std::pair<int, int>> log_entries(const fs::path& log, std::string& problem) {
  std::vector<std::pair<int, int>> entries;
  const std::string text = fixture::read_text(log);
  if (!text.empty() && !text.ends_with("\r\n")) {
    problem = "the last line is cut";
  }
  for (const std::string& line : fixture::read_lines(log)) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0, writer = 0, n = 0;
    int end = 0;
    if (std::sscanf(line.c_str(),
                    "%2d/%2d/%2d - %2d:%2d:%2d  ? REQ  W%d-%d.ZIP  From  @12 by #1 (ORB)%n", &month,
                    &day, &year, &hour, &minute, &second, &writer, &n, &end) != 8 ||
        static_cast<std::size_t>(end) != line.size()) {
      problem = "a line that is not whole: \"" + line + "\"";
      return entries;
    }
    entries.emplace_back(writer, n);
  }
  return entries;
}

// Eight writers of `count` entries each while the log is watched for being missing.
void run_log_writers(const fixture::FixtureBbs& bbs, int count, int max_log,
                     std::vector<std::pair<int, int>>& entries, int& missing) {
  const fs::path log = bbs.net_file("KESTREL.LOG");
  fixture::write_lines(log, {"01/02/26 - 03:04:05  ? REQ  W0-0.ZIP  From  @12 by #1 (ORB)"});
  std::vector<ChildPlan> plans;
  for (int writer = 1; writer <= kWriters; ++writer) {
    plans.push_back(requests_plan(bbs, writer, count));
  }
  std::vector<Child> writers = start_all(plans);
  missing = 0;
  std::vector<ChildResult> results;
  std::thread watcher;
  bool done = false;
  watcher = std::thread([&] {
    while (!__atomic_load_n(&done, __ATOMIC_ACQUIRE)) {
      missing += fs::exists(log) ? 0 : 1;
    }
  });
  for (Child& writer : writers) {
    results.push_back(writer.finish(60s));
  }
  __atomic_store_n(&done, true, __ATOMIC_RELEASE);
  watcher.join();
  for (const ChildResult& result : results) {
    EXPECT_EQ(result.exit_code, 0) << describe(result);
  }
  std::string problem;
  entries = log_entries(log, problem);
  EXPECT_EQ(problem, "");
  EXPECT_LE(static_cast<int>(entries.size()), max_log);
  const std::string orb_log = bbs.root() / "ORB.LOG";
  if (fs::exists(orb_log)) {
    EXPECT_EQ(fixture::read_text(orb_log).find("Lost:"), std::string::npos)
        << "an entry was given up:\n"
        << fixture::read_text(orb_log);
  }
}

TEST(Concurrency, EightWritersOfTheNetworkLogLoseNoEntryAndNoLine) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // Room for all 8 * 50 + 1 = 401 entries, so nothing is trimmed and an absent entry was lost.
  plan.max_log = 1000;
  fixture::FixtureBbs bbs(plan);
  const int count = 50;
  std::vector<std::pair<int, int>> entries;
  int missing = 0;
  run_log_writers(bbs, count, plan.max_log, entries, missing);
  EXPECT_EQ(missing, 0) << "the log was seen missing";
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kWriters * count + 1));
  std::map<int, int> next; // read from the oldest line up: each writer's entries in order
  // The file is newest first, so walking it backwards meets each writer's numbers rising from 0.
  // The seed passes too, as writer 0 with number 0.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    EXPECT_EQ(entry->second, next[entry->first]) << "writer " << entry->first;
    ++next[entry->first];
  }
}

TEST(Concurrency, EightWritersOfTheNetworkLogKeepItToMaxLog) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // 8 * 30 + 1 = 241 entries compete for 25 places, so the log is trimmed while others write.
  plan.max_log = 25;
  fixture::FixtureBbs bbs(plan);
  std::vector<std::pair<int, int>> entries;
  int missing = 0;
  run_log_writers(bbs, 30, plan.max_log, entries, missing);
  EXPECT_EQ(missing, 0) << "the log was seen missing";
  // Equality is stricter than the upper bound checked in run_log_writers: a log trimmed too far
  // fails here.
  EXPECT_EQ(entries.size(), static_cast<std::size_t>(plan.max_log));
}

} // namespace
} // namespace reliability
