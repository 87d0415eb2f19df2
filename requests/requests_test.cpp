/*
 * Runs the requests against a BBS tree on disk with scripted keys, then checks what they leave
 * behind: the packet file, the network and program logs, the screens kept at key waits and
 * orb.destination_node. SetUp gives a test its own tree and program state. The test then sets
 * orb's fields or queues its keys before calling a request, because the request uses them while it
 * runs. Loops over cases start a fresh screen backend for each case, but files in the tree outlive
 * a case, so a loop either removes them or counts on their growth.
 */
#include "requests/requests.h"
#include "services/prompt_dialog.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/fixture_bbs.h"
#include "fixture/request_packet_bytes.h"
#include "kit/window_kit.h"
#include "outbound/packet_writer.h"
#include "platform/dos_path.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace requests {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPacketSize = fixture::kRequestPacketSize;
constexpr const char* kFileQuestion = "Is this the file you want?";

// The standard fixture BBS, its state as start-up leaves it, the kit on its test backend
// and the current directory in the main BBS directory (so that \ORB.LOG is the tree's).
class RequestTest : public ::testing::Test {
protected:
  // The received lists are dropped from the plan before the tree is built from it, so a test that
  // needs L12.FTS has to write it itself. The program state is set from the plan of the tree that
  // was built, which is why it comes after the emplace.
  void SetUp() override {
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.received_lists.clear();
    bbs_.emplace(plan);
    fixture::set_program_state(bbs_->plan());
    kit::use_test_backend();
  }

  void TearDown() override { bbs_.reset(); }

  // A packet file that does not exist gives an empty vector, so "nothing was sent" and "no file
  // yet" both read as size 0.
  std::vector<std::uint8_t> packet_bytes() const {
    return fixture::bytes_if_there(bbs_->net_file("P-ORB-1.NET"));
  }

  std::vector<std::string> network_log() const {
    return fixture::lines_if_there(bbs_->net_file("KESTREL.LOG"));
  }

  std::string program_log() const { return fixture::text_if_there(bbs_->root() / "ORB.LOG"); }

  // ALLOW.DAT without records: no request asks "File Already Exists".
  void clear_allow() {
    // The standard table holds FOO.ZIP, among others, and would put its own question before the
    // file list check. The table is rewritten directly on disk, so the platform layer's cached
    // names are dropped afterwards.
    fixture::write_bytes(bbs_->data_file("ALLOW.DAT"), "");
    platform::forget_cached_names();
  }

  // One request to the node, on a fresh screen.
  static void request_to(void (*request)(), std::uint16_t node) {
    // The new backend comes first so that screens and bells counted after the call belong to this
    // request alone. The packet file and the log are left as they are and keep growing from call
    // to call.
    kit::use_test_backend();
    orb.destination_node = node;
    request();
  }

  void write_list(std::string_view name, std::string_view bytes) {
    fixture::write_bytes(bbs_->alt_dir() / std::string(name), bytes);
    platform::forget_cached_names();
  }

  // Empty until SetUp, since it is built from the changed plan. The helpers above dereference it
  // unchecked, so they may be called only between SetUp and TearDown.
  std::optional<fixture::ActiveBbs> bbs_;
};

// Counts key waits, not boxes: a text still on the screen at two waits counts twice, and a box
// that never waits for a key is not counted at all.
int screens_with(std::string_view text) {
  const auto& shots = kit::key_wait_screens();
  return static_cast<int>(std::count_if(
      shots.begin(), shots.end(), [&](const kit::ScreenShot& s) { return s.contains(text); }));
}

// Checks one appended request packet against the layout and the creation time.
void expect_packet(const std::vector<std::uint8_t>& written, std::size_t at,
                   std::vector<std::uint8_t> expected) {
  // Without this check a short file would make the copy below read past the end of the vector. A
  // failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_GE(written.size(), at + kPacketSize);
  std::vector<std::uint8_t> packet(written.begin() + static_cast<std::ptrdiff_t>(at),
                                   written.begin() + static_cast<std::ptrdiff_t>(at + kPacketSize));
  // The creation time takes bytes 14 to 17, lowest byte first. It is the one field the expected
  // packet cannot know in advance.
  const std::uint32_t created = packet[14] | (packet[15] << 8) | (packet[16] << 16) |
                                (static_cast<std::uint32_t>(packet[17]) << 24);
  // The clock can move on between writing the packet and this check, so up to five seconds either
  // way pass.
  EXPECT_LE(std::abs(static_cast<long>(created) - static_cast<long>(std::time(nullptr))), 5L);
  // Once its time has been checked, the packet's own four bytes go into the expected copy, so that
  // the loop below can compare the whole packet without an exception for them.
  std::copy(packet.begin() + 14, packet.begin() + 18, expected.begin() + 14);
  for (std::size_t i = 0; i < kPacketSize; ++i) {
    EXPECT_EQ(packet[i], expected[i]) << "packet byte " << i;
  }
}

// The three requests share one packet file on purpose: with `at` moving on by one packet per case,
// the file must measure one, two and then three packets, and the check of each case starts at its
// own packet.
TEST_F(RequestTest, CommandLineRequestsWriteTheirPacketsLogAndConfirm) {
  struct Case {
    const char* what;
    void (*request)();
    const char* file;
    std::uint16_t node;
    std::string_view name;
    unsigned kind;
    unsigned key_flag;
    const char* screen;
    const char* log;
  };
  const Case cases[] = {
      {"file list", request_file_list, "", 12, "L", 2, 0, "File List Request Sent To @12!",
       "? REQ  File List  From  @12 by #1 (ORB)"},
      {"public key", request_pgp_key, "", 312, "Public Key", 4, 1, "PGP Key Request Sent To @312!",
       "? REQ  Public Key  From  @312 by #1 (ORB)"},
      {"file", request_file, "NEW.ZIP", 1200, "NEW.ZIP", 4, 0, "File Request Sent To @1200!",
       "? REQ  NEW.ZIP  From  @1200 by #1 (ORB)"},
  };
  orb.command_line = 1;
  std::size_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orb.cmd_file = c.file;
    request_to(c.request, c.node);
    const std::vector<std::uint8_t> written = packet_bytes();
    ASSERT_EQ(written.size(), at + kPacketSize) << "one packet appended, earlier ones kept";
    expect_packet(written, at,
                  fixture::standard_request_packet(c.node, c.name, c.kind, c.key_flag));
    at += kPacketSize;
    const auto log = network_log();
    ASSERT_FALSE(log.empty());
    // The newest entry is expected at the top of the log. The cut after the first double space
    // removes what the line carries before "? REQ"; the double spaces inside the entry come later
    // and stay.
    EXPECT_EQ(log.front().substr(log.front().find("  ") + 2), c.log);
    EXPECT_EQ(screens_with(c.screen), 1);
    EXPECT_EQ(screens_with("Enter BBS Name"), 0) << "no lookup on the command line";
  }
}

// The shared record is filled with values no plain file request has, as an earlier operation could
// leave them. The byte-by-byte comparison then fails if request_file leaves one of these in a
// field that reaches the packet.
TEST_F(RequestTest, FileRequestAfterAnFdlRecordLeavesNoStaleBytes) {
  file_header.file_name = "OLD.ZIP";
  file_header.description = "Test Sysop";
  file_header.fdl = 300;
  file_header.fdl_add = 1;
  file_header.word_86 = 0x5555;
  file_header.request_code = 4;
  file_header.key_request = 1;
  file_header.extra_text = "left over";
  orb.command_line = 1;
  orb.destination_node = 12;
  orb.cmd_file = "A.ZIP";
  request_file();
  expect_packet(packet_bytes(), 0, fixture::standard_request_packet(12, "A.ZIP", 4, 0));
}

TEST_F(RequestTest, InteractiveRequestsChooseTheNodeByLookup) {
  kit::push_text("@312");
  kit::push_keys({kit::kKeyEnter, kit::key_for('y')});
  request_pgp_key();
  expect_packet(packet_bytes(), 0, fixture::standard_request_packet(312, "Public Key", 4, 1));
  EXPECT_EQ(orb.destination_node, 312);

  // The second lookup starts on a fresh backend but in the same tree, so the packet and the log
  // line of the first request are still there. That is why the checks below expect one of each,
  // not none. The node left at 312 must also be replaced by 0xFFFF.
  kit::use_test_backend();
  kit::push_text("@312");
  kit::push_keys({kit::kKeyEnter, kit::key_for('q')});
  request_file_list();
  EXPECT_EQ(packet_bytes().size(), kPacketSize) << "a lookup given up sends nothing";
  EXPECT_EQ(network_log().size(), 1u);
  EXPECT_EQ(orb.destination_node, 0xFFFF);
}

TEST_F(RequestTest, ConfirmationBoxesAndTheirTune) {
  struct Case {
    const char* what;
    void (*request)();
    std::uint16_t node;
    std::int16_t quiet;
    int left;
    int right;
  };
  // "File Request Sent To @123!" has 26 characters and "@1234!" makes it 27, yet both get columns
  // 26 to 55, which leave 28 columns inside the border. With "@12!" the text has 25 characters and
  // the box shrinks to columns 27 to 54, with 26 inside. The quiet case changes only the bell, not
  // the box.
  const Case cases[] = {
      {"file list", request_file_list, 12, 0, 20, 60},
      {"file list, quiet", request_file_list, 12, 1, 20, 60},
      {"file, 26 characters", request_file, 123, 0, 26, 55},
      {"file, 27 characters", request_file, 1234, 0, 26, 55},
      {"file, 25 characters", request_file, 12, 0, 27, 54},
  };
  orb.command_line = 1;
  orb.cmd_file = "NEW.ZIP";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orb.quiet = c.quiet;
    request_to(c.request, c.node);
    const auto& shots = kit::key_wait_screens();
    ASSERT_EQ(shots.size(), 1u) << "the box waits once, with waitkeyt";
    const kit::ScreenShot& shot = shots[0];
    EXPECT_EQ(shot.cells[8][c.left].ch, 0xC9);
    EXPECT_EQ(shot.cells[8][c.right].ch, 0xBB);
    EXPECT_EQ(shot.attr(8, c.left), 0x4E);
    EXPECT_EQ(kit::bell_count(), c.quiet == 0 ? 1 : 0);
    EXPECT_TRUE(kit::screen().trimmed(9).empty()) << "the box is closed";
  }
}

TEST_F(RequestTest, AConfirmationTooWideForTheScreenLeavesTheCallersWindowAlone) {
  kit::use_test_backend();
  ASSERT_NE(wopen(2, 2, 20, 70, kit::kBoxSingle, 0x1F, 0x1F), 0);
  // Columns -6 to 87 cannot fit on the screen, so the box does not open. Closing a window
  // regardless would then take the caller's, the one opened just above; the corner at row 2,
  // column 2 and the successful wclose show that it is still there.
  services::confirm_request(std::string(90, 'x'), -6, 87);
  EXPECT_EQ(kit::screen().cells[2][2].ch, 0xDA) << "the caller's window is still open";
  EXPECT_EQ(wclose(), 0);
}

TEST_F(RequestTest, FileListCheck) {
  clear_allow();
  // The literal contains NULs, so its case builds the string with an explicit length, sizeof less
  // the closing NUL. A conversion from a plain pointer would stop after "BAD".
  constexpr char kControlBytes[] = "BAD\0\0.ZIP 1 x\r\n\x1B[2J\x07\x08 zap\r\n";
  // Two lines match FOO.ZIP, one in upper and one in lower case, so declining the first must lead
  // to the second. Names are padded to eight characters before the point: "README." finds its
  // line, while "README" without the point does not.
  const std::string standard = "KESTREL\r\n"
                               "\xFE General Files\r\n"
                               "FOO     .ZIP   10000 Foo utilities for DOS\r\n"
                               "README  .        512 Read this first\r\n"
                               "\r\n"
                               "A.B\r\n"
                               "foo     .zip   20000 Another foo, in lower case\r\n";
  const int y = kit::key_for('y');
  const int n = kit::key_for('n');
  const int q = kit::key_for('q');
  struct Case {
    const char* what;
    std::string list; // empty: no list file
    const char* typed;
    std::vector<int> keys;
    int offered;
    bool not_found_question;
    bool requested;
  };
  // The keys answer the questions in order. For FOO.ZIP, n and n decline both matching lines, and
  // a third key answers "Request Anyway?"; so {n, n, y} expects two offers, one not-found question
  // and a packet. In the case without a list no key is queued, because no question may come.
  const Case cases[] = {
      {"padded name found", standard, "FOO.ZIP", {y}, 1, false, true},
      {"n then y", standard, "FOO.ZIP", {n, y}, 2, false, true},
      {"q at the first", standard, "FOO.ZIP", {q}, 1, false, false},
      {"q at the second", standard, "FOO.ZIP", {n, q}, 2, false, false},
      {"esc quits", standard, "FOO.ZIP", {kit::kKeyEsc}, 1, false, false},
      {"both declined, request anyway", standard, "FOO.ZIP", {n, n, y}, 2, true, true},
      {"both declined, then n", standard, "FOO.ZIP", {n, n, n}, 2, true, false},
      {"not found, q", standard, "BAR.ZIP", {q}, 0, true, false},
      {"name without extension, as padded", standard, "README.", {y}, 1, false, true},
      {"name without its point", standard, "README", {n}, 0, true, false},
      {"the first line only for KESTREL", standard, "KESTREL", {y}, 1, false, true},
      {"short lines are never offered", standard, "A.B", {n}, 0, true, false},
      {"no list: no check", "", "BAR.ZIP", {}, 0, false, true},
      {"last line without line end",
       "X\r\nLAST    .ZIP  1 the end",
       "LAST.ZIP",
       {n, n},
       1,
       true,
       false},
      {"control bytes and NULs",
       std::string(kControlBytes, sizeof kControlBytes - 1),
       "BAD.ZIP",
       {n},
       0,
       true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    fs::remove(bbs_->net_file("P-ORB-1.NET"));
    fs::remove(bbs_->alt_dir() / "L12.FTS");
    if (!c.list.empty()) {
      write_list("L12.FTS", c.list);
    }
    // The case without a list never reaches write_list, so the cached names have to be dropped
    // here as well, after L12.FTS was removed directly.
    platform::forget_cached_names();
    orb.disp_node = 12;
    kit::push_text(c.typed);
    kit::push_keys({kit::kKeyEnter});
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    request_file();
    EXPECT_EQ(screens_with("Enter BBS Name"), 0) << "disp_node names the node";
    EXPECT_EQ(screens_with(kFileQuestion), c.offered);
    EXPECT_EQ(screens_with("Not Found in List!  Request Anyway?"), c.not_found_question ? 1 : 0);
    EXPECT_EQ(packet_bytes().size(), c.requested ? kPacketSize : 0u);
    EXPECT_TRUE(kit::screen().trimmed(6).empty()) << "every box is closed";
  }
}

TEST_F(RequestTest, OfferedListLineIsShownInTheQuestion) {
  clear_allow();
  write_list("L12.FTS", "FOO     .ZIP   10000 Foo utilities for DOS\r\n");
  orb.disp_node = 12;
  kit::push_text("FOO.ZIP");
  kit::push_keys({kit::kKeyEnter, kit::key_for('y')});
  request_file();
  const auto& shots = kit::key_wait_screens();
  const auto question = std::find_if(shots.begin(), shots.end(), [](const kit::ScreenShot& s) {
    return s.contains(kFileQuestion);
  });
  ASSERT_NE(question, shots.end());
  // The offered line is 42 characters long and is expected whole, starting at column 7 of row 6.
  EXPECT_EQ(question->text(6).substr(7, 42), "FOO     .ZIP   10000 Foo utilities for DOS");
  EXPECT_EQ(question->attr(6, 7), 0x1A);
  EXPECT_TRUE(question->contains("Checking File List..."));
}

TEST_F(RequestTest, LongListWithoutLineEndsEnds) {
  clear_allow();
  // The first line is 262144 characters long without a line end, far longer than a real list line.
  // The search must get past it and still offer the match on the line that follows.
  std::string huge(256 * 1024, 'x');
  huge += "\r\nFOO     .ZIP  1 at the end\r\n";
  write_list("L12.FTS", huge);
  orb.disp_node = 12;
  kit::push_text("FOO.ZIP");
  kit::push_keys({kit::kKeyEnter, kit::key_for('y')});
  request_file();
  EXPECT_EQ(screens_with(kFileQuestion), 1);
  EXPECT_EQ(packet_bytes().size(), kPacketSize);
}

TEST_F(RequestTest, FileNameEntry) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    bool aborted_box;
  };
  // Esc leaves the name field without a further box. In the blank entry the first Enter submits
  // the empty field and the second answers the "Aborted!" box.
  const Case cases[] = {
      {"esc", {kit::kKeyEsc}, false},
      {"blank entry", {kit::kKeyEnter, kit::kKeyEnter}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    orb.disp_node = 12;
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    request_file();
    EXPECT_EQ(screens_with("Aborted!") > 0, c.aborted_box);
    EXPECT_TRUE(packet_bytes().empty());
    EXPECT_TRUE(network_log().empty());
  }
}

TEST_F(RequestTest, FileTheSystemHasAsksFirstEvenOnTheCommandLine) {
  struct Case {
    const char* what;
    const char* file;
    std::vector<int> keys;
    bool asked;
    bool requested;
  };
  // Here the fixture's own ALLOW.DAT stays in place. "foo.zip" is found although the table's name
  // is asked for in upper case elsewhere, so case does not count, and the star is taken as an
  // ordinary character. With no key queued, the question meets the end of input, which must count
  // as a refusal.
  const Case cases[] = {
      {"held, y", "FOO.ZIP", {kit::key_for('Y')}, true, true},
      {"held, n", "foo.zip", {kit::key_for('n')}, true, false},
      {"held, end of input", "README", {}, true, false},
      {"a star matches nothing", "*.ZIP", {}, false, true},
      {"not held", "NEW.ZIP", {}, false, true},
  };
  orb.command_line = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    fs::remove(bbs_->net_file("P-ORB-1.NET"));
    // Set again for each case, because a refused request leaves 0xFFFF here.
    orb.destination_node = 12;
    orb.cmd_file = c.file;
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    request_file();
    EXPECT_EQ(screens_with("File Already Exists On This System!"), c.asked ? 1 : 0);
    EXPECT_EQ(packet_bytes().size(), c.requested ? kPacketSize : 0u);
    EXPECT_EQ(orb.destination_node, c.requested ? 12 : 0xFFFF);
  }
}

TEST_F(RequestTest, NameThatDoesNotFitTheRecordIsRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* name;
    bool fits;
  };
  const Case cases[] = {
      {"LONGFILENAME.ZIP", false},
      {"LONGFILENAME", false},
      {"ABCDEFGHI.ZIP", false},
      {"FOO.ZIPX", false},
      {"A.B.C", false},
      {"", false},
      {"ABCDEFGH.ZIP", true},
      {"README", true},
      {"*.ZIP", true},
      {"FOO.", true},
      {"ABCDEFGHI.ZI", false},
  };
  clear_allow();
  for (const std::int16_t command_line : {1, 0}) {
    for (const Case& c : cases) {
      const std::string_view name(c.name);
      // The length limit takes LONGFILENAME.ZIP (16 characters) and ABCDEFGHI.ZIP (13) out of the
      // menu pass. ABCDEFGHI.ZI has exactly 12, so it is the name that brings a nine-character
      // base with an extension through the menu's field.
      if (command_line == 0 &&
          (name.empty() || name.size() > 12 || name.find('*') != std::string_view::npos)) {
        continue; // the menu's field takes 12 file-name characters; a blank entry is "Aborted!"
      }
      SCOPED_TRACE(std::string(c.name) + (command_line != 0 ? " (command line)" : " (menu)"));
      kit::use_test_backend();
      fs::remove(bbs_->net_file("P-ORB-1.NET"));
      fs::remove(bbs_->net_file("KESTREL.LOG"));
      // ORB.LOG is removed too, so that a report found below comes from this case and not from an
      // earlier one.
      fs::remove(bbs_->root() / "ORB.LOG");
      platform::forget_cached_names();
      orb.command_line = command_line;
      orb.destination_node = 12;
      orb.disp_node = 12;
      orb.cmd_file = c.name;
      kit::push_text(c.name);
      kit::push_keys({kit::kKeyEnter, kit::key_for('Y')});
      request_file();
      const std::string report =
          std::string("File Name '") + c.name + "' Does Not Fit 8.3!  Nothing Requested.";
      const std::vector<std::uint8_t> packet = packet_bytes();
      if (c.fits) {
        ASSERT_EQ(packet.size(), kPacketSize);
        // The file name starts at byte 24 of the packet and is read up to its first NUL, so
        // left-over characters after a shorter name would show up here.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(packet.data() + 24)), c.name);
        EXPECT_EQ(network_log().size(), 1u);
      } else {
        EXPECT_TRUE(packet.empty());
        EXPECT_TRUE(network_log().empty());
        EXPECT_NE(program_log().find("!! Error!  " + report + "\r\n"), std::string::npos)
            << program_log();
        const auto& lines = kit::printed_lines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
          return line.find(report) != std::string::npos;
        }));
      }
    }
  }
}

// FOO.ZIP is a name the standard table holds. With the table gone, the request must go through
// without a question and leave an empty table behind.
TEST_F(RequestTest, MissingAllowTableIsCreatedEmpty) {
  fs::remove(bbs_->data_file("ALLOW.DAT"));
  platform::forget_cached_names();
  orb.command_line = 1;
  orb.destination_node = 12;
  orb.cmd_file = "FOO.ZIP";
  request_file();
  EXPECT_TRUE(fs::exists(bbs_->data_file("ALLOW.DAT")));
  EXPECT_EQ(fs::file_size(bbs_->data_file("ALLOW.DAT")), 0u);
  EXPECT_EQ(packet_bytes().size(), kPacketSize);
}

TEST_F(RequestTest, PacketNotWrittenIsReportedNeitherConfirmedNorLogged) {
  struct Case {
    const char* what;
    void (*request)();
    std::int16_t command_line;
    const char* typed;
  };
  const Case cases[] = {
      {"file list", request_file_list, 1, ""},
      {"public key", request_pgp_key, 1, ""},
      {"file", request_file, 1, ""},
      {"file, interactive", request_file, 0, "NEW.ZIP"},
  };
  // A directory under the packet file's name makes opening it for writing fail, whatever rights
  // the test runs with.
  fs::create_directories(bbs_->net_file("P-ORB-1.NET"));
  platform::forget_cached_names();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    orb.command_line = c.command_line;
    orb.destination_node = 12;
    orb.disp_node = 12;
    orb.cmd_file = "NEW.ZIP";
    kit::push_text(c.typed);
    kit::push_keys({kit::kKeyEnter, kit::kKeyEnter});
    c.request();
    EXPECT_EQ(screens_with("Sent To @12!"), 0);
    EXPECT_TRUE(network_log().empty());
    const auto& lines = kit::printed_lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Error Writing") != std::string::npos;
    }));
  }
  // Checked once after the loop, so it shows that at least one of the failures reached the program
  // log, not that each did.
  EXPECT_NE(program_log().find("!! Error Writing"), std::string::npos);
}

// No key is queued and no key wait may be recorded, which shows that this call neither asks for
// the node nor shows a confirmation.
TEST_F(RequestTest, FileListRequestWithoutWindows) {
  EXPECT_TRUE(send_file_list_request(120));
  expect_packet(packet_bytes(), 0, fixture::standard_request_packet(120, "L", 2, 0));
  ASSERT_EQ(network_log().size(), 1u);
  EXPECT_NE(network_log()[0].find("? REQ  File List  From  @120 by #1 (ORB)"), std::string::npos);
  EXPECT_TRUE(kit::key_wait_screens().empty());
}

} // namespace

} // namespace requests
