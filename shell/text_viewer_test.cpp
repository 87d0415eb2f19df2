#include "text_viewer.h"

#include "platform_test_support.h"
#include "program_state.h"
#include "window_kit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform_test::TempDir;
using platform_test::write_file;

const std::string kPrompt =
    "[ENTER] To Continue, [PgUp, PgDn, HOME, END] To Scroll, [ESC] To Abort!";

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += "line " + std::to_string(i) + "\r\n";
  }
  return text;
}

std::string header(const std::string& path, int page, int pages) {
  return " File: " + path + "             Page " + std::to_string(page) + " of " +
         std::to_string(pages);
}

class TextViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    kit::use_test_backend();
    reset_program_state();
    orb.netpath = dir_.path() + "/";
  }
  void TearDown() override { reset_program_state(); }

  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ / name;
    write_file(path, bytes);
    return path;
  }

  static const kit::ScreenShot& wait(std::size_t index) {
    return kit::key_wait_screens().at(index);
  }

  platform_test::DosStateGuard dos_state_;
  TempDir dir_;
};

TEST_F(TextViewerTest, EmptyFileShowsOnePageWithHeaderRuleAndPrompt) {
  const std::string path = file("EMPTY.TXT", "");
  kit::push_keys({kit::kKeyEnter});
  view_file(path.c_str());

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
  EXPECT_EQ(shown.text(23).substr(4, kPrompt.size()), kPrompt);
  EXPECT_EQ(shown.attr(23, 4), 0x0A);
  // Leaving restores the screen that lay under the viewer.
  EXPECT_EQ(kit::screen().cells, kit::ScreenShot{}.cells);
}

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
    const char* message;
  };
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
    kit::use_test_backend();
    const std::string path = file("THREE.TXT", numbered_lines(45));
    for (const int key : c.keys) {
      kit::push_keys({key});
    }
    view_file(path.c_str());

    const auto& waits = kit::key_wait_screens();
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
  EXPECT_EQ(wait(2).cells, wait(1).cells);
  EXPECT_EQ(wait(3).cells, wait(1).cells);
}

TEST_F(TextViewerTest, LongLinesFlowIntoTheNextRows) {
  const std::string path = file("LONG.TXT", std::string(200, 'x') + "\r\nnext\r\n");
  view_file(path.c_str());

  const kit::ScreenShot& shown = wait(0);
  EXPECT_EQ(shown.text(2), std::string(80, 'x'));
  EXPECT_EQ(shown.text(3), std::string(80, 'x'));
  EXPECT_EQ(shown.trimmed(4), std::string(40, 'x'));
  EXPECT_EQ(shown.trimmed(5), "next");
}

TEST_F(TextViewerTest, ControlBytesShowAsGlyphs) {
  const std::string line("\x1B[2J\aA\0B\bC\rD\tE\x7F", 16);
  const std::string path = file("RAW.FTS", line + "\r\n");
  view_file(path.c_str());

  const kit::ScreenShot& shown = wait(0);
  for (std::size_t i = 0; i < line.size(); ++i) {
    EXPECT_EQ(shown.cells[2][i].ch, static_cast<unsigned char>(line[i])) << "column " << i;
    EXPECT_EQ(shown.cells[2][i].attr, 0x07) << "column " << i;
  }
  EXPECT_EQ(shown.trimmed(3), "");
  EXPECT_EQ(kit::bell_count(), 0);
}

TEST_F(TextViewerTest, AFileThatCannotBeOpenedGivesTheErrorBox) {
  const std::string path = dir_ / "MISSING.TXT";
  view_file(path.c_str());

  ASSERT_EQ(kit::key_wait_screens().size(), 1U);
  EXPECT_TRUE(wait(0).contains("Error!  Couldn't Open " + path + "!"));
  EXPECT_EQ(kit::bell_count(), 1);
}

TEST_F(TextViewerTest, MenuEntriesShowTheirFilesOfTheNetworkDirectory) {
  struct Case {
    void (*entry)();
    const char* name;
  };
  const Case cases[] = {
      {view_lst, "SUBS.LST"},  {view_news, "KESTREL.NWS"},  {view_policy, "POLICY.NWS"},
      {view_hall, "FAME.NWS"}, {view_region, "REGION.NWS"}, {view_log, "KESTREL.LOG"},
  };
  // The network log of LOG_PATH is not the one the viewer shows.
  TempDir elsewhere;
  write_file(elsewhere / "KESTREL.LOG", "the log of LOG_PATH\r\n");
  settings.LOG_PATH = elsewhere.path() + "/";
  for (const Case& c : cases) {
    kit::use_test_backend();
    const std::string path = file(c.name, std::string("text of ") + c.name + "\r\n");
    c.entry();
    ASSERT_EQ(kit::key_wait_screens().size(), 1U) << c.name;
    EXPECT_EQ(wait(0).trimmed(0), header(path, 1, 1)) << c.name;
    EXPECT_EQ(wait(0).trimmed(2), std::string("text of ") + c.name) << c.name;
  }
}

} // namespace
