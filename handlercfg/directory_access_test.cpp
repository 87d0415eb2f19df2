/*
 * Runs reading, saving, editing and listing against a test BBS on disk and a test screen fed with
 * queued keys. A case calls start with a plan, which builds the BBS, loads its directory records
 * into the shared state and installs the test screen; keys are queued after that and before the
 * operation runs. Results are then checked in dlist, in the bytes of the files in the network
 * directory, and in the screens recorded at each key read. Several tests go through a table of
 * cases and call start again for each.
 */
#include "handlercfg/directory_access.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/state_reset.h"
#include "fixture/unopenable_file.h"
#include "kit/window_kit.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <optional>

namespace handlercfg {

namespace fs = std::filesystem;

namespace {

using Classes = std::vector<DirClass>;

// Short forms that let an expected table read as one row, one class per directory in directory
// order.
constexpr DirClass kNone = DirClass::none;
constexpr DirClass kRegular = DirClass::regular;
constexpr DirClass kSysop = DirClass::sysop;

// The standard BBS's directories in order: UBSYSOP, GENERAL, KESTFILE, PRIVATE.
fixture::BbsPlan bbs_with(std::optional<std::vector<std::string>> dirlist) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // Turns off the list the plan would make by itself, so the given lines are its only source;
  // nullopt leaves the BBS without a DIRLIST.FTS.
  plan.dirlist_fts = false;
  if (dirlist) {
    plan.network_texts.push_back({"DIRLIST.FTS", *dirlist});
  }
  return plan;
}

// Name, database name and path all carry the index, so a row on the screen tells which directory
// it shows: "Directory 19" is entry 19 of dlist.
fixture::BbsPlan bbs_of_size(int count) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.max_dirs = static_cast<std::uint16_t>(count + 1);
  plan.directories.clear();
  for (int i = 0; i < count; ++i) {
    fixture::DirectoryPlan dir;
    dir.name = "Directory " + std::to_string(i);
    dir.dir_file = "DIR" + std::to_string(i);
    dir.path = "C:\\BBS\\FILES\\D" + std::to_string(i) + "\\";
    plan.directories.push_back(dir);
  }
  return plan;
}

// Also cuts text longer than the width.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

class DirectoryAccess : public ::testing::Test {
protected:
  // dlist and bbs_data are global, so without the reset what one test leaves there would reach the
  // next.
  void TearDown() override {
    bbs_.reset();
    fixture::reset_all_state();
  }

  // Can be called again within a test: emplace destroys the previous BBS before it builds the new
  // one, so each case of a table begins with its own files.
  void start(fixture::BbsPlan plan) {
    bbs_.emplace(std::move(plan));
    fixture::set_system_state(bbs_->plan());
    bbsdata::bbs_data.directories =
        fixture::read_records<bbsdata::DirsRecord>(bbs_->data_file("DIRS.DAT"));
    // directory_count takes the smaller of this number and the records loaded, so the two have to
    // agree for every directory to be seen.
    bbsdata::bbs_data.num_dirs = static_cast<std::uint16_t>(bbsdata::bbs_data.directories.size());
    // A new test screen has no recorded key waits, so counts and indexes of screens begin at 0 for
    // each case.
    kit::use_test_backend();
  }

  // Keeps the order of dlist, so a result compares directly with a list written in directory
  // order.
  Classes classes() const {
    Classes result;
    for (const DirListEntry& entry : dlist) {
      result.push_back(entry.access);
    }
    return result;
  }

  std::string dirlist_bytes() const { return fixture::read_text(bbs_->net_file("DIRLIST.FTS")); }

  // The screen at each key read of the editor, after `keys` and a final Esc (the
  // "Save Changes?" question then takes its default).
  std::vector<kit::ScreenShot> edit(std::initializer_list<int> keys) {
    // Screen 0 is recorded before the first key and screen n after n keys. The added Esc is what
    // ends the editor's loop; no caller has to pass it.
    kit::push_keys(keys);
    kit::push_keys({kit::kKeyEsc});
    edit_dirlist2();
    return kit::key_wait_screens();
  }

  std::optional<fixture::ActiveBbs> bbs_;
};

TEST_F(DirectoryAccess, ReadingGivesEachDirectoryTheClassOfItsSection) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Classes want;
  };
  // In the last case the 80 x's form a piece of their own that matches nothing, and the rest of
  // the line is read as "GENERAL", which takes the sysop class. The 300 '!' are read as pieces
  // that each begin with '!', so they change nothing.
  const Case cases[] = {
      {"both sections",
       {"!REGULAR", "GENERAL", "KESTFILE", "!SYSOP", "UBSYSOP"},
       {kSysop, kRegular, kRegular, kNone}},
      {"a name in both sections takes the later one",
       {"!SYSOP", "GENERAL", "!REGULAR", "general"},
       {kNone, kRegular, kNone, kNone}},
      {"section lines and names in small letters",
       {"!sysop", "ubsysop", "!Regular", "Kestfile"},
       {kSysop, kNone, kRegular, kNone}},
      {"only the first characters of a section line count",
       {"!REGULARS", "GENERAL", "!SYSOPS AND MORE", "PRIVATE"},
       {kNone, kRegular, kNone, kSysop}},
      {"names before any section get no class",
       {"GENERAL", "!SYSOP", "PRIVATE"},
       {kNone, kNone, kNone, kSysop}},
      {"another '!' line keeps the section",
       {"!SYSOP", "!COMMENT", "GENERAL"},
       {kNone, kSysop, kNone, kNone}},
      {"unknown names and blank lines change nothing",
       {"!REGULAR", "NOSUCH", "", "GENERAL"},
       {kNone, kRegular, kNone, kNone}},
      {"a long line is read in pieces of 80 characters",
       {"!SYSOP", std::string(80, 'x') + "GENERAL", std::string(300, '!')},
       {kNone, kSysop, kNone, kNone}},
  };
  for (const Case& c : cases) {
    start(bbs_with(c.lines));
    read_dirlist();
    EXPECT_EQ(classes(), c.want) << c.what;
    // An error box would wait for a key and be recorded, so no recorded screen means that nothing
    // was reported.
    EXPECT_TRUE(kit::key_wait_screens().empty()) << c.what;
  }
}

TEST_F(DirectoryAccess, AMissingListIsReportedAndCreatedEmpty) {
  start(bbs_with(std::nullopt));
  read_dirlist();
  EXPECT_EQ(classes(), (Classes{kNone, kNone, kNone, kNone}));
  // The box waits for a key, so its text is in the first recorded screen; the assertion keeps the
  // index below valid.
  ASSERT_FALSE(kit::key_wait_screens().empty());
  EXPECT_TRUE(kit::key_wait_screens()[0].contains(
      "Error!  DIRLIST.FTS Does Not Exist!  Creating From Scratch!"));
  EXPECT_EQ(dirlist_bytes(), "");
}

TEST_F(DirectoryAccess, SavingWritesBothSectionsAndKeepsTheOldListAsBackup) {
  struct Case {
    const char* what;
    Classes set;
    std::string want;
  };
  // The last case has no section at all: the new list is then an empty file, and the old one still
  // goes to the backup.
  const Case cases[] = {
      {"both sections",
       {kSysop, kRegular, kRegular, kNone},
       "!REGULAR\r\nGENERAL\r\nKESTFILE\r\n!SYSOP\r\nUBSYSOP\r\n"},
      {"sysop only", {kSysop, kNone, kNone, kSysop}, "!SYSOP\r\nUBSYSOP\r\nPRIVATE\r\n"},
      {"no class at all", {kNone, kNone, kNone, kNone}, ""},
  };
  for (const Case& c : cases) {
    // NOSUCH is no directory of this BBS, so it is dropped from the new list but must still be in
    // the backup.
    start(bbs_with(std::vector<std::string>{"!REGULAR", "GENERAL", "NOSUCH"}));
    const std::string old = dirlist_bytes();
    read_dirlist();
    for (std::size_t i = 0; i < dlist.size(); ++i) {
      dlist[i].access = c.set[i];
    }
    EXPECT_EQ(save_dirlist(), 0) << c.what;
    EXPECT_EQ(dirlist_bytes(), c.want) << c.what;
    EXPECT_EQ(fixture::read_text(bbs_->net_file("DIRLIST.BAK")), old) << c.what;
    // DIRLIST.FTS and DIRLIST.BAK make 2. The test counts by the start of the name, so a temporary
    // file named after either would make it 3.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(bbs_->net_dir())) {
      files += entry.path().filename().string().starts_with("DIRLIST") ? 1 : 0;
    }
    EXPECT_EQ(files, 2u) << c.what << ": no temporary file is left behind";
  }
}

TEST_F(DirectoryAccess, WithoutAnOldListTheOldBackupGoes) {
  start(bbs_with(std::nullopt));
  fixture::write_lines(bbs_->net_file("DIRLIST.BAK"), {"!SYSOP", "STALE"});
  read_dirlist();
  // read_dirlist has just created an empty list. Removing it takes save_dirlist down its branch
  // for a missing file, where an existing backup is deleted.
  fs::remove(bbs_->net_file("DIRLIST.FTS"));
  dlist[1].access = kRegular;
  EXPECT_EQ(save_dirlist(), 0);
  EXPECT_EQ(dirlist_bytes(), "!REGULAR\r\nGENERAL\r\n");
  EXPECT_FALSE(fs::exists(bbs_->net_file("DIRLIST.BAK")));
}

TEST_F(DirectoryAccess, AFailedSaveLeavesTheOldListInPlace) {
  start(bbs_with(std::vector<std::string>{"!REGULAR", "GENERAL"}));
  const std::string old = dirlist_bytes();
  // A directory of that name makes writing the backup fail. The backup is written before the list,
  // so the list must come out unchanged.
  fs::create_directory(bbs_->net_file("DIRLIST.BAK"));
  read_dirlist();
  dlist[0].access = kSysop;
  EXPECT_EQ(save_dirlist(), 1);
  EXPECT_EQ(dirlist_bytes(), old);
  ASSERT_FALSE(kit::key_wait_screens().empty());
  // The box names DIRLIST.FTS, although here it is the backup that could not be written.
  EXPECT_TRUE(
      kit::key_wait_screens().back().contains("Error Creating C:\\BBS\\KESTREL\\DIRLIST.FTS"));
}

// A DIRLIST.FTS that exists but cannot be opened is never taken for a missing one: reading
// it fails with the reason, the editor does not open, and a save writes nothing, so neither
// the list nor its backup is lost.
TEST_F(DirectoryAccess, AListThatCannotBeOpenedIsReportedAndLeftAsItIs) {
  for (const fixture::UnopenableWay& way : fixture::kUnopenableWays) {
    SCOPED_TRACE(way.name);
    start(bbs_with(std::vector<std::string>{"!REGULAR", "GENERAL"}));
    const fs::path list = bbs_->net_file("DIRLIST.FTS");
    const fs::path backup = bbs_->net_file("DIRLIST.BAK");
    fixture::write_lines(backup, {"!SYSOP", "UBSYSOP"});
    const std::string old_backup = fixture::read_text(backup);
    fixture::UnopenableFile file(list, way);
    // Goes on only when the file really is unopenable; otherwise the expectations below would
    // prove nothing.
    ASSERT_TRUE(file.in_place());
    const std::string message = std::string("Error!  Cannot Read DIRLIST.FTS: ") + way.reason + "!";

    EXPECT_EQ(read_dirlist(), 1);
    EXPECT_EQ(kit::key_wait_screens().size(), 1u);
    EXPECT_TRUE(kit::key_wait_screens().back().contains(message));
    // Starts the recording anew, so the single screen counted below comes from the editor's own
    // attempt to load.
    kit::use_test_backend();
    edit_dirlist2();
    ASSERT_EQ(kit::key_wait_screens().size(), 1u) << "only the error box, no editor";
    EXPECT_TRUE(kit::key_wait_screens().back().contains(message));
    kit::use_test_backend();
    // Fills the table by hand, as if it had been loaded, with a class that differs from the file.
    // A save that wrote anything would change the list or its backup.
    dlist.assign(4, DirListEntry{});
    dlist[1] = {"GENERAL", kSysop};
    EXPECT_EQ(save_dirlist(), 1);
    EXPECT_TRUE(kit::key_wait_screens().back().contains(message));

    // Ends the obstruction first, so that the files can be read and compared again.
    file.release();
    EXPECT_EQ(fixture::read_text(backup), old_backup);
    file.expect_unchanged();
    file.expect_logged(bbs_->root() / "ORB.LOG", "C:\\BBS\\KESTREL\\DIRLIST.FTS", "cannot be read");
  }
}

TEST_F(DirectoryAccess, APageShowsClassAndNameInTwoColumns) {
  // 21 directories fill the left column with 0 to 18 and put 19 and 20 on rows 2 and 3 of the
  // right one.
  fixture::BbsPlan plan = bbs_of_size(21);
  plan.directories[0].name = std::string(35, 'N');
  plan.directories[0].access = fixture::DirClass::sysop;
  plan.dirlist_fts = true;
  start(plan);
  read_dirlist();
  // show_dirlist draws only the entries and does not clear, so the blank cells checked below
  // depend on this.
  clrscrn();
  show_dirlist(0);
  const kit::ScreenShot s = kit::screen();
  // The 35 letters are cut to 30, so the entry fills columns 1 to 34.
  EXPECT_EQ(s.text(2).substr(1, 34), "[S] " + std::string(30, 'N'));
  // Columns 35 to 40 stay blank, including the one where the right column's cursor mark goes.
  EXPECT_EQ(s.text(2).substr(35, 6), "      ");
  EXPECT_EQ(s.text(2).substr(41, 34), "[R] Directory 19" + std::string(18, ' '));
  EXPECT_EQ(s.text(3).substr(41, 16), "[R] Directory 20");
  // Row 4 holds just " [R] Directory 2", 16 characters with the blank in column 0; a third entry
  // on the right would make it longer.
  EXPECT_EQ(s.trimmed(4).size(), 16u) << "the right column ends with the directories";
  EXPECT_EQ(s.text(20).substr(1, 16), "[R] Directory 18");
  // Colours from the bracket onwards: bracket, letter, bracket, blank, then the first two
  // characters of the name.
  const int want_attrs[] = {0x01, 0x0C, 0x01, 0x0A, 0x0A, 0x0A};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(s.attr(2, 1 + i), want_attrs[i]) << "column " << 1 + i;
    EXPECT_EQ(s.attr(2, 41 + i), want_attrs[i]) << "column " << 41 + i;
  }
  EXPECT_EQ(s.attr(2, 34), 0x0A);
}

TEST_F(DirectoryAccess, PagesHoldThirtyEightDirectories) {
  struct Case {
    int directories;
    const char* first;
    const char* second; // after PgDn
    int entries_on_second;
  };
  // Tests both sides of the page limit: 38 entries fill one page, and PgDn comes back to it since
  // (0 + 1) % 1 = 0; the 39th stands alone on a second page. An empty table still has page 1 of 1.
  const Case cases[] = {
      {38, "Editing DIRLIST.FTS - Page 1 of 1", "Editing DIRLIST.FTS - Page 1 of 1", 38},
      {39, "Editing DIRLIST.FTS - Page 1 of 2", "Editing DIRLIST.FTS - Page 2 of 2", 1},
      {0, "Editing DIRLIST.FTS - Page 1 of 1", "Editing DIRLIST.FTS - Page 1 of 1", 0},
  };
  for (const Case& c : cases) {
    start(bbs_of_size(c.directories));
    const auto screens = edit({kit::kKeyPgDn});
    ASSERT_GE(screens.size(), 2u) << c.directories;
    EXPECT_NE(screens[0].text(0).find(c.first), std::string::npos) << c.directories;
    EXPECT_NE(screens[1].text(0).find(c.second), std::string::npos) << c.directories;
    int entries = 0;
    // An entry shows by its opening bracket, in column 1 on the left and column 41 on the right.
    for (int row = 2; row <= 20; ++row) {
      entries += screens[1].text(row)[1] == '[' ? 1 : 0;
      entries += screens[1].text(row)[41] == '[' ? 1 : 0;
    }
    EXPECT_EQ(entries, c.entries_on_second) << c.directories;
    // A page turn puts the cursor on the first entry, even when the page stays the same or is
    // empty.
    EXPECT_EQ(screens[1].cursor_row, 2) << c.directories;
    EXPECT_EQ(screens[1].cursor_column, 0) << c.directories;
  }
}

TEST_F(DirectoryAccess, TheEditorsKeysMoveTheCursorOverTheEntries) {
  struct Case {
    const char* what;
    int directories;
    std::vector<int> keys;
    int row;
    int column;
    const char* header; // "" when the page does not change
  };
  using namespace kit;
  const int down = kKeyDown;
  const int up = kKeyUp;
  const std::vector<int> ten_down(10, down);
  // Ten downs lead to row 12, where the right column of 25 entries is empty, so the key after them
  // has to fall back to that column's last entry.
  std::vector<int> ten_down_right = ten_down;
  ten_down_right.push_back(kKeyRight);
  // With 25 entries the right column holds 19 to 24 on rows 2 to 7, so up from the first entry
  // ends on row 7, column 40. With 80 the last page holds 4, so up there ends on position 3, row
  // 5.
  const Case cases[] = {
      {"start on the first entry", 25, {}, 2, 0, ""},
      {"down", 25, {down}, 3, 0, ""},
      {"up from the first entry to the last", 25, {up}, 7, 40, ""},
      {"down from the last entry back to the first", 25, {up, down}, 2, 0, ""},
      {"right on the same row", 25, {down, down, kKeyRight}, 4, 40, ""},
      {"right onto an empty row takes that column's last entry", 25, ten_down_right, 7, 40, ""},
      {"left from the right column", 25, {up, kKeyLeft}, 7, 0, ""},
      {"right with an empty right column stays", 10, {down, kKeyRight}, 3, 0, ""},
      {"down the left column into the right one", 21, std::vector<int>(19, down), 2, 40, ""},
      {"page down turns to the next page", 80, {down, kKeyPgDn}, 2, 0, "Page 2 of 3"},
      {"page down after the last page", 80, {kKeyPgDn, kKeyPgDn, kKeyPgDn}, 2, 0, "Page 1 of 3"},
      {"page up before the first page", 80, {kKeyPgUp}, 2, 0, "Page 3 of 3"},
      {"end and home", 80, {kKeyEnd}, 2, 0, "Page 3 of 3"},
      {"home", 80, {kKeyEnd, kKeyHome}, 2, 0, "Page 1 of 3"},
      {"up on a page of four", 80, {kKeyEnd, up}, 5, 0, "Page 3 of 3"},
      {"other keys do nothing", 25, {down, key_for('x'), kKeyF1}, 3, 0, ""},
      {"no directories at all", 0, {down, up, kKeyRight, key_for('r')}, 2, 0, ""},
  };
  for (const Case& c : cases) {
    start(bbs_of_size(c.directories));
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    // The case's keys are already queued, so this adds only the closing Esc.
    const auto screens = edit({});
    ASSERT_GT(screens.size(), c.keys.size()) << c.what;
    // The screen after the last key of the case; with no keys it is the first one the editor
    // shows.
    const kit::ScreenShot& s = screens[c.keys.size()];
    EXPECT_EQ(s.cursor_row, c.row) << c.what;
    EXPECT_EQ(s.cursor_column, c.column) << c.what;
    EXPECT_EQ(s.cells[c.row][c.column].ch, 0xAF) << c.what;
    EXPECT_EQ(s.cells[c.row][c.column].attr, 0x0C) << c.what;
    // Looks through both mark columns: a mark that was not blanked when the cursor moved would
    // make it 2.
    int marks = 0;
    for (int row = 2; row <= 20; ++row) {
      marks += (s.cells[row][0].ch == 0xAF ? 1 : 0) + (s.cells[row][40].ch == 0xAF ? 1 : 0);
    }
    EXPECT_EQ(marks, 1) << c.what;
    if (*c.header != '\0') {
      EXPECT_NE(s.text(0).find(c.header), std::string::npos) << c.what << ": " << s.text(0);
    }
  }
}

// Line mode shows no cursor: each entry comes out as one line, and after every key the entry
// the cursor is on, with its class as it now stands.
TEST_F(DirectoryAccess, LineModePrintsEachEntryAsOneLineAndTheEntryOfTheCursor) {
  start(bbs_with(std::vector<std::string>{"!REGULAR", "GENERAL", "KESTFILE", "!SYSOP", "UBSYSOP"}));
  kit::push_keys({kit::kKeyDown, kit::key_for('s'), kit::key_for('q'), kit::key_for('n')});
  edit_dirlist2();
  // The three marked lines are the start, the down key and the new class. set_class prints nothing
  // of its own, so the letter does not come out as a separate line, and q leaves the loop before
  // another entry is printed.
  const std::vector<std::string> expected = {
      "Editing DIRLIST.FTS - Page 1 of 1",
      std::string(79, '\xC4'),
      "[S] Sysop Uploads",
      "[R] General Files",
      "[R] KESTREL Files",
      "[-] Private Files",
      "Arrow Keys Move.  PgUp/PgDn for Next Screen",
      "S = Sysop   R = Regular   [SPACE] = Skip   Q = Quit",
      "\xAF[S] Sysop Uploads",
      "\xAF[R] General Files",
      "\xAF[S] General Files",
      "Save Changes?",
      "Changes NOT Saved!",
  };
  EXPECT_EQ(kit::printed_lines(), expected);
}

TEST_F(DirectoryAccess, ClassKeysInEitherCaseSetTheEntryAndSaveOnYes) {
  start(bbs_with(std::vector<std::string>{"!REGULAR", "GENERAL", "KESTFILE", "!SYSOP", "UBSYSOP"}));
  // Sets UBSYSOP to regular and GENERAL to sysop, and takes the class from KESTFILE, so each of
  // the three class keys changes an entry from what the file gave it.
  kit::push_keys({kit::key_for('r'), kit::kKeyDown, kit::key_for('S'), kit::kKeyDown,
                  kit::key_for(' '), kit::key_for('q'), kit::key_for('y')});
  edit_dirlist2();
  const auto& screens = kit::key_wait_screens();
  ASSERT_GE(screens.size(), 6u);
  // Screen 1 follows the r, screen 3 the S and screen 5 the space bar. The letter stands in column
  // 2, after the mark and the bracket.
  EXPECT_EQ(screens[1].cells[2][2].ch, 'R');
  EXPECT_EQ(screens[1].cells[2][2].attr, 0x0C);
  EXPECT_EQ(screens[3].cells[3][2].ch, 'S');
  EXPECT_EQ(screens[5].cells[4][2].ch, '-');
  EXPECT_TRUE(screens[6].contains("Save Changes?"));
  // KESTFILE has lost its class and PRIVATE never had one, so neither name is written.
  EXPECT_EQ(dirlist_bytes(), "!REGULAR\r\nUBSYSOP\r\n!SYSOP\r\nGENERAL\r\n");
  EXPECT_EQ(fixture::read_text(bbs_->net_file("DIRLIST.BAK")),
            "!REGULAR\r\nGENERAL\r\nKESTFILE\r\n!SYSOP\r\nUBSYSOP\r\n");
  EXPECT_EQ(kit::screen().text(2), std::string(80, ' ')) << "both windows are closed";
}

TEST_F(DirectoryAccess, EscapeAndEnterDoNotSave) {
  start(bbs_with(std::vector<std::string>{"!REGULAR", "GENERAL"}));
  const std::string old = dirlist_bytes();
  // The s makes a real change, so an unchanged file shows that it was dropped. Esc leaves the
  // editor and Enter takes the question's default, N.
  kit::push_keys({kit::key_for('s'), kit::kKeyEsc, kit::kKeyEnter});
  edit_dirlist2();
  EXPECT_EQ(dirlist_bytes(), old);
  EXPECT_FALSE(fs::exists(bbs_->net_file("DIRLIST.BAK")));
  const auto& screens = kit::key_wait_screens();
  ASSERT_GE(screens.size(), 4u);
  // Screens 0 and 1 are the editor before and after s, 2 is the question, and 3 is the wait after
  // the message.
  const kit::ScreenShot& told = screens[3];
  EXPECT_TRUE(told.contains("Changes NOT Saved!"));
  // The box spans rows 16 to 18, so its inner row 0 is screen row 17.
  const int row = 17;
  const std::size_t column = told.text(row).find("Changes NOT Saved!");
  ASSERT_NE(column, std::string::npos);
  EXPECT_EQ(told.attr(row, static_cast<int>(column)), 0x9C);
  EXPECT_EQ(kit::bell_count(), 1);
}

TEST_F(DirectoryAccess, TheListingShowsSeventeenDirectoriesAScreen) {
  struct Case {
    int directories;
    std::vector<int> keys;
    std::vector<std::string> prompts; // the last row written at each key read
  };
  const std::string more = "Press a key to continue! [ESC] Aborts!";
  const std::string done = "Press a key to return to main menu!";
  // 35 directories take 17 + 17 + 1, so two pauses come before the closing prompt. In the last
  // case Esc at the pause ends the listing, so the closing prompt does not appear.
  const Case cases[] = {
      {17, {}, {done}},
      {18, {kit::kKeyEnter}, {more, done}},
      {35, {kit::kKeyEnter, kit::kKeyEnter}, {more, more, done}},
      {18, {kit::kKeyEsc}, {more}},
  };
  for (const Case& c : cases) {
    start(bbs_of_size(c.directories));
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    show_dir_listing();
    const auto& screens = kit::key_wait_screens();
    ASSERT_EQ(screens.size(), c.prompts.size()) << c.directories;
    for (std::size_t i = 0; i < screens.size(); ++i) {
      // The prompts end without a line break, so the cursor is still on the prompt's row when the
      // key is read.
      EXPECT_EQ(screens[i].trimmed(screens[i].cursor_row), c.prompts[i])
          << c.directories << " directories, screen " << i;
    }
    const kit::ScreenShot& first = screens[0];
    EXPECT_NE(first.text(0).find("Directory Listing for Kestrel Test BBS"), std::string::npos);
    EXPECT_EQ(first.trimmed(2), " Num  " + padded("Directory Name", 30) + "  Filename  Path");
    EXPECT_EQ(first.text(3).substr(0, 79), std::string(79, '\xC4'));
    EXPECT_EQ(first.trimmed(4),
              "   0  " + padded("Directory 0", 30) + "  DIR0      C:\\BBS\\FILES\\D0\\");
    EXPECT_EQ(first.attr(2, 0), 10);
    EXPECT_EQ(first.attr(3, 0), 14);
    EXPECT_EQ(first.attr(4, 3), 11);
    // The second screen repeats the heading and goes on with number 17 on row 4. The Esc case has
    // no second screen and is passed over.
    if (c.directories > 17 && screens.size() > 1) {
      EXPECT_EQ(screens[1].trimmed(4).substr(0, 18), "  17  Directory 17") << c.directories;
    }
  }
  // The row that held the first entry is blank again, so the listing has closed its window, after
  // the Esc of the last case too.
  EXPECT_EQ(kit::screen().text(4), std::string(80, ' '));
}

} // namespace

} // namespace handlercfg
