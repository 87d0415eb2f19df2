// The send form in a real terminal with the stand-in sender: the file is found by browsing
// drive D: from the Send menu, and the job the sender was given names it; while another
// copy holds the sender lock, the send shows that it waits and goes on when it is freed.
#include "orb_in_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

TEST(SendInTmux, BrowsesADriveAndHandsTheFileToTheSender) {
  if (!e2e::tmux_available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  fixture::FixtureBbs bbs;
  const fixture::TempTree drive_d;
  fixture::write_bytes(drive_d.root() / "SEND" / "DEMO.ZIP", "demo");
  e2e::OrbStart start;
  start.arguments = {};
  start.environment = {{"ORB_DRIVE_D", drive_d.root().string()}};
  const e2e::OrbInTerminal orb(bbs, start);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();

  ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
  tmux.key("s");
  ASSERT_TRUE(tmux.wait_for("Send  File")) << e2e::describe_pane(tmux);
  tmux.key("s");
  ASSERT_TRUE(tmux.wait_for("BBS To Send To  :")) << e2e::describe_pane(tmux);
  tmux.type("riverside");
  tmux.key("Enter");
  ASSERT_TRUE(tmux.wait_for("Is This The Node You Want?")) << e2e::describe_pane(tmux);
  tmux.key("y");
  ASSERT_TRUE(tmux.wait_for("Enter FULL Path and Filename.  <?> To Browse"))
      << e2e::describe_pane(tmux);
  EXPECT_NE(tmux.text().find("BBS To Send To  : Riverside BBS"), std::string::npos)
      << e2e::describe_pane(tmux);
  EXPECT_NE(tmux.text().find("@12.KESTREL"), std::string::npos) << e2e::describe_pane(tmux);
  tmux.type("?");
  tmux.key("Enter");
  ASSERT_TRUE(tmux.wait_for("Availible Drives")) << e2e::describe_pane(tmux);
  EXPECT_NE(tmux.text().find("C D"), std::string::npos) << e2e::describe_pane(tmux);
  tmux.key("d");
  ASSERT_TRUE(tmux.wait_for("SEND\\")) << e2e::describe_pane(tmux);
  tmux.key("Enter");
  ASSERT_TRUE(tmux.wait_for("DEMO.ZIP")) << e2e::describe_pane(tmux);
  tmux.keys({"D", "Enter"});
  ASSERT_TRUE(tmux.wait_for("File To Send    : D:\\SEND\\DEMO.ZIP")) << e2e::describe_pane(tmux);
  tmux.keys({"Enter", "Enter"});
  ASSERT_TRUE(tmux.wait_for("File DEMO.ZIP Sent To @12!")) << e2e::describe_pane(tmux);

  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 1U);
  EXPECT_EQ(jobs[0].arguments,
            (std::vector<std::string>{"D:\\SEND\\DEMO.ZIP", "C:\\BBS\\KESTREL\\"}));
  const auto job = jobs[0].job();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->header.to_node, 12);
  EXPECT_EQ(job->record.file_name, "DEMO.ZIP");
  EXPECT_EQ(job->record.description, "File from @1234.KESTREL");
  EXPECT_EQ(job->record.to_user, 1);

  ASSERT_TRUE(tmux.wait_for("File DEMO.ZIP Sent To @12!", false)) << e2e::describe_pane(tmux);
  tmux.key("Escape");
  ASSERT_TRUE(tmux.wait_for("Send  File", false)) << e2e::describe_pane(tmux);
  tmux.key("q");
  const auto exit_status = orb.wait_for_exit();
  ASSERT_TRUE(exit_status.has_value()) << e2e::describe_pane(tmux);
  EXPECT_EQ(*exit_status, 0);
  const auto log = fixture::read_lines(bbs.net_file("KESTREL.LOG"));
  ASSERT_EQ(log.size(), 1U);
  EXPECT_NE(log[0].find("\xFE SENT D:\\SEND\\DEMO.ZIP To @12   (ORB)"), std::string::npos)
      << log[0];
}

TEST(SendInTmux, WaitsWhileAnotherCopyHoldsTheSenderLock) {
  if (!e2e::tmux_available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  fixture::FixtureBbs bbs;
  // Another copy of the program is handing a file to the sender.
  const int held = ::open(bbs.net_file("ORB$$$$$.LCK").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(held, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);

  const e2e::OrbInTerminal orb(bbs, e2e::OrbStart{});
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
  tmux.key("s");
  ASSERT_TRUE(tmux.wait_for("Send  File")) << e2e::describe_pane(tmux);
  tmux.key("s");
  ASSERT_TRUE(tmux.wait_for("BBS To Send To  :")) << e2e::describe_pane(tmux);
  tmux.type("riverside");
  tmux.key("Enter");
  ASSERT_TRUE(tmux.wait_for("Is This The Node You Want?")) << e2e::describe_pane(tmux);
  tmux.key("y");
  ASSERT_TRUE(tmux.wait_for("Enter FULL Path and Filename.  <?> To Browse"))
      << e2e::describe_pane(tmux);
  tmux.type("C:\\BBS\\FILES\\GENERAL\\FOO.ZIP");
  tmux.keys({"Enter", "Enter", "Enter"});
  ASSERT_TRUE(tmux.wait_for("Another ORB Is Sending - Waiting For It To Finish..."))
      << e2e::describe_pane(tmux);
  EXPECT_TRUE(bbs.herald_jobs().empty()) << "the sender ran while another copy held the lock";

  ::close(held);
  ASSERT_TRUE(tmux.wait_for("File FOO.ZIP Sent To @12!")) << e2e::describe_pane(tmux);
  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 1U);
  const auto job = jobs[0].job();
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(job->record.file_name, "FOO.ZIP");
  ASSERT_TRUE(tmux.wait_for("File FOO.ZIP Sent To @12!", false)) << e2e::describe_pane(tmux);
  tmux.key("Escape");
  ASSERT_TRUE(tmux.wait_for("Send  File", false)) << e2e::describe_pane(tmux);
  tmux.key("q");
  const auto exit_status = orb.wait_for_exit();
  ASSERT_TRUE(exit_status.has_value()) << e2e::describe_pane(tmux);
  EXPECT_EQ(*exit_status, 0);
}

} // namespace
