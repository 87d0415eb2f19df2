// The interactive shell end to end in a real terminal: orb runs in a detached tmux session
// of 80 x 25 on a fixture BBS; the test types keys and reads the pane.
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

// Runs the command through the shell, so redirections and quotes inside it work. The exit status
// is dropped and a failed popen gives an empty string, so callers notice a failure only as missing
// text.
std::string run_command(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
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
  // The process id keeps test processes running at once on separate servers: pid 4711 gives "tmux
  // -L orb-test-4711 ", its last blank ready for a subcommand. The command is put between single
  // quotes and so must hold none itself.
  explicit TmuxSession(const std::string& command)
      : tmux_("tmux -L orb-test-" + std::to_string(getpid()) + " ") {
    run_command(tmux_ + "new-session -d -x 80 -y 25 -s orb '" + command + "' 2>&1");
  }
  ~TmuxSession() { run_command(tmux_ + "kill-server 2>/dev/null"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string pane() const { return run_command(tmux_ + "capture-pane -p -t orb 2>/dev/null"); }
  // The text goes unquoted through the shell to send-keys, which also takes key names such as
  // Enter.
  void keys(const std::string& keys) const {
    run_command(tmux_ + "send-keys -t orb " + keys + " 2>/dev/null");
  }
  // Waits until the pane holds (or no longer holds) the text; false after 10 seconds.
  bool wait_for(const std::string& text, bool present = true) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      // With present false, a missing text makes both sides false and ends the wait. An empty
      // capture counts as missing text too.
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

bool wait_for_file(const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // The shell's redirection creates the file before echo fills it, so existence alone could let
    // the test read an empty file.
    if (fs::exists(file) && fs::file_size(file) > 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(OrbInTmux, MainScreenAboutBoxAndQuit) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "tmux is not installed";
  }
  const char* binary = std::getenv("ORB_BINARY");
  ASSERT_NE(binary, nullptr);
  fixture::FixtureBbs bbs;
  const fs::path exit_file = bbs.root() / "exit-code";
  const fs::path script = bbs.root() / "run-orb.sh";
  // A script file keeps these single quotes out of the quoted tmux command. The sleep holds the
  // pane open after orb ends, so a failure message can still show its last screen.
  fixture::write_bytes(script, "cd '" + bbs.main_dir().string() + "' && ORB_DRIVE_C='" +
                                   bbs.root().string() + "' '" + binary + "'; echo $? > '" +
                                   exit_file.string() + "'; sleep 30\n");

  // Declared after bbs and so destroyed first: the tmux server is killed while the fixture still
  // exists.
  const TmuxSession session("sh " + script.string());
  ASSERT_TRUE(session.wait_for("Kestrel Test BBS")) << session.pane();
  ASSERT_TRUE(session.wait_for("Quit Program")) << session.pane();
  EXPECT_NE(session.pane().find("ORB! Version 1.28-2"), std::string::npos) << session.pane();

  session.keys("a");
  ASSERT_TRUE(session.wait_for("Press a key to continue!")) << session.pane();
  EXPECT_NE(session.pane().find("About ORB!"), std::string::npos) << session.pane();
  EXPECT_NE(session.pane().find("Version: 1.28-2"), std::string::npos) << session.pane();

  session.keys("x");
  // The box must be gone before the next key, or it could take the q as its own.
  ASSERT_TRUE(session.wait_for("Press a key to continue!", false)) << session.pane();

  session.keys("q");
  ASSERT_TRUE(wait_for_file(exit_file)) << session.pane();
  EXPECT_EQ(fixture::read_text(exit_file), "0\n");
  // The exit code is written after orb has ended, so by now the log has its closing line.
  const std::string log = fixture::read_text(bbs.root() / "ORB.LOG");
  EXPECT_NE(log.find("\xAF ORB ended @ "), std::string::npos) << log;
}

} // namespace
