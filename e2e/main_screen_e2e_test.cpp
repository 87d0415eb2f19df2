// The main screen in a real terminal after the opening screen: the BBS's name and the
// version line, the About box opened and closed, and Quit ending the run with its log line.
#include "orb_in_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(OrbInTmux, MainScreenAboutBoxAndQuit) {
  if (!e2e::tmux_available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  fixture::FixtureBbs bbs;
  e2e::OrbStart start;
  start.arguments = {};
  const e2e::OrbInTerminal orb(bbs, start);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(tmux.wait_for("Kestrel Test BBS")) << e2e::describe_pane(tmux);
  ASSERT_TRUE(tmux.wait_for("Quit Program")) << e2e::describe_pane(tmux);
  EXPECT_NE(tmux.text().find("ORB! Version 1.28-2"), std::string::npos) << e2e::describe_pane(tmux);

  tmux.key("a");
  ASSERT_TRUE(tmux.wait_for("Press a key to continue!")) << e2e::describe_pane(tmux);
  EXPECT_NE(tmux.text().find("About ORB!"), std::string::npos) << e2e::describe_pane(tmux);
  EXPECT_NE(tmux.text().find("Version: 1.28-2"), std::string::npos) << e2e::describe_pane(tmux);

  tmux.key("x");
  ASSERT_TRUE(tmux.wait_for("Press a key to continue!", false)) << e2e::describe_pane(tmux);

  tmux.key("q");
  const auto exit_status = orb.wait_for_exit();
  ASSERT_TRUE(exit_status.has_value()) << e2e::describe_pane(tmux);
  EXPECT_EQ(*exit_status, 0);
  const std::string log = fixture::read_text(bbs.root() / "ORB.LOG");
  EXPECT_NE(log.find("\xAF ORB ended @ "), std::string::npos) << log;
}

} // namespace
