// The send form end to end in a real terminal: orb runs in a detached tmux session of
// 80 x 25 on a fixture BBS with the stand-in sender; the test browses a drive for the file
// from the Send menu and reads the job the sender was given.
#include "fixture_bbs.h"
#include "fixture_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Returns what the command wrote to standard output, or an empty string when popen fails. The exit
// status from pclose is dropped, so callers judge success by the text alone.
std::string run_command(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    // fread adds no NUL, so exactly got bytes are appended; the last, shorter block is kept too.
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      output.append(buffer, got);
    }
    pclose(pipe);
  }
  return output;
}

// A tmux server of its own (its own socket), killed when the test ends.
class TmuxSession {
public:
  // The process number in the socket name keeps test runs at the same time apart. The command is
  // put between single quotes, so it must hold none itself; that is why the test puts its quoted
  // paths into a script and passes only "sh <script>".
  explicit TmuxSession(const std::string& command)
      : tmux_("tmux -L orb-send-test-" + std::to_string(getpid()) + " ") {
    run_command(tmux_ + "new-session -d -x 80 -y 25 -s orb '" + command + "' 2>&1");
  }
  ~TmuxSession() { run_command(tmux_ + "kill-server 2>/dev/null"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Empty when the session is gone, so wait_for(text, false) also succeeds after the program and
  // its pane have ended.
  std::string pane() const { return run_command(tmux_ + "capture-pane -p -t orb 2>/dev/null"); }
  // The argument goes to the shell unquoted: words separated by blanks become separate tmux keys
  // ("riverside Enter" types the word, then presses Enter), and a shell wildcard needs quotes of
  // its own.
  void keys(const std::string& keys) const {
    run_command(tmux_ + "send-keys -t orb " + keys + " 2>/dev/null");
  }
  // Waits until the pane holds (or no longer holds) the text; false after 10 seconds.
  bool wait_for(const std::string& text, bool present = true) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if ((pane().find(text) != std::string::npos) == present) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

private:
  std::string tmux_;
};

// The size is checked as well because the shell creates the file for the redirection before echo
// writes into it; existence alone could let the test read an empty exit code.
bool wait_for_file(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(file) && fs::file_size(file) > 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(SendInTmux, BrowsesADriveAndHandsTheFileToTheSender) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const char* binary = std::getenv("ORB_BINARY");
  ASSERT_NE(binary, nullptr);
  fixture::FixtureBbs bbs;
  const fixture::TempTree drive_d;
  fixture::write_bytes(drive_d.root() / "SEND" / "DEMO.ZIP", "demo");
  const fs::path exit_file = bbs.root() / "exit-code";
  const fs::path script = bbs.root() / "run-orb.sh";
  // The exit code is written once orb has ended. The sleep then keeps the pane alive, so that a
  // failing check can still print the last screen.
  fixture::write_bytes(script, "cd '" + bbs.main_dir().string() + "' && ORB_DRIVE_C='" +
                                   bbs.root().string() + "' ORB_DRIVE_D='" +
                                   drive_d.root().string() + "' '" + binary + "'; echo $? > '" +
                                   exit_file.string() + "'; sleep 30\n");

  // Declared after the fixtures and so destroyed before them: the tmux server is killed while the
  // directories orb works in are still there.
  const TmuxSession session("sh " + script.string());
  ASSERT_TRUE(session.wait_for("Quit Program")) << session.pane();
  // From here on each key is sent only after the screen that takes it has been seen; a key sent
  // too early could reach the screen before.
  session.keys("s");
  ASSERT_TRUE(session.wait_for("Send  File")) << session.pane();
  session.keys("s");
  ASSERT_TRUE(session.wait_for("BBS To Send To  :")) << session.pane();
  session.keys("riverside Enter");
  ASSERT_TRUE(session.wait_for("Is This The Node You Want?")) << session.pane();
  session.keys("y");
  ASSERT_TRUE(session.wait_for("Enter FULL Path and Filename.  <?> To Browse")) << session.pane();
  EXPECT_NE(session.pane().find("BBS To Send To  : Riverside BBS"), std::string::npos)
      << session.pane();
  EXPECT_NE(session.pane().find("@12.KESTREL"), std::string::npos) << session.pane();
  // The inner quotes keep the shell from expanding ? as a file name pattern.
  session.keys("'?' Enter");
  ASSERT_TRUE(session.wait_for("Availible Drives")) << session.pane();
  EXPECT_NE(session.pane().find("C D"), std::string::npos) << session.pane();
  session.keys("d");
  ASSERT_TRUE(session.wait_for("SEND\\")) << session.pane();
  session.keys("Enter");
  ASSERT_TRUE(session.wait_for("DEMO.ZIP")) << session.pane();
  session.keys("D Enter");
  ASSERT_TRUE(session.wait_for("File To Send    : D:\\SEND\\DEMO.ZIP")) << session.pane();
  // Nothing but Enter is pressed after the file is chosen, so the description and user 1 checked
  // in the job below are what the form fills in by itself.
  session.keys("Enter Enter");
  ASSERT_TRUE(session.wait_for("File DEMO.ZIP Sent To @12!")) << session.pane();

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

  // Waits for the message to go, so that Escape reaches the form and not the message.
  ASSERT_TRUE(session.wait_for("File DEMO.ZIP Sent To @12!", false)) << session.pane();
  session.keys("Escape");
  ASSERT_TRUE(session.wait_for("Send  File", false)) << session.pane();
  session.keys("q");
  ASSERT_TRUE(wait_for_file(exit_file)) << session.pane();
  // echo ends the code with a line feed, hence "0\n" for a normal exit.
  EXPECT_EQ(fixture::read_text(exit_file), "0\n");
  const auto log = fixture::read_lines(bbs.net_file("KESTREL.LOG"));
  ASSERT_EQ(log.size(), 1U);
  // The blank after \xFE also ends the hex escape. The text is searched for, not compared, as the
  // line may hold more than this.
  EXPECT_NE(log[0].find("\xFE SENT D:\\SEND\\DEMO.ZIP To @12   (ORB)"), std::string::npos)
      << log[0];
}

} // namespace
