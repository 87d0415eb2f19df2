// The send form in a real terminal with the stand-in sender: the file is found by browsing
// drive D: from the Send menu, and the job the sender was given names it; while another
// copy holds the sender lock, the send shows that it waits and goes on when it is freed.
#include "e2e/terminal_test.h"
#include "fixture/other_process.h"

#include <filesystem>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using SendInTmux = e2e::TerminalTest<>;

// From the main menu to the send form's file name, the file going to Riverside BBS (@12).
const std::vector<e2e::Exchange> kToTheFileName = {
    {.wait = "Quit Program", .keys = {"s"}},
    {.wait = "Send  File", .keys = {"s"}},
    {.wait = "BBS To Send To  :", .text = "riverside", .keys = {"Enter"}},
    {.wait = "Is This The Node You Want?", .keys = {"y"}},
    {.wait = "Enter FULL Path and Filename.  <?> To Browse"},
};

// FOO.ZIP of the GENERAL directory to Riverside BBS: the form filled in and confirmed.
void send_foo_zip(const e2e::TmuxTerminal& tmux) {
  ASSERT_TRUE(e2e::exchange(tmux, kToTheFileName));
  tmux.type("C:\\BBS\\FILES\\GENERAL\\FOO.ZIP");
  tmux.keys({"Enter", "Enter", "Enter"});
}

// The send's box goes, Esc leaves the Send menu and q ends orb.
void leave_after_the_send(const e2e::OrbInTerminal& orb, const std::string& sent) {
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(e2e::shows(tmux, sent, false));
  tmux.key("Escape");
  ASSERT_TRUE(e2e::shows(tmux, "Send  File", false));
  tmux.key("q");
  e2e::expect_exit(orb);
}

TEST_F(SendInTmux, BrowsesADriveAndHandsTheFileToTheSender) {
  fixture::FixtureBbs bbs;
  const fixture::TempTree drive_d;
  fixture::write_bytes(drive_d.root() / "SEND" / "DEMO.ZIP", "demo");
  const e2e::OrbInTerminal orb(
      bbs, {.arguments = {}, .environment = {{"ORB_DRIVE_D", drive_d.root().string()}}});
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();

  ASSERT_TRUE(e2e::exchange(tmux, kToTheFileName));
  EXPECT_TRUE(e2e::showing(tmux, "BBS To Send To  : Riverside BBS"));
  EXPECT_TRUE(e2e::showing(tmux, "@12.KESTREL"));
  tmux.type("?");
  tmux.key("Enter");
  ASSERT_TRUE(e2e::shows(tmux, "Availible Drives"));
  EXPECT_TRUE(e2e::showing(tmux, "C D"));
  ASSERT_TRUE(e2e::exchange(
      tmux, {{.wait = "Availible Drives", .keys = {"d"}},
             {.wait = "SEND\\", .keys = {"Enter"}},
             {.wait = "DEMO.ZIP", .keys = {"D", "Enter"}},
             {.wait = "File To Send    : D:\\SEND\\DEMO.ZIP", .keys = {"Enter", "Enter"}},
             {.wait = "File DEMO.ZIP Sent To @12!"}}));

  const auto job = e2e::the_one_job(bbs, "D:\\SEND\\DEMO.ZIP");
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->header.to_node, 12);
  EXPECT_EQ(job->record.file_name, "DEMO.ZIP");
  EXPECT_EQ(job->record.description, "File from @1234.KESTREL");
  EXPECT_EQ(job->record.to_user, 1);

  ASSERT_NO_FATAL_FAILURE(leave_after_the_send(orb, "File DEMO.ZIP Sent To @12!"));
  const auto log = fixture::read_lines(bbs.net_file("KESTREL.LOG"));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_NE(log[0].find("\xFE SENT D:\\SEND\\DEMO.ZIP To @12   (ORB)"), std::string::npos)
      << log[0];
}

TEST_F(SendInTmux, WaitsWhileAnotherCopyHoldsTheSenderLock) {
  fixture::FixtureBbs bbs;
  // Another copy of the program is handing a file to the sender.
  fixture::write_bytes(bbs.net_file("ORB$$$$$.LCK"), "");
  std::optional<fixture::HeldLock> held(std::in_place, bbs.net_file("ORB$$$$$.LCK"));
  ASSERT_TRUE(held->held());

  const e2e::OrbInTerminal orb(bbs, e2e::OrbStart{});
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_NO_FATAL_FAILURE(send_foo_zip(tmux));
  ASSERT_TRUE(e2e::shows(tmux, "Another ORB Is Sending - Waiting For It To Finish..."));
  EXPECT_TRUE(bbs.herald_jobs().empty()) << "the sender ran while another copy held the lock";

  held.reset();
  ASSERT_TRUE(e2e::shows(tmux, "File FOO.ZIP Sent To @12!"));
  const auto job = e2e::the_one_job(bbs, "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP");
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->record.file_name, "FOO.ZIP");
  leave_after_the_send(orb, "File FOO.ZIP Sent To @12!");
}

// A sender that writes on the terminal and looks at it, as a DOS sender in an emulator does:
// it gets the terminal as the shell has it (keys echoed and by line), and when it ends the
// menus are drawn whole again, with nothing of its output left on them.
TEST_F(SendInTmux, TheSenderHasTheTerminalAndTheMenusComeBackWhole) {
  fixture::FixtureBbs bbs;
  const fs::path herald = bbs.net_file("HERALD.EXE");
  fixture::write_bytes(herald, fixture::herald_script(
                                   herald, bbs.herald_jobs_dir(), 0,
                                   "stty -a > herald-stty 2>&1\n"
                                   "printf '\\033[2J\\033[5;5HHERALD IS SENDING %s\\n' \"$1\"\n"));

  const e2e::OrbInTerminal orb(bbs, e2e::OrbStart{});
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_NO_FATAL_FAILURE(send_foo_zip(tmux));
  ASSERT_TRUE(e2e::shows(tmux, "File FOO.ZIP Sent To @12!"));
  ASSERT_TRUE(e2e::showing(tmux, "KESTREL Utility Software 1997"));
  EXPECT_EQ(tmux.text().find("HERALD IS SENDING"), std::string::npos) << e2e::describe_pane(tmux);

  const std::string modes = fixture::read_text(bbs.net_file("herald-stty"));
  std::istringstream words(modes);
  const std::set<std::string> on{std::istream_iterator<std::string>(words), {}};
  for (const char* mode : {"icanon", "echo", "icrnl", "opost", "isig"}) {
    EXPECT_TRUE(on.contains(mode)) << mode << " in:\n" << modes;
  }
  ASSERT_NO_FATAL_FAILURE(leave_after_the_send(orb, "File FOO.ZIP Sent To @12!"));
}

} // namespace
