/*
 * Runs the drive chooser, the help line and the whole send form against a simulated window kit and
 * checks what they show, return and send. The keys are queued before the call under test, because
 * that call reads them while it runs and returns only at its end. Afterwards the checks use what
 * the kit recorded: the screens at the key waits, the printed lines and the final screen. The form
 * tests also read the sender's jobs and the network log, which belong to the fixture BBS and so
 * pile up within one test, while use_test_backend starts the kit's records anew.
 */
#include "outbound/interactive_send.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/fixture_bbs.h"
#include "kit/window_kit.h"
#include "platform/critical_error.h"
#include "platform/dos_path.h"
#include "services/calendar.h"
#include "services/drive_table.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace outbound {

namespace {

namespace fs = std::filesystem;

constexpr const char* kFooPath = "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP";
// Has to match the text in hline() exactly, with both blanks before <?>; the tests also take its
// presence as the sign that the file field was reached.
constexpr const char* kHelpLine = "Enter FULL Path and Filename.  <?> To Browse";

// The send form lies at rows 8-17, columns 3-76; its row r, column c inside the border is
// row 9 + r, column 4 + c of the screen.
constexpr int kFormTop = 9;
constexpr int kFormLeft = 4;

// Cuts out the 72 columns between the borders and drops trailing blanks. For a blank row
// find_last_not_of gives npos, which wraps to 0 when 1 is added, so the erase empties the string.
std::string form_row(const kit::ScreenShot& shot, int row) {
  std::string text = shot.text(kFormTop + row).substr(kFormLeft, 72);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The first screen of a key wait that shows the text, or nullopt.
std::optional<kit::ScreenShot> screen_with(std::string_view text) {
  for (const kit::ScreenShot& shot : kit::key_wait_screens()) {
    if (shot.contains(text)) {
      return shot;
    }
  }
  return std::nullopt;
}

// Searches what was printed at some time, so it also finds messages such as "Aborted" whose window
// has closed since.
bool printed(std::string_view text) {
  const auto& lines = kit::printed_lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Replaces the table rather than adding to it. numdrives serves as the next index and ends as the
// count: {0, 2, 3} gives A:, C: and D: with a count of 3.
void set_drives(std::initializer_list<int> drives) {
  services::drive_table = services::DriveTable{};
  for (const int drive : drives) {
    services::drive_table.drivelist[static_cast<std::size_t>(services::drive_table.numdrives++)] =
        static_cast<std::int16_t>(drive);
  }
}

// With A:, C: and D: in the table, 'd' is raised to 'D' and gives 3, while 'B' is a letter but
// fails check_drive. F1 has a low byte of 0, which leaves without a message as a blank does.
TEST(DriveChooser, GivesTheDriveOfALetterInTheTable) {
  struct Case {
    const char* what;
    int key;
    int result;
    bool invalid_drive;
  };
  const Case cases[] = {
      {"a letter of the table", kit::key_for('C'), 2, false},
      {"lower case", kit::key_for('d'), 3, false},
      {"a letter not in the table", kit::key_for('B'), -1, true},
      {"a digit", kit::key_for('1'), -1, true},
      {"a blank leaves", kit::key_for(' '), -1, false},
      {"Esc leaves", kit::kKeyEsc, -1, false},
      {"a key without a character leaves", kit::kKeyF1, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Needed in each pass: otherwise an "Invalid Drive!" printed for an earlier case would still
    // be found, and front() below would give the first case's screen.
    kit::use_test_backend();
    set_drives({0, 2, 3});
    kit::push_keys({c.key});
    EXPECT_EQ(change_drive(), c.result);
    EXPECT_EQ(printed("Invalid Drive!"), c.invalid_drive);
    // change_drive installs the handler as soon as the key is read, so it is there even when the
    // result is -1. It is removed next so that the following case cannot pass on a handler left
    // over from this one.
    EXPECT_NE(platform::critical_error_hook(), nullptr) << "installed for the browsing";
    uninstall_24();
    const kit::ScreenShot& asked = kit::key_wait_screens().front();
    // The box spans columns 20 to 60, which leaves 39 columns inside from column 21. The
    // 16-character title leaves 23 blanks, split 11 and 12.
    EXPECT_EQ(asked.text(6).substr(21, 39),
              std::string(11, ' ') + "Availible Drives" + std::string(12, ' '));
    EXPECT_NE(asked.text(7).find("A C D "), std::string::npos) << asked.text(7);
    EXPECT_EQ(asked.text(8).substr(33, 12), "Choose One: ");
    EXPECT_EQ(asked.attr(8, 33), 0x4E);
    // Row 2, column 24 of the window is row 6 + 2 and column 21 + 24 of the screen, just after the
    // 12 characters of the prompt that starts at column 33.
    EXPECT_EQ(asked.cursor_row, 8);
    EXPECT_EQ(asked.cursor_column, 45);
    EXPECT_FALSE(kit::screen().contains("Availible Drives")) << "the box is closed";
  }
}

TEST(HelpLine, ShownOnEntryAndClearedOnExit) {
  kit::use_test_backend();
  wopen(8, 3, 17, 76, kit::kBoxDouble, 0x1E, 0x1F);
  hline();
  kit::ScreenShot shot = kit::screen();
  const std::size_t at = shot.text(16).find(kHelpLine);
  ASSERT_NE(at, std::string::npos) << shot.text(16);
  // The text has 44 characters, so (72 - 44) / 2 = 14 blanks go before it and it starts at screen
  // column 18.
  EXPECT_EQ(at, 4 + (72 - std::string(kHelpLine).size()) / 2) << "centred";
  EXPECT_EQ(shot.attr(16, static_cast<int>(at)), 0x1A);
  cline();
  shot = kit::screen();
  EXPECT_EQ(shot.text(16).substr(4, 72), std::string(72, ' '));
  EXPECT_EQ(shot.attr(16, 4), 0x11);
  EXPECT_EQ(shot.attr(16, 75), 0x11);
  // cline() writes 73 blanks into a window 72 columns wide, so this checks that the extra one does
  // not overwrite the right border.
  EXPECT_EQ(shot.text(16)[76], '\xBA') << "the border stays";
}

// The standard fixture BBS as start-up leaves it, the kit on its test backend, the current
// directory in the main BBS directory; drive D: is a second tree holding SEND\DEMO.ZIP and
// drive A: a mapped drive whose root is missing (a floppy drive without a diskette).
class SendFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    fixture::write_bytes(other_drive_.root() / "SEND" / "DEMO.ZIP", "demo");
    // Built here and not with the fixture object, because the drive mapping needs the path of the
    // tree behind D:. The directory named for A: is not created, which is what makes that drive
    // unreadable.
    bbs_.emplace(fixture::standard_bbs(),
                 std::vector<std::pair<std::string, std::string>>{
                     {"ORB_DRIVE_D", other_drive_.root().string()},
                     {"ORB_DRIVE_A", (other_drive_.root() / "no-diskette").string()}});
    fixture::set_program_state(bbs_->plan());
    orb.quiet = 1;
    set_drives({0, 2, 3});
    kit::use_test_backend();
  }

  void TearDown() override {
    // Also runs after a failed assertion has ended a test early, so no handler is carried into the
    // next test.
    uninstall_24();
    bbs_.reset();
  }

  // The BBS field: Riverside BBS, node 12, accepted at the lookup's question.
  static void choose_riverside() {
    // These keys answer the form's first field and the lookup, so they must be queued before the
    // keys of later fields.
    kit::push_text("riverside");
    kit::push_keys({kit::kKeyEnter, kit::key_for('Y')});
  }

  // An empty text queues Enter alone, which the form takes as an empty entry.
  static void type_line(std::string_view text) {
    kit::push_text(text);
    kit::push_keys({kit::kKeyEnter});
  }

  std::vector<std::string> network_log() const {
    return fixture::lines_if_there(bbs_->net_file("KESTREL.LOG"));
  }

  // The drive current at the start (C:, the main BBS directory) is current at the end,
  // and the drive chooser's critical-error handler is gone.
  void expect_drive_of_entry() const {
    EXPECT_EQ(platform::current_drive(), 2);
    EXPECT_EQ(fs::current_path(), fs::canonical(bbs_->main_dir()));
    EXPECT_EQ(platform::critical_error_hook(), nullptr);
  }

  // Declared before bbs_ and therefore destroyed after it, so the tree behind D: outlasts the BBS
  // that maps it.
  fixture::TempTree other_drive_;
  std::optional<fixture::ActiveBbs> bbs_;
};

TEST_F(SendFormTest, AFoundNodeShowsItsNameAndNodeLine) {
  choose_riverside();
  kit::push_keys({kit::kKeyEsc});
  send_file1();

  const kit::ScreenShot& before = kit::key_wait_screens().front();
  // The title has 9 characters, so (72 - 9) / 2 gives 31 blanks before it.
  EXPECT_EQ(form_row(before, 0), std::string(31, ' ') + "Send File");
  EXPECT_EQ(before.attr(kFormTop, kFormLeft + 31), 0x1E);
  EXPECT_EQ(form_row(before, 2), "") << "no node line before the search";
  EXPECT_EQ(form_row(before, 3), "  File To Send    :");

  const auto file_field = screen_with(kHelpLine);
  ASSERT_TRUE(file_field.has_value());
  EXPECT_EQ(form_row(*file_field, 1), "  BBS To Send To  : Riverside BBS");
  // The node line starts at column 2 with 18 blanks, the width of the "BBS To Send To  : " label,
  // which puts the @ at column 20, under the BBS name.
  EXPECT_EQ(form_row(*file_field, 2), "                    @12.KESTREL");
  EXPECT_EQ(file_field->attr(kFormTop + 2, kFormLeft + 20), 0x13);
  EXPECT_TRUE(printed("Aborted")) << "Esc in the file field";
  EXPECT_TRUE(bbs_->herald_jobs().empty());
  EXPECT_TRUE(network_log().empty());
  EXPECT_FALSE(kit::screen().contains("Send File")) << "the form is closed";
  expect_drive_of_entry();
}

TEST_F(SendFormTest, ATypedFileGoesToTheChosenUser) {
  struct Case {
    const char* what;
    const char* description;
    const char* user;
    const char* sent_description;
    std::uint16_t sent_user;
    const char* confirmation;
  };
  const Case cases[] = {
      {"empty description and user", "", "", "File from @1234.KESTREL", 1,
       "File FOO.ZIP Sent To @12!"},
      {"user 7", "The usual file", "7", "The usual file", 7, "File FOO.ZIP Sent To User #7@12!"},
      {"a user that is no number", "", "x", "File from @1234.KESTREL", 1,
       "File FOO.ZIP Sent To @12!"},
  };
  // Counts across the cases: the fixture BBS keeps its jobs and log lines through the loop, so the
  // expected number rises by one for each send.
  std::size_t jobs = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    choose_riverside();
    type_line(kFooPath);
    type_line(c.description);
    type_line(c.user);
    send_file1();

    const auto sent = bbs_->herald_jobs();
    ASSERT_EQ(sent.size(), ++jobs);
    EXPECT_EQ(sent.back().arguments, (std::vector<std::string>{kFooPath, "C:\\BBS\\KESTREL\\"}));
    const auto job = sent.back().job();
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->header.to_node, 12);
    EXPECT_EQ(job->record.file_name, "FOO.ZIP");
    EXPECT_EQ(job->record.description, c.sent_description);
    EXPECT_EQ(job->record.to_node, 12);
    EXPECT_EQ(job->record.to_user, c.sent_user);
    EXPECT_EQ(orb.description, c.sent_description);

    const auto confirmed = screen_with(c.confirmation);
    ASSERT_TRUE(confirmed.has_value());
    const std::size_t at = confirmed->text(9).find(c.confirmation);
    EXPECT_EQ(confirmed->attr(9, static_cast<int>(at)), 0x4E);
    EXPECT_TRUE(printed("Sending File..."));
    const auto log = network_log();
    ASSERT_EQ(log.size(), jobs);
    // Skips what the log puts before the first double blank. The node is padded to four columns,
    // so "12" is followed by two blanks of padding and one from the format.
    EXPECT_EQ(log.front().substr(log.front().find("  ") + 2),
              std::string("\xFE SENT ") + kFooPath + " To @12   (ORB)");
    expect_drive_of_entry();
  }
}

TEST_F(SendFormTest, LeavingTheDriveChooserAborts) {
  struct Case {
    const char* what;
    int key;
    bool invalid_drive;
  };
  // Both keys make change_drive return -1, which ends browse_for_file without asking again. 'Q'
  // differs only in the message shown first.
  const Case cases[] = {
      {"Esc", kit::kKeyEsc, false},
      {"a letter that names no drive of the table", kit::key_for('Q'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    choose_riverside();
    type_line("?");
    kit::push_keys({c.key});
    send_file1();
    EXPECT_EQ(printed("Invalid Drive!"), c.invalid_drive);
    const auto& lines = kit::printed_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("Aborted") != l.npos; }),
              lines.end());
    EXPECT_TRUE(bbs_->herald_jobs().empty());
    expect_drive_of_entry();
  }
}

TEST_F(SendFormTest, BrowsingADriveSendsThePickedFile) {
  choose_riverside();
  type_line("?");
  // Esc in the picker asks for the drive again; then D:, into SEND, onto DEMO.ZIP.
  kit::push_keys({kit::key_for('d'), kit::kKeyEsc, kit::key_for('D'), kit::kKeyEnter,
                  kit::key_for('D'), kit::kKeyEnter});
  type_line("");
  type_line("");
  send_file1();

  const auto& shots = kit::key_wait_screens();
  // One wait for each round of browse_for_file: the first ends with Esc in the picker, the second
  // with the chosen file.
  EXPECT_EQ(std::count_if(shots.begin(), shots.end(),
                          [](const kit::ScreenShot& s) { return s.contains("Choose One: "); }),
            2);
  const auto picker = screen_with(" D:\\*.* ");
  ASSERT_TRUE(picker.has_value());
  EXPECT_NE(picker->text(10).find(" D:\\*.* "), std::string::npos) << "title in the top border";
  EXPECT_EQ(picker->attr(10, 10), 0x2B);
  EXPECT_TRUE(picker->contains("SEND\\"));

  const auto sent = bbs_->herald_jobs();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].arguments.at(0), "D:\\SEND\\DEMO.ZIP");
  const auto job = sent[0].job();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->record.file_name, "DEMO.ZIP");
  EXPECT_TRUE(screen_with("File DEMO.ZIP Sent To @12!").has_value());
  const auto log = network_log();
  ASSERT_EQ(log.size(), 1U);
  EXPECT_NE(log[0].find("\xFE SENT D:\\SEND\\DEMO.ZIP To @12   (ORB)"), std::string::npos);
  expect_drive_of_entry();
}

TEST_F(SendFormTest, ADriveThatIsNotReadyShowsTheCriticalErrorMessage) {
  choose_riverside();
  type_line("?");
  // A: is in the table, so the chooser accepts it and the error arises only when the picker reads
  // the missing root. A blank and Esc both leave the chooser, so the form ends with "Aborted".
  kit::push_keys({kit::key_for('A'), kit::key_for(' '), kit::kKeyEsc});
  send_file1();
  EXPECT_TRUE(printed("Drive Not Ready!  Operation Cancelled!"));
  EXPECT_TRUE(printed("Aborted"));
  EXPECT_TRUE(bbs_->herald_jobs().empty());
  expect_drive_of_entry();
}

TEST_F(SendFormTest, AFailedHandOffIsReportedAndNotLogged) {
  // The sender's exit code comes back as the result of send_file. Being nonzero, it leads to the
  // error message instead of confirm_sent, which is where the form writes its log line.
  bbs_->set_herald_exit_code(3);
  choose_riverside();
  type_line(kFooPath);
  type_line("");
  type_line("");
  send_file1();
  EXPECT_TRUE(printed(std::string("Error Sending File ") + kFooPath + "! [Error Code 3]"));
  EXPECT_FALSE(screen_with("Sent To @12!").has_value());
  EXPECT_TRUE(network_log().empty());
  expect_drive_of_entry();
}

TEST_F(SendFormTest, AnEmptyBbsOrANodeNotFoundAborts) {
  struct Case {
    const char* what;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"blank BBS entry", {kit::kKeyEnter}},
      {"Esc in the BBS field", {kit::kKeyEsc}},
      {"no node matches",
       {kit::key_for('Z'), kit::key_for('Z'), kit::key_for('Z'), kit::kKeyEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    for (const int key : c.keys) {
      kit::push_keys({key});
    }
    send_file1();
    EXPECT_TRUE(printed("Aborted"));
    // The file field draws the help line on entry, so its absence from the recorded waits shows
    // that the form stopped earlier.
    EXPECT_FALSE(screen_with(kHelpLine).has_value()) << "the file is never asked for";
    EXPECT_TRUE(bbs_->herald_jobs().empty());
    expect_drive_of_entry();
  }
}

} // namespace

} // namespace outbound
