/*
 * Sends mails through email into a fixture BBS, reads the packets back from P-ORB-1.NET and
 * compares them with texts spelled out here instead of taken from the composer. SetUp loads the
 * configuration and fixes the clock, which makes the date line predictable. Failures end the
 * process, so those tests run email in a child process through EXPECT_EXIT and then look at what
 * it left on disk.
 */
#include "outbound/email_composer.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "platform/system_clock.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace outbound {

namespace {

namespace fs = std::filesystem;

constexpr std::time_t kNow = 855'000'000; // February 1997

// The literals are split after each \x03 because a hex escape takes in every hex digit that
// follows. In "11.28-2" the first 1 is the colour digit and the rest is the version.
const std::string kCommandTitle = "\x03"
                                  "7[\x03"
                                  "1ORB \x03"
                                  "2v.\x03"
                                  "11.28-2 \x03"
                                  "2E-Mail!\x03"
                                  "7]";
const std::string kFdlTitle = "\x03"
                              "6New FDL To Be Added To SUBS.FDL!";
// 82 bytes: two of colour code, 77 dashes and three of line ending.
const std::string kSeparator = "\x03"
                               "6" +
                               std::string(77, '-') + "\r\n\n";
// 71 bytes: 21 blanks, 47 of coloured text and three of line ending.
const std::string kFooter = std::string(21, ' ') + "\x03"
                                                   "7\xAE\xC4\xC4==\xF0\xF0[ \x03"
                                                   "2Sent via ORB v 1.28-2 \x03"
                                                   "7]\xF0\xF0==\xC4\xC4\xAF\x03"
                                                   "0\r\n\n";

// The run-time library's form of the time, its line feed turned into a CR.
std::string date_line(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  std::string text = std::asctime(&t);
  // asctime ends its 25 characters with a line feed; replacing it keeps the length.
  text.back() = '\r';
  return text;
}

// The NUL is added as a char, since a "\0" literal would append nothing.
std::string payload(const std::string& title, const std::string& sender, std::string_view body) {
  return title + '\0' + sender + date_line(kNow) + std::string(body) + kSeparator + kFooter;
}

// The standard fixture BBS read as start-up reads it, the process in its main directory (so
// ORB.LOG lands at the tree's root) and a fixed clock.
class EmailTest : public ::testing::Test {
protected:
  void SetUp() override {
    kit::use_test_backend();
    fixture::reset_all_state();
    bbs_.emplace();
    orb.MAIN_DIR = bbs_->plan().main_dir;
    ASSERT_EQ(read_config_dat(), 0);
    previous_clock_ = platform::set_active_clock(&clock_);
    // Hooks are cleared first so that the end-line hook is not installed on top of earlier ones;
    // the failure tests look for its line in ORB.LOG.
    platform::clear_exit_hooks();
    services::install_end_line_hook();
  }

  void TearDown() override {
    platform::clear_exit_hooks();
    // clock_ is a member of the fixture, so the earlier clock must be back in place before the
    // fixture is destroyed.
    platform::set_active_clock(previous_clock_);
    bbs_.reset();
    fixture::reset_all_state();
  }

  // Writes the file directly on disk, then drops the platform layer's cached names so that the new
  // file can be found. The result is the DOS path that email expects, built from orb.netpath.
  std::string write_mail(std::string_view name, std::string_view bytes) {
    fixture::write_bytes(bbs_->net_file(name), bytes);
    platform::forget_cached_names();
    return orb.netpath + std::string(name);
  }

  // A file ending in a partial packet fails the test and yields an empty list, so callers check
  // the size before indexing.
  std::vector<fixture::Packet> mails() const {
    const auto packets = bbs_->packets("P-ORB-1.NET");
    EXPECT_TRUE(packets.has_value()) << "the packet file ends inside a packet";
    return packets.value_or(std::vector<fixture::Packet>{});
  }

  std::string program_log() const { return fixture::text_if_there(bbs_->root() / "ORB.LOG"); }

  std::optional<fixture::ActiveBbs> bbs_;
  platform::FakeClock clock_{kNow};
  platform::Clock* previous_clock_ = nullptr;
};

TEST_F(EmailTest, PacketCarriesTitleSenderDateTextAndFooter) {
  struct Case {
    const char* what;
    std::int16_t command_line;
    std::string title;
    std::string sender;
  };
  // Any non-zero command_line selects the e-mail title and the sysop's name; 1 also opens the
  // window, 3 does not.
  const Case cases[] = {
      {"command line", 1, kCommandTitle, "Test Sysop #1@1234\r\n"},
      {"mail-to-all", 3, kCommandTitle, "Test Sysop #1@1234\r\n"},
      {"new-FDL announcement", 0, kFdlTitle, "ORB v. 1.28-2\r\n"},
  };
  const std::string body = "Hello,\r\nthe files are on their way.\r\n";
  const std::string path = write_mail("NOTE.TXT", body);
  std::size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orb.command_line = c.command_line;
    email(312, path.c_str(), 2, 0);
    const auto packets = mails();
    // The cases share one packet file, so each mail must add exactly one packet, and the newest is
    // at the back.
    ASSERT_EQ(packets.size(), ++count);
    const fixture::Packet& p = packets.back();
    EXPECT_EQ(p.header.to_node, 312);
    EXPECT_EQ(p.header.to_user, 1);
    EXPECT_EQ(p.header.from_node, 1234);
    EXPECT_EQ(p.header.from_user, 1);
    EXPECT_EQ(p.header.main_type, 2);
    EXPECT_EQ(p.header.minor_type, 0);
    EXPECT_EQ(p.header.list_length, 0);
    EXPECT_EQ(p.header.created, static_cast<std::uint32_t>(kNow));
    EXPECT_EQ(p.header.handler, 0);
    // The 1 is the NUL after the title, 25 the date line, 82 the separator and 71 the footer. For
    // the first case: 34 + 1 + 20 + 25 + 37 + 82 + 71 = 270.
    EXPECT_EQ(p.header.payload_length,
              c.title.size() + 1 + c.sender.size() + 25 + body.size() + 82 + 71);
    EXPECT_EQ(std::string(p.payload.begin(), p.payload.end()), payload(c.title, c.sender, body));
  }
}

TEST_F(EmailTest, CommandLineMailSaysWhatItSendsInAWindow) {
  orb.command_line = 1;
  const std::string path = write_mail("NOTE.TXT", "text");
  email(12, path.c_str(), 2, 0);
  const auto& lines = kit::printed_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Sending " + path + " as Email to 1@12"),
            lines.end());
  EXPECT_EQ(kit::bell_count(), 1);
  // Row 6 lies between the window's top row 5 and bottom row 7, where the message stood.
  EXPECT_EQ(kit::screen().trimmed(6), "") << "the window is closed again";
}

TEST_F(EmailTest, MailFileSizesUpToTheLimitAreSent) {
  // Both ends of the accepted range: an empty file still makes a full packet, and 30000 passes
  // because alloc_mem refuses only larger lengths.
  for (std::size_t size : {std::size_t{0}, std::size_t{30000}}) {
    SCOPED_TRACE(size);
    // email appends, so without this the second size would find two packets.
    fs::remove(bbs_->net_file("P-ORB-1.NET"));
    const std::string body(size, 'x');
    const std::string path = write_mail("SIZED.TXT", body);
    orb.command_line = 1;
    email(12, path.c_str(), 2, 0);
    const auto packets = mails();
    ASSERT_EQ(packets.size(), 1U);
    EXPECT_EQ(std::string(packets[0].payload.begin(), packets[0].payload.end()),
              payload(kCommandTitle, "Test Sysop #1@1234\r\n", body));
  }
}

TEST_F(EmailTest, MailFileOverTheLimitEndsTheProgram) {
  const std::string path = write_mail("BIG.TXT", std::string(30001, 'x'));
  orb.command_line = 1;
  // The child's changes to memory are lost to this process, but its files remain, which is why the
  // checks below go to the disk.
  EXPECT_EXIT(email(12, path.c_str(), 2, 0), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(fs::exists(bbs_->net_file("P-ORB-1.NET")));
  EXPECT_NE(program_log().find("\xAF ORB ended @ "), std::string::npos);
}

TEST_F(EmailTest, MissingMailFileEndsTheProgram) {
  orb.command_line = 1;
  const std::string path = orb.netpath + "NOSUCH.TXT";
  EXPECT_EXIT(email(12, path.c_str(), 2, 0), ::testing::ExitedWithCode(1), "");
  // The mail is read before the packet is assembled, so a missing one must not even create the
  // packet file.
  EXPECT_FALSE(fs::exists(bbs_->net_file("P-ORB-1.NET")));
  EXPECT_NE(program_log().find("\xAF ORB ended @ "), std::string::npos);
}

TEST_F(EmailTest, UnwritablePacketFileEndsTheProgramWithItsReport) {
  // A directory under the packet file's name makes the append fail while the mail itself can still
  // be read.
  fs::create_directory(bbs_->net_file("P-ORB-1.NET"));
  const std::string path = write_mail("NOTE.TXT", "text");
  orb.command_line = 1;
  EXPECT_EXIT(email(12, path.c_str(), 2, 0), ::testing::ExitedWithCode(1),
              "Could not open P-ORB-1.NET file for append or write!: ");
}

TEST_F(EmailTest, MailGoesToPacketFileOneWhateverTheInstance) {
  fixture::ScopedEnvironment instance;
  instance.set("WWIV_INSTANCE", "3");
  // SetUp has already read the configuration without this variable, so it is reset and read again.
  bbsdata::reset_bbs_data();
  ASSERT_EQ(read_config_dat(), 0);
  // Proves that the instance took effect; otherwise the checks on the file names below would show
  // nothing.
  ASSERT_EQ(orb.nete, ".003");
  orb.command_line = 1;
  const std::string path = write_mail("NOTE.TXT", "text");
  email(12, path.c_str(), 2, 0);
  EXPECT_EQ(mails().size(), 1U);
  EXPECT_FALSE(fs::exists(bbs_->net_file("P-ORB-3.003")));
}

TEST_F(EmailTest, TwoHundredLargeMailsInOneRunAreAllAppended) {
  const std::string body(20000, 'm');
  const std::string path = write_mail("LARGE.TXT", body);
  orb.command_line = 3;
  for (std::uint16_t node = 1; node <= 200; ++node) {
    email(node, path.c_str(), 2, 0);
  }
  const auto packets = mails();
  ASSERT_EQ(packets.size(), 200U);
  for (std::uint16_t node = 1; node <= 200; ++node) {
    // Packets keep the order of sending, so node 1 is at index 0.
    const fixture::Packet& p = packets[node - 1];
    EXPECT_EQ(p.header.to_node, node);
    // The 20 is the sender line, "Test Sysop #1@1234" with its CR and LF.
    EXPECT_EQ(p.payload.size(), kCommandTitle.size() + 1 + 20 + 25 + body.size() + 82 + 71);
  }
}

} // namespace

} // namespace outbound
