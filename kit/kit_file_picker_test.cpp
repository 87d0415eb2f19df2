/*
 * Runs wpickfile on a temporary directory mapped as drive C: and checks the returned path, the
 * screens recorded at each key wait and the lines printed in line mode. Files and keys have to be
 * ready before pick is called, because the whole key loop runs inside that call. An empty key
 * queue reads as the end of input and closes the picker. The window's inside is 9 rows by 54
 * columns, so short names stand in 3 cells of 14, and a page is 27 names.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixture/platform_test_support.h"
#include "kit/window_kit.h"
#include "platform/critical_error.h"
#include "platform/dos_path.h"

namespace {

// Names as the picker lays them out, in columns of 14.
std::string columns(std::initializer_list<std::string> names) {
  // A name may have at most 14 characters, since the padding count is unsigned and would wrap.
  std::string row;
  for (const std::string& name : names) {
    row += name + std::string(14 - name.size(), ' ');
  }
  return row;
}

// The cast keeps characters from 0x80 up from turning negative where char is signed.
int key(char ch) {
  return kit::key_for(static_cast<unsigned char>(ch));
}

class KitFilePicker : public ::testing::Test {
protected:
  void SetUp() override {
    kit::use_test_backend();
    platform::set_drive_map(platform_test::drive_c_at(root_.path()));
  }

  // The border takes rows 10 and 20 and columns 10 and 65, so names start at row 11, column 11.
  // The bar's attribute 0x71 must differ from the other two, because bar_text finds the bar by it.
  const char* pick(const char* pattern, int directories = 1) {
    return wpickfile(10, 10, 20, 65, kit::kBoxSingle, 0x2B, 0x1F, 0x71, directories, pattern,
                     nullptr);
  }

  // The name under the bar at the last key wait.
  static std::string bar_text() {
    // Needs at least one key wait before it, as back() has no meaning on an empty list.
    const kit::ScreenShot& shot = kit::key_wait_screens().back();
    std::string text;
    for (int r = 0; r < kit::kRows; ++r) {
      for (int c = 0; c < kit::kColumns; ++c) {
        if (shot.attr(r, c) == 0x71) {
          text += static_cast<char>(shot.cells[r][c].ch);
        }
      }
    }
    // The bar is padded to its cell, so the blanks are cut off. If there is no other character,
    // npos + 1 is 0 and the result is empty.
    return text.erase(text.find_last_not_of(' ') + 1);
  }

  platform_test::DosStateGuard guard_;
  platform_test::TempDir root_;
};

TEST_F(KitFilePicker, ListsSortedNamesWithDirectoriesAndEntersThem) {
  platform_test::write_file(root_ / "b.txt", "b");
  platform_test::write_file(root_ / "A.TXT", "a");
  platform_test::write_file(root_ / "c.dat", "c");
  platform_test::write_file(root_ / "Sub/inner.txt", "i");
  platform_test::write_file(root_ / "Sub/deeper/x.txt", "x");

  // End and Enter open Sub, Right and Enter open deeper, Home and Enter go back up through "..",
  // and End and Enter choose inner.txt. Screen n is taken before key n is read, so 2, 4 and 6 are
  // the first views after a change of directory.
  kit::push_keys({kit::kKeyEnd, kit::kKeyEnter, kit::kKeyRight, kit::kKeyEnter, kit::kKeyHome,
                  kit::kKeyEnter, kit::kKeyEnd, kit::kKeyEnter});
  const char* chosen = pick("C:\\*.TXT");
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "C:\\Sub\\inner.txt");

  const auto& waits = kit::key_wait_screens();
  ASSERT_EQ(waits.size(), 8u);
  // Three columns of 14 fit into the 54 columns inside the window.
  EXPECT_EQ(waits[0].text(11).substr(11, 42), columns({"A.TXT", "b.txt", "Sub\\"}))
      << "sorted; the files matching the pattern and every directory";
  EXPECT_TRUE(waits[0].contains(" C:\\*.TXT ")) << "the title";
  EXPECT_EQ(waits[2].text(11).substr(11, 42), columns({"..\\", "deeper\\", "inner.txt"}))
      << "inside Sub, the way up first";
  EXPECT_TRUE(waits[2].contains(" C:\\Sub\\*.TXT "));
  EXPECT_TRUE(waits[4].contains("x.txt")) << "inside Sub\\deeper";
  EXPECT_TRUE(waits[4].contains(" C:\\Sub\\deeper\\*.TXT "));
  EXPECT_TRUE(waits[6].contains(" C:\\Sub\\*.TXT ")) << "back in Sub after ..";
  EXPECT_FALSE(waits[6].contains("deeper\\*")) << "the longer title is gone";
  EXPECT_EQ(kit::screen().cells, kit::ScreenShot{}.cells) << "the picker's window is closed";
}

TEST_F(KitFilePicker, HoldsAtMost500Names) {
  // Zero-padded numbers sort in numeric order, so of these 600 files the last one held is number
  // 499.
  for (int i = 0; i < 600; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", i);
    platform_test::write_file(root_ / name, "");
  }
  kit::push_keys({kit::kKeyEnd, kit::kKeyEnter});
  const char* chosen = pick("C:\\*.*");
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "C:\\F0499.TXT");
  EXPECT_EQ(bar_text(), "F0499.TXT");

  // PgDn moves the bar from 0 to 27, and Down adds one row of 3 to reach 30.
  kit::push_keys({kit::kKeyPgDn, kit::kKeyDown, kit::kKeyEnter});
  chosen = pick("C:\\*.*");
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "C:\\F0030.TXT") << "a page of 9 rows in 3 columns, then one row down";
}

TEST_F(KitFilePicker, EscChoosesNothingAndLettersJump) {
  platform_test::write_file(root_ / "ALPHA", "");
  platform_test::write_file(root_ / "beta", "");
  platform_test::write_file(root_ / "BRAVO", "");
  // No Esc is queued: the two letters use up the first two waits, and the third finds the queue
  // empty, which also ends the picker with null.
  kit::push_keys({key('b'), key('B')});
  EXPECT_EQ(pick("C:\\*.*"), nullptr);
  ASSERT_EQ(kit::key_wait_screens().size(), 3u);
  EXPECT_EQ(bar_text(), "BRAVO") << "the second name beginning with B";
}

// Line mode shows no bar: it prints the title, the names in the window's rows, the keys that
// work and, after every key, the name the bar is on; a directory entered is printed anew.
TEST_F(KitFilePicker, LineModePrintsTheNamesTheKeysAndTheBar) {
  for (const char* name : {"ALPHA.TXT", "BETA.TXT", "BRAVO.TXT", "Sub/GAMMA.TXT"}) {
    platform_test::write_file(root_ / name, "");
  }
  // The second b goes on from BETA to BRAVO. The s finds no other match, wraps round to the
  // directory the bar is already on, and so prints the same bar line twice.
  kit::push_keys({key('b'), key('b'), kit::kKeyHome, kit::kKeyRight, kit::kKeyEnd, key('s'),
                  kit::kKeyEnter, kit::kKeyEsc});
  EXPECT_EQ(pick("C:\\*.*"), nullptr);
  const std::string legend =
      "Move: arrows, PgUp, PgDn, Home, End, first letter.  Enter chooses, Esc quits.";
  // The window has three columns, so the fourth name starts a new line. Recorded lines have no
  // trailing blanks, which is why the last name of a row is not padded.
  const std::vector<std::string> expected = {
      "C:\\*.*",
      columns({"ALPHA.TXT", "BETA.TXT"}) + "BRAVO.TXT",
      "Sub\\",
      legend,
      "Bar on: ALPHA.TXT",
      "Bar on: BETA.TXT",
      "Bar on: BRAVO.TXT",
      "Bar on: ALPHA.TXT",
      "Bar on: BETA.TXT",
      "Bar on: Sub\\",
      "Bar on: Sub\\",
      "C:\\Sub\\*.*",
      columns({"..\\"}) + "GAMMA.TXT",
      legend,
      "Bar on: ..\\",
  };
  EXPECT_EQ(kit::printed_lines(), expected);
}

TEST_F(KitFilePicker, WithoutDirectoriesOnlyFilesAreListed) {
  platform_test::write_file(root_ / "Sub/inner.txt", "i");
  platform_test::write_file(root_ / "top.txt", "t");
  // Enter takes the first name at once; were the directory listed, the next check on the screen
  // would find it.
  kit::push_keys({kit::kKeyEnter});
  EXPECT_STREQ(pick("C:\\*.*", 0), "C:\\top.txt");
  EXPECT_FALSE(kit::key_wait_screens().front().contains("Sub\\"));
}

// The hook is a plain function without a context argument, so it reports through a global.
int g_not_ready_drive = -1;

void note_not_ready(int drive) {
  g_not_ready_drive = drive;
}

TEST_F(KitFilePicker, ADriveThatIsNotReadyGoesThroughTheHookAndFails) {
  platform::DriveMap map = platform_test::drive_c_at(root_.path());
  // Drives count from 0 for A:, so 3 is D:, here given a root that does not exist.
  map.set_root(3, root_ / "missing");
  platform::set_drive_map(map);
  g_not_ready_drive = -1;
  const platform::CriticalErrorHook previous = platform::set_critical_error_hook(note_not_ready);
  EXPECT_EQ(pick("D:\\*.*"), nullptr);
  // The earlier hook is put back before the remaining checks, so later tests do not run with this
  // one.
  platform::set_critical_error_hook(previous);
  EXPECT_EQ(g_not_ready_drive, 3);
  // The listing fails before the window is opened, so no key is waited for.
  EXPECT_TRUE(kit::key_wait_screens().empty()) << "no picker was shown";
}

} // namespace
