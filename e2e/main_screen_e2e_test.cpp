// The main screen in a real terminal after the opening screen: the BBS's name and the
// version line, the About box opened and closed, and Quit ending the run with its log line.
#include "e2e/terminal_test.h"

namespace {

using OrbInTmux = e2e::TerminalTest<>;

TEST_F(OrbInTmux, MainScreenAboutBoxAndQuit) {
  fixture::FixtureBbs bbs;
  const e2e::OrbInTerminal orb(bbs, {.arguments = {}});
  const e2e::TmuxTerminal& tmux = orb.terminal();
  ASSERT_TRUE(e2e::starts_showing(orb, "Kestrel Test BBS"));
  ASSERT_TRUE(e2e::shows(tmux, "Quit Program"));
  EXPECT_TRUE(e2e::showing(tmux, "ORB! Version 1.28-2"));

  tmux.key("a");
  ASSERT_TRUE(e2e::shows(tmux, "Press a key to continue!"));
  EXPECT_TRUE(e2e::showing(tmux, "About ORB!"));
  EXPECT_TRUE(e2e::showing(tmux, "Version: 1.28-2"));

  tmux.key("x");
  ASSERT_TRUE(e2e::shows(tmux, "Press a key to continue!", false));

  tmux.key("q");
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(orb));
  const std::string log = fixture::read_text(bbs.root() / "ORB.LOG");
  EXPECT_NE(log.find("\xAF ORB ended @ "), std::string::npos) << log;
}

} // namespace
