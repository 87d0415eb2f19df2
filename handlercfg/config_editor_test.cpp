/*
 * Runs the editor and save_config against a temporary BBS and a test screen, then compares the
 * saved file, the settings and the recorded screens with what is expected. A test builds the BBS
 * first, because that also fills the global orb and settings, then changes settings or queues
 * keys, and only then calls the code under test. Keys are queued ahead since edit_zendar does not
 * return until its form has ended. Screens recorded at key waits are the way to see a form or
 * message box that has closed by the time the test looks.
 */
#include "handlercfg/config_editor.h"

#include "fixture/active_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/other_process.h"
#include "fixture/screen_row_texts.h"
#include "fixture/state_reset.h"
#include "fixture/unopenable_file.h"
#include "handlercfg/handler_config.h"
#include "kit/window_kit.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace handlercfg {

namespace {

namespace fs = std::filesystem;

// Both lines must match the literals in new_content byte for byte, without the CR LF that ends
// them in the file.
const std::string kWarning1 = ":* * * WARNING!  ORB Had to add some lines to ZENDAR.CFG!";
const std::string kWarning2 = ":* * * You should check it carefully for any additions!";

// Comparing one string instead of two vectors lets gtest print a failure as a line-by-line
// difference.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// The standard member BBS, its network directory C:\BBS\KESTREL\ the current state as
// start-up leaves it. ZENDAR.CFG holds `lines` (none: the file is missing).
class ConfigEditorTest : public testing::Test {
protected:
  void SetUp() override { kit::use_test_backend(); }
  // The BBS goes at the end of each test, so no file of one test is there for the next.
  void TearDown() override { bbs_.reset(); }

  // nullopt and an empty vector differ: nullopt leaves ZENDAR.CFG out, while an empty vector makes
  // a file without lines. emplace destroys the BBS of an earlier call before it builds the new
  // one, so a test can call this once per case in a loop.
  void make_bbs(const std::optional<std::vector<std::string>>& lines) {
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.zendar_cfg = lines.has_value();
    plan.zendar_lines = lines;
    bbs_.emplace(plan);
    // The state is global and outlives a BBS, so it is set again for each one; otherwise a case
    // would start with the settings that the case before it had edited.
    fixture::set_system_state(plan);
    orb.sysop_path = plan.sysop_path;
    kit::use_test_backend();
  }

  // The default file of a fresh system, as create_cfg_file writes it.
  void make_default_bbs() {
    make_bbs(std::nullopt);
    // create_cfg_file takes no arguments and works from the global state, so make_bbs has to come
    // first.
    create_cfg_file();
    kit::use_test_backend();
  }

  fs::path cfg() const { return bbs_->net_file("ZENDAR.CFG"); }
  std::vector<std::string> lines() const { return fixture::read_lines(cfg()); }

  // Optional because the BBS is built inside the test, once the lines for its ZENDAR.CFG are
  // known.
  std::optional<fixture::ActiveBbs> bbs_;
};

// Keys that reach field `index` (0-based) and type `text` over its value.
void type_into(int index, const std::string& text) {
  // The form starts in field 0, so index 3 takes three Tabs. The cursor then stays in the field
  // typed into, and later keys count from there: type_into(2, ...) and three more Tabs reach field
  // 5. Call it before edit_zendar, which uses up the queued keys.
  for (int field = 0; field < index; ++field) {
    kit::push_keys({kit::kKeyTab});
  }
  kit::push_text(text);
}

TEST_F(ConfigEditorTest, FormShowsTheSettingsWithTheirHelpLines) {
  make_default_bbs();
  kit::push_keys({kit::kKeyTab, kit::kKeyEsc});
  edit_zendar();
  // One screen is recorded for each wait for a key: waits[0] is the form before Tab, in field 0,
  // and waits[1] is the form before Esc, in field 1.
  const auto& waits = kit::key_wait_screens();
  ASSERT_GE(waits.size(), 2u);
  const kit::ScreenShot& first = waits[0];
  EXPECT_EQ(first.cells[3][5].ch, 0xC9) << "double border";
  EXPECT_EQ(first.attr(3, 5), 0x1A);
  EXPECT_EQ(first.attr(12, 77), 0x07) << "shadow";
  // The window's row 0 is screen row 4.
  const fixture::RowText rows[] = {
      {4, "Editing ZENDAR.CFG", 0x1C},
      {5, "Main BBS Dir     : C:\\BBS\\", 0x1F},
      {6, "Max Log Size     : 200", 0x1F},
      {10, "Recd List Dir    : C:\\BBS\\FILES\\SYSOP\\", 0x1F},
      {16, "Add to Database? : Y", 0x1F},
      {18, "Verbosity        : 2", 0x1F},
      {20, " Main BBS Directory.  MANDATORY! ", 0x4F},
      {21, "[ENTER] Cycles Fields, [CTRL-ENTER] or [CTRL-J] Saves, [ESC] Aborts", 0x1A},
  };
  ASSERT_NO_FATAL_FAILURE(fixture::expect_row_texts(first, rows));
  // Column 27 is the first character of the value: the border is at column 5, so window column 0
  // is screen column 6, the field starts 2 further on at 8, and the caption "Main BBS Dir     : "
  // takes 19. The two attributes are those given to winpbeg.
  EXPECT_EQ(first.attr(5, 27), 0x1B) << "the field being edited";
  EXPECT_EQ(first.attr(6, 27), 0x13) << "another field";
  EXPECT_TRUE(first.cursor_shown);
  const std::string help = waits[1].text(20);
  EXPECT_NE(help.find(" Maximum Size (in lines) of KESTREL.LOG "), std::string::npos) << help;
  EXPECT_EQ(help.find("MANDATORY"), std::string::npos) << "the old help line is cleared";
  EXPECT_FALSE(kit::screen().contains("Editing ZENDAR.CFG")) << "closed again";
  EXPECT_FALSE(kit::screen().cursor_shown);
}

TEST_F(ConfigEditorTest, F1ListsTheDirectoriesWhileTheFormRuns) {
  make_default_bbs();
  orb.bbs_name = "Kestrel Test BBS";
  // The space closes the directory listing and Esc then ends the form, which makes four waits:
  // field 0, field 1, the listing, and field 1 again.
  kit::push_keys({kit::kKeyTab, kit::kKeyF1, kit::key_for(' '), kit::kKeyEsc});
  edit_zendar();
  const auto& waits = kit::key_wait_screens();
  ASSERT_GE(waits.size(), 4u);
  EXPECT_TRUE(waits[2].contains("Directory Listing for Kestrel Test BBS"));
  EXPECT_TRUE(waits[3].contains("Editing ZENDAR.CFG")) << "the form again";
  EXPECT_NE(waits[3].text(20).find("Maximum Size"), std::string::npos) << "on its field";
  // edit_zendar sets the F1 handler to null after the form. Were it still bound, F1 would open the
  // listing here instead of coming back from getxch as a plain key.
  kit::push_keys({kit::kKeyF1});
  EXPECT_EQ(getxch(), kit::kKeyF1) << "the binding is gone after the form";
}

TEST_F(ConfigEditorTest, EscLeavesFileAndSettingsAlone) {
  make_default_bbs();
  const std::string before = fixture::read_text(cfg());
  // The form edits local buffers. take_fields and save_config run only when winpread returns
  // kEntryDone, so on Esc the typed text is dropped with the buffers.
  type_into(5, " ");
  kit::push_keys({kit::kKeyTab});
  kit::push_text("0");
  kit::push_keys({kit::kKeyEsc});
  edit_zendar();
  EXPECT_EQ(fixture::read_text(cfg()), before);
  EXPECT_EQ(settings.alt_path, "C:\\BBS\\FILES\\SYSOP\\");
  EXPECT_EQ(settings.MAX_LOG, 200);
}

// The values pass through take_fields and then rewritten. A blank in field 5 is trimmed to
// nothing, as_setting makes it "N/A", and the line becomes ":ALT_PATH N/A". Both "0" and "lots"
// give a MAX_LOG of 0, which save_config raises to 200, so the file does not change. "n/a" counts
// as unset, so as_directory adds no backslash to it.
TEST_F(ConfigEditorTest, CompletedFormIsSavedIntoTheDefaultFile) {
  struct Case {
    const char* name;
    int field;
    std::string typed;
    std::vector<std::pair<std::string, std::string>> changed; // default line -> new line
  };
  const std::vector<Case> cases = {
      {"clearing Recd List Dir switches ALT_PATH off",
       5,
       " ",
       {{"ALT_PATH C:\\BBS\\FILES\\SYSOP\\", ":ALT_PATH N/A"}}},
      {"a File List Name switches its comment on",
       3,
       "mylist.zip",
       {{":LIST_FILE L1234.FTS", "LIST_FILE MYLIST.ZIP"}}},
      {"File List Name left at N/A", 0, "", {}},
      {"Max Log Size 0", 1, "0", {}},
      {"Max Log Size that is no number", 1, "lots", {}},
      {"Max Log Size 50", 1, "50", {{"MAX_LOG 200", "MAX_LOG 50"}}},
      {"a directory gains its backslash",
       7,
       "c:\\incoming",
       {{"REQUEST_PATH C:\\BBS\\FILES\\SYSOP\\", "REQUEST_PATH C:\\INCOMING\\"}}},
      {"n/a is no directory",
       9,
       "n/a",
       {{"NOREQUEST_PATH C:\\BBS\\FILES\\SYSOP\\", ":NOREQUEST_PATH N/A"}}},
      {"Add to Database N", 11, "n", {{"DO_ALLOW YES", "DO_ALLOW NO"}}},
      {"Verbosity 3", 13, "3", {{"VERBOSE 2", "VERBOSE 3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_default_bbs();
    // The expected text is the real default file with single lines replaced, so each case also
    // proves that every other line survived and that no key was appended.
    std::vector<std::string> expected = lines();
    for (const auto& [old_line, new_line] : c.changed) {
      const auto at = std::find(expected.begin(), expected.end(), old_line);
      // Stops before the iterator is dereferenced when the default file no longer holds the line a
      // case names.
      ASSERT_NE(at, expected.end()) << old_line;
      *at = new_line;
    }
    type_into(c.field, c.typed);
    kit::push_keys({kit::kKeyCtrlEnter});
    edit_zendar();
    EXPECT_EQ(joined(lines()), joined(expected));
    EXPECT_EQ(fixture::read_text(cfg()).find("\n\n"), std::string::npos) << "CR LF line ends";
  }
}

TEST_F(ConfigEditorTest, EditedValuesTakeEffectAtOnce) {
  make_default_bbs();
  // The closing backslash is typed here because take_fields does not pass LOG_PATH through
  // as_directory, which adds one to the other paths such as ALT_PATH.
  type_into(2, "c:\\logs\\");
  kit::push_keys({kit::kKeyTab, kit::kKeyTab, kit::kKeyTab});
  kit::push_text(" ");
  kit::push_keys({kit::kKeyCtrlEnter});
  edit_zendar();
  EXPECT_EQ(settings.LOG_PATH, "C:\\LOGS\\");
  EXPECT_EQ(settings.alt_path, "N/A");
  EXPECT_EQ(orb.MAIN_DIR, "C:\\BBS\\");
}

TEST_F(ConfigEditorTest, SaveRewritesOnlyTheManagedLines) {
  struct Case {
    const char* name;
    std::vector<std::string> file;
    std::vector<std::string> expected;
  };
  // Every managed key once, so that nothing is appended unless a case leaves one out.
  const std::vector<std::string> rest = {
      "BBS_SYSTEM WWIV",
      "MAIN_BBS C:\\BBS\\",
      "MAX_LOG 200",
      "LOG_PATH C:\\LOG\\",
      "VERBOSE 2",
      "ALT_DIR UBSYSOP",
      "REQUEST_PATH C:\\R\\",
      "REQUEST_DIR UBSYSOP",
      "NOREQUEST_PATH C:\\N\\",
      "NOREQUEST_DIR UBSYSOP",
      "DO_ALLOW YES",
      "ALLOW_SSM NO",
      ":LIST_FILE L1234.FTS",
      ":LIST_PATH C:\\LIST\\",
  };
  // Puts a case's own lines ahead of the rest. ALT_PATH is not among the rest, so a case has to
  // supply it or the save appends it with the warning.
  auto with_rest = [&rest](std::vector<std::string> lines) {
    lines.insert(lines.end(), rest.begin(), rest.end());
    return lines;
  };
  // The line is 131 characters long, more than a setting can hold. If it were read in pieces, the
  // ALT_PATH at its end could be taken for a key; read whole, its first word is ":" and it stays a
  // comment.
  const std::string long_comment = ": " + std::string(120, 'x') + " ALT_PATH";
  // A matched line is rebuilt as key, blank and value, so words after the old value are lost.
  // ":alt_dir" is a switched-off key and counts as present, but ": ALT_DIR" is not, since its
  // first word is only ":". ":BBS_SYSTEM" does not count either, so an active BBS_SYSTEM line is
  // appended. Appended lines follow the order of kManagedKeys and carry fixed defaults: a missing
  // VERBOSE becomes 1 although settings.vb is 2.
  const std::vector<Case> cases = {
      {"lower-case keys come back in capitals with the value",
       {"alt_path c:\\old\\ and more words", "bbs_system wwiv", "main_bbs c:\\bbs\\", "max_log 50",
        "log_path c:\\log\\", "Verbose 7", "alt_dir ubsysop", "request_path c:\\r\\",
        "request_dir ubsysop", "NoRequest_Path c:\\n\\", "norequest_dir ubsysop", "do_allow yes",
        "allow_ssm no", ":list_file l1234.fts", ":list_path c:\\list\\"},
       {"ALT_PATH C:\\NEW\\", "BBS_SYSTEM WWIV", "MAIN_BBS c:\\bbs\\", "MAX_LOG 200",
        "LOG_PATH c:\\log\\", "VERBOSE 2", "ALT_DIR ubsysop", "REQUEST_PATH c:\\r\\",
        "REQUEST_DIR ubsysop", "NOREQUEST_PATH c:\\n\\", "NOREQUEST_DIR ubsysop", "DO_ALLOW YES",
        "ALLOW_SSM NO", ":list_file l1234.fts", ":list_path c:\\list\\"}},
      {"FDL lines, comments and blank-led lines stay byte for byte",
       with_rest({"ALT_PATH C:\\NEW\\", "FDL 1 UBNEWS C:\\BBS\\FILES\\NEWS\\", "fdl 2  x   y",
                  ": a comment", " ALT_PATH C:\\ELSEWHERE\\", "", "\tFDL 3 A B", long_comment}),
       with_rest({"ALT_PATH C:\\NEW\\", "FDL 1 UBNEWS C:\\BBS\\FILES\\NEWS\\", "fdl 2  x   y",
                  ": a comment", " ALT_PATH C:\\ELSEWHERE\\", "", "\tFDL 3 A B", long_comment})},
      {"a switched-off setting is switched on only when it has a value",
       {":ALT_PATH C:\\OFF\\", ": ALT_DIR not a key", ":alt_dir", "BBS_SYSTEM WWIV",
        "MAIN_BBS C:\\BBS\\", "MAX_LOG 200", "LOG_PATH C:\\LOG\\", "VERBOSE 2",
        "REQUEST_PATH C:\\R\\", "REQUEST_DIR UBSYSOP", "NOREQUEST_PATH C:\\N\\",
        "NOREQUEST_DIR UBSYSOP", "DO_ALLOW YES", "ALLOW_SSM NO", ":LIST_FILE L1234.FTS",
        ":LIST_PATH C:\\LIST\\"},
       {"ALT_PATH C:\\NEW\\", ": ALT_DIR not a key", ":alt_dir", "BBS_SYSTEM WWIV",
        "MAIN_BBS C:\\BBS\\", "MAX_LOG 200", "LOG_PATH C:\\LOG\\", "VERBOSE 2",
        "REQUEST_PATH C:\\R\\", "REQUEST_DIR UBSYSOP", "NOREQUEST_PATH C:\\N\\",
        "NOREQUEST_DIR UBSYSOP", "DO_ALLOW YES", "ALLOW_SSM NO", ":LIST_FILE L1234.FTS",
        ":LIST_PATH C:\\LIST\\"}},
      {"missing keys are appended with their defaults and the warning",
       {"ALT_PATH C:\\OLD\\", "VERBOSE 3", ":BBS_SYSTEM WWIV", "FDL 1 UBNEWS C:\\NEWS\\"},
       {"ALT_PATH C:\\NEW\\", "VERBOSE 2", ":BBS_SYSTEM WWIV", "FDL 1 UBNEWS C:\\NEWS\\",
        ":ALT_DIR", "LOG_PATH C:\\BBS\\KESTREL\\", ":REQUEST_PATH", ":REQUEST_DIR",
        ":NOREQUEST_PATH", ":NOREQUEST_DIR", "DO_ALLOW YES", "ALLOW_SSM YES", ":LIST_FILE",
        "MAX_LOG 200", "MAIN_BBS C:\\BBS\\", ":LIST_PATH", "BBS_SYSTEM WWIV", kWarning1,
        kWarning2}},
      {"a file without VERBOSE gains VERBOSE 1",
       {"BBS_SYSTEM WWIV", "MAIN_BBS C:\\BBS\\", "MAX_LOG 200", "LOG_PATH C:\\LOG\\",
        "ALT_PATH C:\\OLD\\", "ALT_DIR UBSYSOP", "REQUEST_PATH C:\\R\\", "REQUEST_DIR UBSYSOP",
        "NOREQUEST_PATH C:\\N\\", "NOREQUEST_DIR UBSYSOP", "DO_ALLOW YES", "ALLOW_SSM NO",
        ":LIST_FILE L1234.FTS", ":LIST_PATH C:\\LIST\\"},
       {"BBS_SYSTEM WWIV", "MAIN_BBS C:\\BBS\\", "MAX_LOG 200", "LOG_PATH C:\\LOG\\",
        "ALT_PATH C:\\NEW\\", "ALT_DIR UBSYSOP", "REQUEST_PATH C:\\R\\", "REQUEST_DIR UBSYSOP",
        "NOREQUEST_PATH C:\\N\\", "NOREQUEST_DIR UBSYSOP", "DO_ALLOW YES", "ALLOW_SSM NO",
        ":LIST_FILE L1234.FTS", ":LIST_PATH C:\\LIST\\", "VERBOSE 1", kWarning1, kWarning2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_bbs(c.file);
    chk_cfg();
    // These must follow chk_cfg, which loads the settings from the file and would overwrite them.
    // They differ from some of the files' values, so the result shows that matched lines take
    // their value from the settings and not from the old line.
    settings.alt_path = "C:\\NEW\\";
    settings.MAX_LOG = 0;
    settings.vb = 2;
    ASSERT_EQ(save_config(), 0);
    EXPECT_EQ(joined(lines()), joined(c.expected));
    EXPECT_EQ(settings.MAX_LOG, 200);
  }
}

TEST_F(ConfigEditorTest, SettingsWithoutValueAreSwitchedOff) {
  make_bbs(std::vector<std::string>{"ALT_PATH C:\\OLD\\", "LIST_FILE L1.FTS", "MAIN_BBS C:\\BBS\\",
                                    "LOG_PATH C:\\LOG\\", ":REQUEST_PATH", "DO_ALLOW YES"});
  chk_cfg();
  // Both forms of "no value" are tried, an empty string and N/A in either case. The value is still
  // written after the colon, so an empty one leaves ":LIST_FILE " with a closing blank.
  settings.alt_path = "n/a";
  settings.list_file = "";
  settings.req_path = "N/A";
  settings.DO_ALLOW = 0;
  ASSERT_EQ(save_config(), 0);
  const std::vector<std::string> saved = lines();
  ASSERT_GE(saved.size(), 6u);
  EXPECT_EQ(saved[0], ":ALT_PATH n/a");
  EXPECT_EQ(saved[1], ":LIST_FILE ");
  EXPECT_EQ(saved[4], ":REQUEST_PATH") << "a switched-off comment stays as it was";
  EXPECT_EQ(saved[5], "DO_ALLOW NO") << "never switched off";
}

TEST_F(ConfigEditorTest, LastLineWithoutLineEndKeepsItsBytes) {
  make_bbs(std::vector<std::string>{});
  // Overwrites the empty file with a line that has no line end. new_content copies it without
  // adding one, then puts a CR LF in before the first appended key, which is ALT_PATH as the first
  // entry of kManagedKeys.
  fixture::write_bytes(cfg(), "FDL 1 UBNEWS C:\\NEWS\\");
  chk_cfg();
  ASSERT_EQ(save_config(), 0);
  const std::vector<std::string> saved = lines();
  ASSERT_GE(saved.size(), 2u);
  EXPECT_EQ(saved[0], "FDL 1 UBNEWS C:\\NEWS\\") << "not glued to the appended lines";
  EXPECT_EQ(saved[1], ":ALT_PATH");
}

TEST_F(ConfigEditorTest, MissingFileIsCreatedThenEditedWithTheWarning) {
  make_bbs(std::nullopt);
  settings.alt_path = "C:\\NEW\\";
  settings.MAX_LOG = 70;
  ASSERT_EQ(save_config(), 0);
  const std::vector<std::string> saved = lines();
  // The 64 lines are the 62 of the default file and the two warnings. The default file already has
  // every managed key, so nothing is appended; the warning comes from the file having been
  // created. MAX_LOG and ALT_PATH show that the new file is at once rewritten with the current
  // settings.
  ASSERT_EQ(saved.size(), 64u) << joined(saved);
  EXPECT_EQ(saved[7], "MAX_LOG 70");
  EXPECT_EQ(saved[31], "ALT_PATH C:\\NEW\\");
  EXPECT_EQ(saved[62], kWarning1);
  EXPECT_EQ(saved[63], kWarning2);
  for (const auto& entry : fs::directory_iterator(bbs_->net_dir())) {
    EXPECT_EQ(entry.path().filename().string().rfind("ZENDAR", 0) == 0,
              entry.path().filename() == "ZENDAR.CFG")
        << "no temporary file is left: " << entry.path();
  }
}

TEST_F(ConfigEditorTest, HelpLinesAndClearLine) {
  make_bbs(std::nullopt);
  // Same position and size as the form's window, so help row 16 falls on screen row 20. Inside the
  // border lie the 69 columns 6 to 74, while clear_line writes 70 blanks; the check on column 75
  // makes sure the extra one does not reach the border.
  ASSERT_NE(wopen(3, 5, 22, 75, kit::kBoxDouble, 0x1A, 0x1F), 0);
  help_14();
  EXPECT_NE(kit::screen().text(20).find(" Level of Program ID Information "), std::string::npos);
  clear_line();
  const kit::ScreenShot shot = kit::screen();
  for (int column = 6; column <= 74; ++column) {
    EXPECT_EQ(shot.cells[20][column].ch, ' ') << column;
    EXPECT_EQ(shot.attr(20, column), 0x11) << column;
  }
  EXPECT_EQ(shot.attr(20, 75), 0x1A) << "the border stays";
}

} // namespace

namespace {

// Sorted because a directory iterator gives names in no fixed order, and two listings are compared
// for equality.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Searches every recorded screen, not the current one, so a message box that has since closed is
// still found.
bool shown(std::string_view text) {
  const auto& screens = kit::key_wait_screens();
  return std::any_of(screens.begin(), screens.end(),
                     [&](const kit::ScreenShot& shot) { return shot.contains(text); });
}

// A ZENDAR.CFG that exists but cannot be opened is never replaced by the default file: the
// save writes nothing, and the editor does not open.
TEST_F(ConfigEditorTest, AFileThatCannotBeOpenedIsNeitherReplacedNorEdited) {
  for (const fixture::UnopenableWay& way : fixture::kUnopenableWays) {
    SCOPED_TRACE(way.name);
    make_bbs(std::vector<std::string>{"MAX_LOG 5", "FDL 100 GENERAL C:\\BBS\\FILES\\GENERAL\\"});
    fixture::UnopenableFile file(cfg(), way);
    ASSERT_TRUE(file.in_place());
    // Listed while the file is already unopenable, so a difference later can only come from the
    // calls below.
    const std::vector<std::string> names = names_in(bbs_->net_dir());

    EXPECT_EQ(save_config(), 1);
    EXPECT_TRUE(shown(std::string("Error!  Cannot Open ZENDAR.CFG: ") + way.reason + "!"));
    // Sets the screen up anew between the two calls, to keep the editor's own report apart from
    // the one save_config has just shown.
    kit::use_test_backend();
    edit_zendar();
    EXPECT_TRUE(shown(std::string("Error!  Cannot Open ZENDAR.CFG: ") + way.reason + "!"));
    EXPECT_FALSE(shown("Editing ZENDAR.CFG"));
    // A missing file takes another path in open_for_save, one that creates the default file; this
    // text must not appear for a file that exists.
    EXPECT_FALSE(shown("ZENDAR.CFG Not Found!"));

    file.release();
    EXPECT_EQ(names_in(bbs_->net_dir()), names) << "nothing was added beside it";
    file.expect_unchanged();
    file.expect_logged(bbs_->root() / "ORB.LOG", "C:\\BBS\\KESTREL\\ZENDAR.CFG",
                       "exists but cannot be opened");
  }
}

// A save first removes the temporary files of saves that were killed, and only those: a
// regular file of ours named "ORB" and six letters or digits that no process holds locked.
TEST_F(ConfigEditorTest, SaveRemovesTheTemporaryFilesOfKilledSavesOnly) {
  make_default_bbs();
  const fs::path net = bbs_->net_dir();
  const std::time_t minute_ago = std::time(nullptr) - 60;
  // Only the first two names fit the pattern and are free to go. The next five break it by length,
  // by an extension, by a hyphen or by a letter in front. ORBheld12 and ORBfresh1 fit it and must
  // be kept for other reasons: a lock and their age.
  for (const char* name : {"ORBab12CD", "ORB000000", "ORBab12C", "ORBab12CDE", "ORBab12CD.TXT",
                           "ORBab-2CD", "XORBab12C", "ORBheld12", "ORBfresh1"}) {
    fixture::write_bytes(net / name, std::string_view(name).starts_with("ORBfresh") ? "" : "x");
  }
  // ORBstale1 and ORBfresh1 are both empty and both fit the pattern, so only the age differs: the
  // one a minute old is removed and the new one is kept. A file with content goes even when new,
  // as ORBab12CD shows.
  fixture::write_bytes(net / "ORBstale1", "");
  fixture::set_modification_time(net / "ORBstale1", minute_ago);
  fs::create_directory(net / "ORBdir123");
  fs::create_symlink("ZENDAR.CFG", net / "ORBlink12");
  // The lock has to last through save_config, so the object lives until the end of the test.
  const fixture::HeldLock held(net / "ORBheld12");
  ASSERT_TRUE(held.held());

  EXPECT_EQ(save_config(), 0);

  for (const char* gone : {"ORBab12CD", "ORB000000", "ORBstale1"}) {
    // symlink_status looks at the link itself. A plain exists would follow ORBlink12 to ZENDAR.CFG
    // and tell nothing about the link.
    EXPECT_FALSE(fs::exists(fs::symlink_status(net / gone))) << gone;
  }
  for (const char* kept : {"ORBab12C", "ORBab12CDE", "ORBab12CD.TXT", "ORBab-2CD", "XORBab12C",
                           "ORBheld12", "ORBfresh1", "ORBdir123", "ORBlink12"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(net / kept))) << kept;
  }
  EXPECT_TRUE(fs::is_regular_file(cfg()));
}

} // namespace

} // namespace handlercfg
