/*
 * Checks the bytes that send_other and append_packet leave in the outbound packet file, and the
 * reports made when a write fails. Each test runs on a temporary BBS tree with a fixed clock and
 * freshly reset global state, fills the shared request record, sends, and compares the whole file
 * with packets built by hand from offsets. Expected packets are not built with the encoders under
 * test, so a layout error cannot cancel itself out. Two cases are set up specially: a file size
 * limit in a child process, and files that end in a part packet.
 */
#include "outbound/packet_writer.h"

#include "fixture/active_bbs.h"
#include "fixture/record_bytes.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/process_exit.h"
#include "platform/system_clock.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/resource.h>

namespace outbound {

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kNow = 0x33081234;

using fixture::Bytes;

// A file-list request from node 1234 to `to_node`, header and record.
std::vector<std::uint8_t> file_list_packet(std::uint16_t to_node, std::string_view bbs_name) {
  // The 24 bytes of header and the 208 bytes of record make 232; bytes not set below are expected
  // to be zero.
  Bytes packet(232);
  packet.u16(0, to_node).u16(2, 1).u16(4, 1234).u16(6, 1).u16(8, 15).u16(10, 0).u16(12, 0);
  packet.u32(14, static_cast<std::uint32_t>(kNow)).u32(18, 208).u16(22, 602);
  const std::size_t r = 24;
  packet.text(r + 0, "L").u16(r + 80, 2).text(r + 88, bbs_name).text(r + 148, "KESTREL");
  packet.u16(r + 164, to_node).u16(r + 166, 1).text(r + 168, "KESTREL");
  packet.u16(r + 184, 1234).u16(r + 186, 1).u16(r + 188, 40);
  return packet.get();
}

// Starts from an empty record because file_header is global and send_other copies all of it: a
// field left by an earlier operation would go out in this packet too.
void fill_file_list_request() {
  file_header = RequestRecord{};
  file_header.file_name = "L";
  file_header.kind = 2;
  file_header.request_code = 40;
}

class PacketWriterTest : public ::testing::Test {
protected:
  // The order matters: the reset comes before the orb fields are set, or it would wipe them, and
  // the BBS tree must exist before its network directory can be read from the plan.
  void SetUp() override {
    kit::use_test_backend();
    fixture::reset_all_state();
    bbs_.emplace();
    previous_clock_ = platform::set_active_clock(&clock_);
    orb.netpath = bbs_->plan().net_dir;
    orb.bbs_name = "Kestrel Test BBS";
    orb.net_sysnum = 1234;
    orb.thisnode = 1234;
  }

  // The clock goes back first: clock_ is a member of this fixture, and the active clock must not
  // point at it once the fixture is destroyed.
  void TearDown() override {
    platform::set_active_clock(previous_clock_);
    bbs_.reset();
    fixture::reset_all_state();
  }

  fs::path packet_file() const { return bbs_->net_file("P-ORB-1.NET"); }
  std::vector<std::uint8_t> packet_bytes() const { return fixture::read_bytes(packet_file()); }

  static int request(std::uint16_t to_node) {
    // An array and not a literal, because send_other takes a writable buffer and may cut the title
    // in place.
    char title[] = "FileList Request";
    return send_other(1, to_node, 15, 0, title, 602);
  }

  // In a child: a request while files may grow to `limit` bytes only; exit code 0 when
  // send_other reported it as not written.
  [[noreturn]] static void request_with_room(rlim_t limit) {
    // Growing a file past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the
    // signal ignored the write comes up short or fails instead, which is the path under test. The
    // limit holds for the whole process and lowers the hard limit as well, hence the child.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit room{limit, limit};
    setrlimit(RLIMIT_FSIZE, &room);
    platform::end_process(request(88) == 1 ? 0 : 3);
  }

  std::optional<fixture::ActiveBbs> bbs_;
  platform::FakeClock clock_{kNow};
  platform::Clock* previous_clock_ = nullptr;
};

TEST_F(PacketWriterTest, EachRequestAppendsHeaderAndRecord) {
  fill_file_list_request();
  const RequestRecord before = file_header;

  ASSERT_EQ(request(77), 0);
  EXPECT_EQ(packet_bytes(), file_list_packet(77, "Kestrel Test BBS"));
  EXPECT_EQ(file_header, before); // the shared record itself is left as the caller filled it

  // The BBS name is cut to its 60-byte field.
  orb.bbs_name = std::string(70, 'B');
  ASSERT_EQ(request(88), 0);
  std::vector<std::uint8_t> both = file_list_packet(77, "Kestrel Test BBS");
  const auto second = file_list_packet(88, std::string(59, 'B'));
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_EQ(packet_bytes(), both);
  EXPECT_EQ(bbs_->packets()->size(), 2u);
}

// The expected packet is the same as for a short title, which shows that no part of the title
// reaches the file.
TEST_F(PacketWriterTest, LongTitleIsCutInTheCallersBufferOnly) {
  fill_file_list_request();
  char title[101];
  std::memset(title, 'T', 100);
  title[100] = '\0';
  ASSERT_EQ(send_other(1, 77, 15, 0, title, 602), 0);
  EXPECT_EQ(std::string(title), std::string(80, 'T'));
  EXPECT_EQ(packet_bytes(), file_list_packet(77, "Kestrel Test BBS"));
}

TEST_F(PacketWriterTest, PacketFileIsNamedByInstance) {
  EXPECT_EQ(outbound_packet_path(), "C:\\BBS\\KESTREL\\P-ORB-1.NET");
  orb.instance = 2;
  orb.nete = ".002";
  EXPECT_EQ(outbound_packet_path(), "C:\\BBS\\KESTREL\\P-ORB-2.002");
  fill_file_list_request();
  ASSERT_EQ(request(77), 0);
  EXPECT_EQ(fixture::read_bytes(bbs_->net_file("P-ORB-2.002")),
            file_list_packet(77, "Kestrel Test BBS"));
  EXPECT_FALSE(fs::exists(packet_file()));
}

// Both user numbers are refused before the file is opened, so it must not even be created.
TEST_F(PacketWriterTest, NoUserWritesNothing) {
  for (std::uint16_t user : {std::uint16_t{0}, std::uint16_t{0xFFFF}}) {
    char title[] = " ";
    EXPECT_EQ(send_other(user, 77, 2, 0, title, 600), 1) << user;
  }
  EXPECT_FALSE(fs::exists(packet_file()));
}

TEST_F(PacketWriterTest, FailedWriteCutsTheFileBack) {
  fill_file_list_request();
  ASSERT_EQ(request(77), 0);
  const auto before = packet_bytes();
  // The file may grow by nothing, or by part of a packet only.
  for (rlim_t room : {rlim_t{0}, rlim_t{100}}) {
    SCOPED_TRACE(room);
    // The file holds one packet of 232 bytes. With a limit of 232 nothing more fits; with 332 the
    // first 100 bytes of the new packet arrive and must be cut off again.
    EXPECT_EXIT(request_with_room(before.size() + room), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(packet_bytes(), before);
  }
}

// A packet of `payload` bytes with an empty node list, as a mail packet carries it.
std::vector<std::uint8_t> packet_of_payload(std::uint32_t payload) {
  // Only the payload length at offset 18 matters to the walk over the file: with an empty list it
  // steps 24 + payload bytes to the next header.
  Bytes packet(24 + payload);
  packet.u16(2, 1).u16(8, 2).u32(18, payload);
  return packet.get();
}

std::vector<std::uint8_t> joined(std::vector<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> all;
  for (const auto& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

std::vector<std::uint8_t> first_bytes(const std::vector<std::uint8_t>& bytes, std::size_t count) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

// Each file ends at a multiple of 4096, the only lengths at which an append looks for a part
// packet. In the first case 17 requests of 232 bytes make 3,944, and 152 bytes of an eighteenth
// reach 4,096. In the second, 24 + 4,056 + 16 does the same, leaving less than a header. The cases
// without a part guard the opposite mistake, cutting a file that is whole.
TEST_F(PacketWriterTest, AppendCutsAPartPacketLeftAtAPageBoundary) {
  fill_file_list_request();
  const auto request_packet = file_list_packet(77, "Kestrel Test BBS");
  std::vector<std::vector<std::uint8_t>> seventeen(17, request_packet); // 3,944 bytes
  const auto whole_requests = joined(seventeen);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> whole; // the whole packets in the file
    std::vector<std::uint8_t> part;  // what a killed write left after them
  };
  const std::vector<Case> cases = {
      {"a request cut inside its record", whole_requests, first_bytes(request_packet, 152)},
      {"a mail packet cut inside its header", packet_of_payload(4056),
       first_bytes(packet_of_payload(100), 16)},
      {"whole packets ending at the boundary", packet_of_payload(4072), {}},
      {"two pages of whole packets",
       joined({packet_of_payload(4072), packet_of_payload(4072)}),
       {}},
      // The walk reads 64 KiB at a time: this payload runs on past the block its header is in.
      {"a packet reaching beyond the walk's first read", packet_of_payload(17 * 4096 - 24), {}},
      {"a part packet after one reaching beyond the walk's first read",
       packet_of_payload(17 * 4096 - 24 - 16), first_bytes(request_packet, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Guards the table itself: at any other length append_packet skips the walk and the case would
    // test nothing.
    ASSERT_EQ((c.whole.size() + c.part.size()) % 4096, 0u);
    fixture::write_bytes(packet_file(), joined({c.whole, c.part}));
    // The log is removed for each case, so that its presence afterwards tells whether this append
    // cut something.
    fs::remove(bbs_->root() / "ORB.LOG");
    ASSERT_EQ(request(77), 0);
    EXPECT_EQ(packet_bytes(), joined({c.whole, request_packet}));
    const bool cut = !c.part.empty();
    EXPECT_EQ(fs::exists(bbs_->root() / "ORB.LOG"), cut);
    if (cut) {
      EXPECT_EQ(fixture::read_text(bbs_->root() / "ORB.LOG"),
                "!! Part of a packet cut off the end of C:\\BBS\\KESTREL\\P-ORB-1.NET\r\n");
    }
  }
}

TEST_F(PacketWriterTest, UnwritablePacketFileIsReportedWithItsHostPathAndReason) {
  // This directory does not exist in the tree, so opening the file fails even though the open may
  // create it.
  orb.netpath = "C:\\BBS\\NOWHERE\\";
  fill_file_list_request();
  EXPECT_EQ(request(77), 1);
  const std::string message = "Error Writing C:\\BBS\\NOWHERE\\P-ORB-1.NET!";
  const std::string reason = " (" + (bbs_->root() / "BBS" / "NOWHERE" / "P-ORB-1.NET").string() +
                             ": No such file or directory)";

  report_packet_error();
  const auto& screens = kit::key_wait_screens();
  // The box is expected to show the message without the system's reason; the console and the log
  // below carry both.
  EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [&](const kit::ScreenShot& shot) {
    return shot.contains(message) && !shot.contains("No such file");
  }));
  EXPECT_EQ(orb.command_failed, 1);

  orb.command_line = 1;
  report_packet_error();
  const auto& lines = kit::printed_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), message + reason), lines.end());

  // One line for each of the two reports: the log is written in interactive and command line mode
  // alike.
  EXPECT_EQ(fixture::read_text(bbs_->root() / "ORB.LOG"),
            "!! " + message + reason + "\r\n!! " + message + reason + "\r\n");
}

} // namespace

} // namespace outbound
