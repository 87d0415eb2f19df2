/*
 * Drives the text viewer through the test backend of the window kit: keys are queued first, the
 * viewer then runs to its end, and the screens recorded at its key waits are checked afterwards.
 * Screen n is the one on show when key n, counted from 0, was read, so the effect of a key appears
 * in the next screen. A viewer that finds the queue empty returns too, after recording that last
 * screen. The paths and node numbers travel through the globals `orb` and `settings`, which the
 * fixture sets up and resets around its tests.
 */
#include "shell/text_viewer.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Repeats the text of the viewer's own constant, which is private to its source file, so both must
// change together.
const std::string kPrompt =
    "[ENTER] To Continue, [PgUp, PgDn, HOME, END] To Scroll, [ESC] To Abort!";

// Numbering starts at 1, so with 20 lines to a page, page p opens with line (p - 1) * 20 + 1.
std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  return text;
}

// `page` counts from 1, as on the screen. The run of 13 blanks before "Page" must match the one
// the viewer draws.
std::string header(const std::string& path, int page, int pages) {
  return " File: " + path + "             Page " + std::to_string(page) + " of " +
         std::to_string(pages);
}

// The standard BBS as drive C:, its network directory and list directory in the state.
class TextViewerTest : public ::testing::Test {
protected:
  // The two paths go in after the reset so that it cannot undo them.
  void SetUp() override {
    kit::use_test_backend();
    fixture::reset_all_state();
    orb.netpath = bbs_.plan().net_dir;
    settings.alt_path = fixture::alt_path_of(bbs_.plan());
  }
  // `orb` and `settings` outlive the fixture object, so a test's changes would otherwise reach the
  // next test in the process.
  void TearDown() override { fixture::reset_all_state(); }

  // Writes a file of the network directory; gives its DOS path.
  std::string file(const std::string& name, const std::string& bytes) {
    fixture::write_bytes(bbs_.net_file(name), bytes);
    // Joined without a separator, as the viewer joins orb.netpath and a name, so the directory
    // must end with its own.
    return bbs_.plan().net_dir + name;
  }

  static const kit::ScreenShot& wait(std::size_t index) {
    // at() throws when the viewer made fewer key waits than expected, which fails the test instead
    // of reading past the record.
    return kit::key_wait_screens().at(index);
  }

  fixture::ActiveBbs bbs_;
};

TEST_F(TextViewerTest, EmptyFileShowsOnePageWithHeaderRuleAndPrompt) {
  const std::string path = file("EMPTY.TXT", "");
  kit::push_keys({kit::kKeyEnter});
  view_file(path.c_str());

  // The only page is also the last one, so Enter leaves at the first wait.
  ASSERT_EQ(kit::key_wait_screens().size(), 1U);
  const kit::ScreenShot& shown = wait(0);
  EXPECT_EQ(shown.trimmed(0), header(path, 1, 1));
  EXPECT_EQ(shown.attr(0, 1), 0x0B);
  EXPECT_EQ(shown.trimmed(1), std::string(79, '\xC4'));
  EXPECT_EQ(shown.attr(1, 0), 0x0C);
  EXPECT_EQ(shown.attr(1, 78), 0x0C);
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(shown.trimmed(row), "") << "row " << row;
  }
  // The prompt has 71 characters, so centring it on 80 columns puts it at (80 - 71) / 2 = 4.
  EXPECT_EQ(shown.text(23).substr(4, kPrompt.size()), kPrompt);
  EXPECT_EQ(shown.attr(23, 4), 0x0A);
  // Leaving restores the screen that lay under the viewer.
  EXPECT_EQ(kit::screen().cells, kit::ScreenShot{}.cells);
}

// The twentieth read closes page 1 and records a page start at the end of the text, which gives an
// empty second page. The first PgDn moves there, the second stays and brings the message, and
// Enter leaves.
TEST_F(TextViewerTest, TwentyLinesMakeTwoPagesTheSecondEmpty) {
  const std::string path = file("TWENTY.TXT", numbered_lines(20));
  kit::push_keys({kit::kKeyPgDn, kit::kKeyPgDn, kit::kKeyEnter});
  view_file(path.c_str());

  ASSERT_EQ(kit::key_wait_screens().size(), 3U);
  EXPECT_EQ(wait(0).trimmed(0), header(path, 1, 2));
  EXPECT_EQ(wait(0).trimmed(2), "line 1");
  EXPECT_EQ(wait(0).trimmed(21), "line 20");
  EXPECT_EQ(wait(1).trimmed(0), header(path, 2, 2));
  for (int row = 2; row <= 22; ++row) {
    EXPECT_EQ(wait(1).trimmed(row), "") << "row " << row;
  }
  EXPECT_TRUE(wait(2).contains("End of File!"));
}

TEST_F(TextViewerTest, KeysMoveStayAndLeave) {
  struct Case {
    const char* name;
    std::vector<int> keys;
    bool leaves; // the viewer returns after the last key
    int page;    // else the page shown then
    // Empty means that the message row must be blank.
    const char* message;
  };
  // The viewer compares scan codes only, so this key has to differ from the navigation keys in its
  // scan code.
  const int other = kit::key_for('x');
  const Case cases[] = {
      {"Esc leaves", {kit::kKeyEsc}, true, 0, ""},
      {"Enter goes to the next page", {kit::kKeyEnter}, false, 2, ""},
      {"Enter on the last page leaves", {kit::kKeyEnd, kit::kKeyEnter}, true, 0, ""},
      {"PgDn goes to the next page", {kit::kKeyPgDn}, false, 2, ""},
      {"PgDn on the last page stays", {kit::kKeyEnd, kit::kKeyPgDn}, false, 3, "End of File!"},
      {"PgUp goes to the page before", {kit::kKeyEnd, kit::kKeyPgUp}, false, 2, ""},
      {"PgUp on the first page stays", {kit::kKeyPgUp}, false, 1, "Top Of File!"},
      {"End goes to the last page", {kit::kKeyEnd}, false, 3, ""},
      {"End on the last page stays", {kit::kKeyEnd, kit::kKeyEnd}, false, 3, "End of File!"},
      {"Home goes to the first page", {kit::kKeyEnd, kit::kKeyHome}, false, 1, ""},
      {"Home on the first page stays", {kit::kKeyHome}, false, 1, "Top Of File!"},
      {"a move clears the message", {kit::kKeyPgUp, kit::kKeyPgDn}, false, 2, ""},
      {"another key keeps the message", {kit::kKeyPgUp, other}, false, 1, "Top Of File!"},
      {"another key stays on the page", {kit::kKeyPgDn, other, kit::kKeyF1}, false, 2, ""},
  };
  for (const Case& c : cases) {
    // A fresh backend for each case, since the counts below include only that case's waits.
    kit::use_test_backend();
    const std::string path = file("THREE.TXT", numbered_lines(45));
    for (const int key : c.keys) {
      kit::push_keys({key});
    }
    view_file(path.c_str());

    const auto& waits = kit::key_wait_screens();
    // A key that leaves is read at the last wait, so there are as many waits as keys. Otherwise
    // one more wait follows and shows what the last key did.
    if (c.leaves) {
      EXPECT_EQ(waits.size(), c.keys.size()) << c.name;
      continue;
    }
    ASSERT_EQ(waits.size(), c.keys.size() + 1) << c.name;
    const kit::ScreenShot& shown = waits.back();
    EXPECT_EQ(shown.trimmed(0), header(path, c.page, 3)) << c.name;
    EXPECT_EQ(shown.trimmed(2), "line " + std::to_string((c.page - 1) * 20 + 1)) << c.name;
    const std::string message = c.message;
    if (message.empty()) {
      EXPECT_EQ(shown.trimmed(22), "") << c.name;
    } else {
      // Both messages have 12 characters, so they start at column (80 - 12) / 2 = 34.
      EXPECT_EQ(shown.text(22).substr((80 - message.size()) / 2, message.size()), message)
          << c.name;
      EXPECT_EQ(shown.attr(22, static_cast<int>((80 - message.size()) / 2)), 0x8C) << c.name;
    }
  }
}

TEST_F(TextViewerTest, AnotherKeyChangesNothingOnTheScreen) {
  const std::string path = file("THREE.TXT", numbered_lines(45));
  kit::push_keys({kit::kKeyPgDn, kit::key_for('q'), kit::kKeyLeft});
  view_file(path.c_str());

  ASSERT_EQ(kit::key_wait_screens().size(), 4U);
  // Screen 1 is page 2 after PgDn; screens 2 and 3 follow the two keys that the viewer ignores.
  EXPECT_EQ(wait(2).cells, wait(1).cells);
  EXPECT_EQ(wait(3).cells, wait(1).cells);
}

TEST_F(TextViewerTest, LongLinesFlowIntoTheNextRows) {
  const std::string path = file("LONG.TXT", std::string(200, 'x') + "\r\nnext\r\n");
  view_file(path.c_str());

  const kit::ScreenShot& shown = wait(0);
  // The text arrives as reads of 78, 78 and 44 characters, but a row breaks only at column 80 or
  // at a line end. The 200 characters therefore fill rows of 80, 80 and 40, with no gap where a
  // read ended.
  EXPECT_EQ(shown.text(2), std::string(80, 'x'));
  EXPECT_EQ(shown.text(3), std::string(80, 'x'));
  EXPECT_EQ(shown.trimmed(4), std::string(40, 'x'));
  EXPECT_EQ(shown.trimmed(5), "next");
}

TEST_F(TextViewerTest, ControlBytesShowAsGlyphs) {
  // The explicit length keeps the NUL in the middle from cutting the string short. It counts the
  // 15 bytes written plus the literal's terminator, so NULs are drawn at columns 6 and 15. The CR
  // at column 10 is not followed by LF and so ends no line.
  const std::string line("\x1B[2J\aA\0B\bC\rD\tE\x7F", 16);
  const std::string path = file("RAW.FTS", line + "\r\n");
  view_file(path.c_str());

  const kit::ScreenShot& shown = wait(0);
  for (std::size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(shown.cells[2][i].ch, static_cast<unsigned char>(line[i])) << "column " << i;
    EXPECT_EQ(shown.cells[2][i].attr, 0x07) << "column " << i;
  }
  // Text here would mean that a control byte had moved the drawing to another row.
  EXPECT_EQ(shown.trimmed(3), "");
  EXPECT_EQ(kit::bell_count(), 0);
}

TEST_F(TextViewerTest, AFileThatCannotBeOpenedGivesTheErrorBox) {
  const std::string path = orb.netpath + "MISSING.TXT";
  view_file(path.c_str());

  // The single wait is that of the error box; the viewer itself never opens.
  ASSERT_EQ(kit::key_wait_screens().size(), 1U);
  EXPECT_TRUE(wait(0).contains("Error!  Couldn't Open " + path + "!"));
  EXPECT_EQ(kit::bell_count(), 1);
}

TEST_F(TextViewerTest, MenuEntriesShowTheirFilesOfTheNetworkDirectory) {
  struct Case {
    void (*entry)();
    const char* name;
    const char* first_line;
  };
  const Case cases[] = {
      {view_lst, "SUBS.LST", "Subscription list"},
      {view_news, "KESTREL.NWS", "KESTREL News"},
      {view_policy, "POLICY.NWS", "KESTREL Policy"},
      {view_hall, "FAME.NWS", "KESTREL Hall of Fame"},
      {view_region, "REGION.NWS", "Regional News"},
      {view_log, "KESTREL.LOG", "the network log"},
  };
  file("KESTREL.LOG", "the network log\r\n");
  // The network log that LOG_PATH names is not the one the viewer shows.
  settings.LOG_PATH = bbs_.plan().main_dir;
  fixture::write_bytes(bbs_.main_file("KESTREL.LOG"), "the log of LOG_PATH\r\n");
  for (const Case& c : cases) {
    // No keys are queued, so each entry makes exactly one wait before it returns.
    kit::use_test_backend();
    c.entry();
    const std::string path = bbs_.plan().net_dir + c.name;
    ASSERT_EQ(kit::key_wait_screens().size(), 1U) << c.name;
    EXPECT_EQ(wait(0).trimmed(0), header(path, 1, 1)) << c.name;
    EXPECT_EQ(wait(0).trimmed(2), c.first_line) << c.name;
  }
}

// What the file request bound to F1 found when it ran.
struct RequestSeen {
  std::uint16_t disp_node;
  std::uint16_t destination_node;
  // Tells whether the list's text was still on show while the request ran.
  bool list_on_screen;
};
// A global, because the action bound to F1 takes no arguments and returns nothing. Tests that use
// it clear it first.
std::vector<RequestSeen> requests_seen;

void fake_request() {
  requests_seen.push_back(
      {orb.disp_node, orb.destination_node, kit::screen().contains("Sysop Tools")});
}

TEST_F(TextViewerTest, F1InAReceivedListRequestsFromItsNodeAndTheViewerGoesOn) {
  requests_seen.clear();
  // "L" twice: the picker's bar jumps to L1.FTS, then to L12.FTS.
  kit::push_keys({kit::key_for('L'), kit::key_for('L'), kit::kKeyEnter, kit::kKeyF1, kit::kKeyPgDn,
                  kit::kKeyEsc});
  shell::view_received_list(fake_request);

  ASSERT_EQ(requests_seen.size(), 1U);
  EXPECT_EQ(requests_seen[0].disp_node, 12);
  EXPECT_EQ(requests_seen[0].destination_node, 12);
  EXPECT_TRUE(requests_seen[0].list_on_screen);

  const auto& waits = kit::key_wait_screens();
  // The hint may stand on any of the recorded screens, so all of them are searched.
  bool hint_shown = false;
  for (const kit::ScreenShot& shown : waits) {
    hint_shown = hint_shown || shown.contains("Press 'F1' At Any Time To Request A File!");
  }
  EXPECT_TRUE(hint_shown);
  // The viewer went on after the request: PgDn on its only page, then Esc.
  ASSERT_GE(waits.size(), 2U);
  EXPECT_EQ(waits.back().trimmed(0), header(settings.alt_path + "L12.FTS", 1, 1));
  EXPECT_TRUE(waits.back().contains("End of File!"));

  // Afterwards F1 is free again; the list's node stays the node of later file requests.
  EXPECT_EQ(orb.disp_node, 12);
  kit::push_keys({kit::kKeyF1});
  // With the binding gone, F1 comes back as an ordinary key; a binding left behind would add a
  // second entry to `requests_seen`.
  EXPECT_EQ(getxch(), kit::kKeyF1);
  EXPECT_EQ(requests_seen.size(), 1U);
}

// F1 in a list viewed from the menu runs the real file request for the list's node: the
// name is asked, found in the list and confirmed, the packet goes to that node, and the
// viewer goes on.
TEST_F(TextViewerTest, F1InViewFileListSendsAFileRequestToTheListsNode) {
  fixture::set_program_state(bbs_.plan());
  fixture::write_bytes(bbs_.data_file("ALLOW.DAT"), "");

  // One queue feeds every prompt in turn: the picker, F1 in the viewer, the file name, the
  // confirmation, then the viewer again. A prompt added or removed on the way would shift all
  // later keys.
  kit::push_keys({kit::key_for('L'), kit::key_for('L'), kit::kKeyEnter, kit::kKeyF1});
  kit::push_text("FOO.ZIP");
  kit::push_keys({kit::kKeyEnter, kit::key_for('Y'), kit::kKeyPgDn, kit::kKeyEsc});
  view_file_list();

  const auto packets = bbs_.packets();
  ASSERT_TRUE(packets.has_value());
  ASSERT_EQ(packets->size(), 1U);
  EXPECT_EQ(packets->at(0).header.to_node, 12);
  ASSERT_TRUE(packets->at(0).request().has_value());
  EXPECT_EQ(packets->at(0).request()->file_name, "FOO.ZIP");
  EXPECT_TRUE(kit::key_wait_screens().back().contains("End of File!"));
  EXPECT_EQ(orb.disp_node, 12);
}

TEST_F(TextViewerTest, EscInThePickerShowsNoList) {
  requests_seen.clear();
  kit::push_keys({kit::kKeyEsc});
  shell::view_received_list(fake_request);
  EXPECT_EQ(kit::key_wait_screens().size(), 1U);
  // After a cancelled pick the nodes read 0xFFFF and 0, whereas picking L12.FTS leaves 12 in
  // disp_node.
  EXPECT_EQ(orb.destination_node, 0xFFFF);
  EXPECT_EQ(orb.disp_node, 0);
  EXPECT_EQ(kit::screen().cells, kit::ScreenShot{}.cells);
}

TEST_F(TextViewerTest, NoReceivedListsGiveTheErrorBox) {
  // Points the picker at a directory without received lists, so the only wait is that of the error
  // box.
  settings.alt_path = bbs_.plan().main_dir;
  view_file_list();
  ASSERT_EQ(kit::key_wait_screens().size(), 1U);
  EXPECT_TRUE(wait(0).contains("No File Lists Availible!"));
  EXPECT_EQ(kit::bell_count(), 1);
}

TEST(ListNodeNumber, IsTheNumberAfterTheFirstCharacterOfTheName) {
  struct Case {
    const char* path;
    std::uint16_t node;
  };
  // Only the name after the last backslash counts, so the L9 directory is passed over and L5.FTS
  // gives 5. Leading zeros do not change the value and digits stop at the first other character.
  // 65532 is the highest node accepted: 65533 gives 0 although it fits 16 bits, and so does a
  // number of 24 digits.
  const Case cases[] = {
      {"C:\\BBS\\FILES\\SYSOP\\L1234.FTS", 1234},
      {"L12.FTS", 12},
      {"l7.fts", 7},
      {"L0012.FTS", 12},
      {"C:\\L9\\L5.FTS", 5},
      {"L12X.FTS", 12},
      {"LABC.FTS", 0},
      {"L.FTS", 0},
      {"L65532.FTS", 65532},
      {"L65533.FTS", 0},
      {"L99999.FTS", 0},
      {"L123456789012345678901234.FTS", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shell::list_node_number(c.path), c.node) << c.path;
  }
}

} // namespace
