// Whole runs of orb --dump as a sysop runs it on big files: under an address-space limit
// set from outside, a huge sparse or zero-filled file ends with its problem and exit 3 in
// bounded memory; the first record reaches a pipe before the file has been read whole; the
// plain lines equal, byte for byte, those of an independent Python decoder of the packet
// layout; a mail that came through the network shows its text once, and the JSON times
// read back through jq.
#include "bbsdata/bbs_records.h"
#include "fixture/run_checks.h"
#include "outbound/packet_records.h"
#include "requests/list_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace toolbox {

#ifndef ORB_DUMP_ORACLE
#error "ORB_DUMP_ORACLE names the Python decoder of the packet layout"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using fixture::count;
using fixture::has;

constexpr long kMemoryBoundKb = 64 * 1024;

std::string orb_binary() {
  const char* binary = std::getenv("ORB_BINARY");
  return binary == nullptr ? std::string() : binary;
}

// Whether the orb under test is a sanitizer build (it names the sanitizer's start-up): such a
// build reserves terabytes of address space for its shadow memory at start, which no
// address-space limit allows, and reports a failed allocation itself.
// The binary is read block by block: a copy of it in this process would count in the peak
// memory of every child forked after it.
bool orb_is_sanitized() {
  constexpr std::string_view kMark = "__asan_init";
  std::ifstream in(orb_binary(), std::ios::binary);
  std::string window(std::size_t{1} << 16, '\0');
  std::size_t kept = 0;
  while (in.read(window.data() + kept, static_cast<std::streamsize>(window.size() - kept)) ||
         in.gcount() > 0) {
    const std::size_t filled = kept + static_cast<std::size_t>(in.gcount());
    if (std::string_view(window.data(), filled).find(kMark) != std::string_view::npos) {
      return true;
    }
    kept = std::min(filled, kMark.size() - 1);
    std::copy(window.begin() + static_cast<std::ptrdiff_t>(filled - kept),
              window.begin() + static_cast<std::ptrdiff_t>(filled), window.begin());
  }
  return false;
}

struct Finished {
  int exit_code = -1; // -1: ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
  long peak_kb = 0;             // the peak resident memory of the process (ru_maxrss)
  double first_ms = -1;         // from the start to the first bytes on standard output
  long long read_at_first = -1; // bytes it had read (rchar) when they came
  double seconds = 0;
};

long long bytes_read(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("rchar: ", 0) == 0) {
      return std::stoll(line.substr(7));
    }
  }
  return -1;
}

// Runs the command with standard output and error on pipes, with extra environment
// variables, and waits for it. With `pause_at_first`, the first output is left in the pipe
// for a while before it is read, so that the program waits on the full pipe and what it has
// read by then is all it read before that output.
Finished run(const std::vector<std::string>& argv,
             const std::vector<std::pair<std::string, std::string>>& environment = {},
             bool pause_at_first = false) {
  Finished done;
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    return done;
  }
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (const auto& [name, value] : environment) {
      setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) {
      args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  std::array<pollfd, 2> ends{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
  std::array<char, 65536> block{};
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    if (poll(ends.data(), ends.size(), -1) <= 0) {
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || (ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      if (i == 0 && done.first_ms < 0 && pause_at_first) {
        done.first_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        usleep(300'000);
        done.read_at_first = bytes_read(child);
      }
      const ssize_t got = read(ends[i].fd, block.data(), block.size());
      if (got <= 0) {
        close(ends[i].fd);
        ends[i].fd = -1;
        continue;
      }
      if (i == 0 && done.first_ms < 0) {
        done.first_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        done.read_at_first = bytes_read(child);
      }
      (i == 0 ? done.out : done.err).append(block.data(), static_cast<std::size_t>(got));
    }
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  done.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done.peak_kb = usage.ru_maxrss;
  done.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  done.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return done;
}

// orb --dump with the arguments under a limit set from outside: prlimit --as, as a sysop
// sets it. A sanitizer build reserves terabytes of address space for its shadow memory at
// start, which no address-space limit allows; there the sanitizer's own limit on resident
// memory (256 MiB) stands in for it. The 64 MiB bound is checked on the peak in both.
Finished dump_under_limit(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> environment;
  if (orb_is_sanitized()) {
    const char* options = std::getenv("ASAN_OPTIONS");
    environment.emplace_back("ASAN_OPTIONS",
                             std::string(options == nullptr ? "" : options) +
                                 ":hard_rss_limit_mb=" + std::to_string(kMemoryBoundKb / 1024 * 4));
    argv = {orb_binary(), "--dump"};
  } else {
    argv = {"/usr/bin/prlimit", "--as=" + std::to_string(std::uint64_t{256} << 20), "--",
            orb_binary(), "--dump"};
  }
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run(argv, environment);
}

template <typename Record> void append(std::vector<std::uint8_t>& bytes, const Record& record) {
  const auto image = record.encode();
  bytes.insert(bytes.end(), image.begin(), image.end());
}

// `count` file requests, as `orb /R` writes them.
std::vector<std::uint8_t> request_packets(int count) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    outbound::PacketHeader header;
    header.to_node = static_cast<std::uint16_t>(1 + i % 32000);
    header.to_user = 1;
    header.from_node = 1801;
    header.from_user = 1;
    header.main_type = static_cast<std::uint16_t>(outbound::MainType::file_service);
    header.created = 1798828229u + static_cast<std::uint32_t>(i);
    header.payload_length = outbound::RequestRecord::kSize;
    header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::file_request);
    outbound::RequestRecord request;
    request.file_name = fixture::printf_text("FILE%04d.ZIP", i % 10000);
    request.kind = static_cast<std::uint16_t>(outbound::RequestKind::file_or_key);
    request.bbs_name = "Osprey Point BBS";
    request.to_network = "KESTREL";
    request.from_network = "KESTREL";
    request.to_node = header.to_node;
    request.from_node = 1801;
    request.request_code = 40;
    append(bytes, header);
    append(bytes, request);
  }
  return bytes;
}

// Runs jq on the text with the filter; gives its output, or "jq failed: ..." when it
// cannot run or the text does not parse.
std::string jq(const fixture::TempTree& tree, const std::string& json, const std::string& filter) {
  const fs::path file = tree.root() / "dump.json";
  fixture::write_bytes(file, json);
  const Finished done = run({"/usr/bin/jq", "-r", filter, file.string()});
  return done.exit_code == 0 ? done.out : "jq failed: " + done.err;
}

TEST(DumpStreamingRun, HugeSparseAndZeroFilledFilesEndWithTheirProblemInBoundedMemory) {
  ASSERT_FALSE(orb_binary().empty()) << "ORB_BINARY names the orb to test";
  ASSERT_EQ(access("/usr/bin/prlimit", X_OK), 0) << "prlimit (util-linux) is needed";
  ASSERT_EQ(access("/usr/bin/jq", X_OK), 0) << "jq is needed (scripts/setup installs it)";
  fixture::TempTree tree;
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  const std::vector<std::uint8_t> packets = request_packets(10);
  struct Case {
    const char* label;
    const char* name;
    std::uint64_t size;              // the file is extended to this size by a hole...
    std::vector<std::uint8_t> start; // ...after these bytes
    bool written_zeros;              // or written as zero bytes, not a hole
    std::string problems;            // the last lines
  };
  const Case cases[] = {
      {"a sparse packet file",
       "P-ORB-1.NET",
       2 * kGiB,
       {},
       false,
       "problem: at offset 0: zeros: 2147483648 bytes of zero bytes where a packet header "
       "should be, to the end of the file"},
      {"packets, then a hole", "P-ORB-1.NET", kGiB, packets, false,
       "problem: at offset 2320: zeros: 1073739504 bytes of zero bytes where a packet header "
       "should be, to the end of the file"},
      {"a node list of written zeros",
       "BBSDATA.NET",
       (64 << 20) + 10,
       {},
       true,
       "problem: at offset 0: zeros: 986895 records of zero bytes (a hole in the file, or never "
       "written)\n"
       "problem: at offset 67108860: torn: 14 bytes of a record of 68 bytes (ORB ignores a "
       "partial record)"},
      {"a sparse ALLOW.DAT",
       "ALLOW.DAT",
       256 << 20,
       {},
       false,
       "problem: at offset 0: zeros: 20648881 records of zero bytes (a hole in the file, or "
       "never written)\n"
       "problem: at offset 268435453: torn: 3 bytes of a record of 13 bytes (ORB ignores a "
       "partial record)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path file = tree.root() / c.name;
    fixture::write_bytes(file, std::span<const std::uint8_t>(c.start));
    if (c.written_zeros) {
      std::ofstream out(file, std::ios::binary | std::ios::app);
      const std::vector<char> zeros(1 << 20, 0);
      for (std::uint64_t left = c.size - c.start.size(); left != 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, zeros.size()));
        out.write(zeros.data(), n);
        left -= static_cast<std::uint64_t>(n);
      }
    } else {
      fs::resize_file(file, c.size);
    }
    const Finished plain = dump_under_limit({file.string()});
    EXPECT_EQ(plain.exit_code, 3) << "signal " << plain.signal << "\n" << plain.err;
    EXPECT_TRUE(plain.out.ends_with("\n" + c.problems + "\n")) << plain.out.substr(0, 2000);
    EXPECT_LT(plain.peak_kb, kMemoryBoundKb);
    EXPECT_TRUE(plain.err.empty()) << plain.err;

    const Finished json = dump_under_limit({"--json", file.string()});
    EXPECT_EQ(json.exit_code, 3) << "signal " << json.signal << "\n" << json.err;
    EXPECT_LT(json.peak_kb, kMemoryBoundKb);
    EXPECT_EQ(
        jq(tree, json.out,
           "keys_unsorted[-1], (.problems[] | \"problem: at offset \\(.offset): \\(.text)\")"),
        "problems\n" + c.problems + "\n");
    fs::remove(file);
  }
}

// Under any address-space limit that lets the program load at all, the dump ends as the
// manual says: 3 with its problem, or 2 with "not enough memory", never by a signal. (The
// sanitizer builds cannot run under such a limit, nor report a failed allocation to the
// program, so this runs on the plain builds: the test suite runs it on the release orb.)
TEST(DumpStreamingRun, OutOfMemoryIsExitCodeTwoNotAnAbort) {
  ASSERT_FALSE(orb_binary().empty()) << "ORB_BINARY names the orb to test";
  if (orb_is_sanitized()) {
    GTEST_SKIP() << "a sanitizer build reserves its shadow memory beyond any address-space limit";
  }
  fixture::TempTree tree;
  const fs::path file = tree.root() / "P-ORB-1.NET";
  fixture::write_bytes(file, request_packets(100));
  fs::resize_file(file, std::uint64_t{1} << 30);
  int loaded = 0;
  int short_of_memory = 0;
  for (int mib = 1; mib <= 48; ++mib) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    const Finished done = run({"/usr/bin/prlimit", "--as=" + std::to_string(mib << 20), "--",
                               orb_binary(), "--dump", file.string()});
    if (has(done.err, "error while loading shared libraries") ||
        (loaded == 0 && done.signal == SIGSEGV && done.err.empty())) {
      continue; // the loader could not map the program: none of its code ran
    }
    ++loaded;
    EXPECT_EQ(done.signal, 0) << done.err;
    if (done.exit_code == 2) {
      ++short_of_memory;
      EXPECT_EQ(done.err, "orb: not enough memory\n");
    } else {
      EXPECT_EQ(done.exit_code, 3) << done.err;
      EXPECT_TRUE(done.out.ends_with("zeros: 1073718624 bytes of zero bytes where a packet "
                                     "header should be, to the end of the file\n"));
    }
  }
  EXPECT_GT(loaded, 10);
  EXPECT_GT(short_of_memory, 0) << "no limit was tight enough to make an allocation fail";
}

// The old dump read the whole file before it printed anything: here the first record must
// reach the pipe within 100 ms (the best of three runs, on a machine others share), when
// orb has read a small part of the file.
TEST(DumpStreamingRun, FirstRecordComesBeforeTheFileIsReadWhole) {
  ASSERT_FALSE(orb_binary().empty()) << "ORB_BINARY names the orb to test";
  fixture::TempTree tree;
  const fs::path file = tree.root() / "P-ORB-1.NET";
  constexpr int kPackets = 16 * 4520; // 16 MiB
  fixture::write_bytes(file, request_packets(kPackets));
  const auto size = static_cast<long long>(fs::file_size(file));
  double best_ms = -1;
  for (int turn = 0; turn < 3; ++turn) {
    const Finished done = run({orb_binary(), "--dump", file.string()}, {}, true);
    ASSERT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(count(done.out, "\npackets["), kPackets);
    EXPECT_TRUE(has(done.out, "\npackets[" + std::to_string(kPackets - 1) + "]:\n"));
    EXPECT_GE(done.read_at_first, 0);
    EXPECT_LT(done.read_at_first, size / 4) << "bytes read when the first record came";
    best_ms = best_ms < 0 ? done.first_ms : std::min(best_ms, done.first_ms);
  }
  EXPECT_LT(best_ms, 100.0);
}

// Every kind of packet, a routed mail and a torn end: the plain lines equal those of the
// Python decoder written from the layout.
TEST(DumpStreamingRun, PlainLinesEqualAnIndependentDecodersByteForByte) {
  ASSERT_FALSE(orb_binary().empty()) << "ORB_BINARY names the orb to test";
  fixture::FixtureBbs bbs;
  fixture::write_lines(bbs.main_file("MAIL.TXT"), {"Hello from the fixture", "Caf\x82 at 8"});
  const fixture::OrbRun commands =
      fixture::run_orb(bbs.main_dir(), bbs.root(),
                       {"/L5", "/RFOO.ZIP@6", "/K5", "/Mc:\\bbs\\mail.txt@5", "/A100", "/D100"});
  ASSERT_EQ(commands.exit_code, 0) << commands.output;
  const auto written = bbs.packets();
  ASSERT_TRUE(written.has_value());
  std::vector<std::uint8_t> bytes = fixture::read_bytes(bbs.net_file("P-ORB-1.NET"));
  outbound::PacketHeader sent;
  sent.main_type = static_cast<std::uint16_t>(outbound::MainType::file_service);
  sent.list_length = 3;
  sent.payload_length = outbound::RequestRecord::kSize;
  sent.handler = static_cast<std::uint16_t>(outbound::HandlerCode::file_sent);
  append(bytes, sent);
  for (const std::uint16_t node : {5, 6, 65535}) {
    append(bytes, bbsdata::NodeIndexRecord{node});
  }
  append(bytes, outbound::RequestRecord{});
  outbound::PacketHeader other;
  other.main_type = 1;
  other.handler = 9;
  other.payload_length = 3;
  append(bytes, other);
  bytes.insert(bytes.end(), {1, 0x82, 255});
  const std::vector<std::uint8_t> torn = request_packets(1);
  bytes.insert(bytes.end(), torn.begin(), torn.begin() + 100);
  const fs::path file = bbs.net_file("P-ORB-1.NET");
  fixture::write_bytes(file, bytes);

  for (const char* zone : {"UTC", "America/St_Johns"}) {
    SCOPED_TRACE(zone);
    const Finished orb = run({orb_binary(), "--dump", file.string()}, {{"TZ", zone}});
    const Finished python =
        run({"/usr/bin/env", "python3", ORB_DUMP_ORACLE, file.string()}, {{"TZ", zone}});
    EXPECT_EQ(orb.exit_code, 3) << orb.err;
    ASSERT_EQ(python.exit_code, 3) << python.err;
    EXPECT_EQ(orb.out, python.out);
    EXPECT_EQ(count(orb.out, "\npackets["), static_cast<int>(written->size()) + 3) << orb.out;
  }
}

// A mail written by orb /M, then carried by the network software, which puts its routing
// line after the date line: the text is shown once, and the JSON's creation time read by
// jq's fromdateiso8601 is the header's.
TEST(DumpStreamingRun, MailThroughTheNetworkShowsItsTextOnce) {
  ASSERT_FALSE(orb_binary().empty()) << "ORB_BINARY names the orb to test";
  ASSERT_EQ(access("/usr/bin/jq", X_OK), 0) << "jq is needed (scripts/setup installs it)";
  fixture::FixtureBbs bbs;
  fixture::write_lines(bbs.main_file("MAIL.TXT"), {"The only copy of this line", "And this"});
  const fixture::OrbRun mail =
      fixture::run_orb(bbs.main_dir(), bbs.root(), {"/Mc:\\bbs\\mail.txt@5"});
  ASSERT_EQ(mail.exit_code, 0) << mail.output;
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets && packets->size() == 1);
  fixture::Packet routed = packets->front();
  // The network software skips the title, the sender and the date line, each with the line
  // ends (and NULs) after it, and puts its line there.
  std::size_t at = 0;
  for (int field = 0; field < 3; ++field) {
    while (at < routed.payload.size() && routed.payload[at] != 0 && routed.payload[at] != '\r' &&
           routed.payload[at] != '\n') {
      ++at;
    }
    while (at < routed.payload.size() &&
           (routed.payload[at] == 0 || routed.payload[at] == '\r' || routed.payload[at] == '\n')) {
      ++at;
    }
  }
  const std::string routing = "\x04"
                              "0R WWIV-NET 5.7 - 01/01/27 18:30:29 KESTREL ->1801\r\n";
  routed.payload.insert(routed.payload.begin() + static_cast<std::ptrdiff_t>(at), routing.begin(),
                        routing.end());
  routed.header.payload_length = static_cast<std::uint32_t>(routed.payload.size());
  std::vector<std::uint8_t> bytes;
  append(bytes, routed.header);
  bytes.insert(bytes.end(), routed.payload.begin(), routed.payload.end());
  const fs::path file = bbs.net_file("S5.NET");
  fixture::write_bytes(file, bytes);

  const Finished plain = run({orb_binary(), "--dump", file.string()});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(count(plain.out, "The only copy of this line"), 1) << plain.out;
  EXPECT_TRUE(has(plain.out, "\n      lines:\n"
                             "        \"\\x040R WWIV-NET 5.7 - 01/01/27 18:30:29 KESTREL ->1801\"\n"
                             "        \"The only copy of this line\"\n"
                             "        \"And this\"\n"))
      << plain.out;

  const Finished json = run({orb_binary(), "--dump", "--json", file.string()});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  fixture::TempTree scratch;
  EXPECT_EQ(
      jq(scratch, json.out,
         ".packets[0].header | [(.created_time | fromdateiso8601) == .created, "
         "(.created_time | test(\"^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$\"))]"
         " | map(tostring) | join(\" \")"),
      "true true\n");
  EXPECT_EQ(jq(scratch, json.out,
               "[.packets[0].payload.email.lines[] | select(. == \"The only copy of this line\")]"
               " | length"),
            "1\n");
}

} // namespace

} // namespace toolbox
