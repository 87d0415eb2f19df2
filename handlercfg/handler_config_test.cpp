/*
 * Checks how ZENDAR.CFG and FBACKHDR.NET are turned into the global `settings` and `orb`, using
 * real files in a fixture BBS. A test that needs files calls start(), which builds the BBS and
 * points `orb` at it; the test then presets some values, runs the reading or creating function,
 * and compares the globals, the files, the recorded screens and ORB.LOG. The two table tests skip
 * the files and hand single lines to the parsers. Because the state is global, it is reset before
 * and after each test, and changes to the paths in `orb` must follow start(), which overwrites
 * them.
 */
#include "handlercfg/handler_config.h"

#include "fixture/active_bbs.h"
#include "fixture/state_reset.h"
#include "fixture/unopenable_file.h"
#include "kit/window_kit.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

namespace handlercfg {

namespace {

namespace fs = std::filesystem;

// The default file for the standard fixture BBS, byte for byte as the handlers expect it: 62
// lines, each ending in CR LF.
const fs::path kDefaultFile = fs::path(ORB_HANDLERCFG_SOURCE_DIR) / "default_zendar.cfg";

// One matching screen is enough, whatever was shown before or after it, so a test need not know
// how many boxes came up.
bool shown(std::string_view text) {
  const auto& screens = kit::key_wait_screens();
  return std::any_of(screens.begin(), screens.end(),
                     [&](const kit::ScreenShot& shot) { return shot.contains(text); });
}

// A fixture BBS as drive C:, the state as read_config_dat leaves it, the process in the
// network directory.
class HandlerConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    kit::use_test_backend();
    fixture::reset_all_state();
  }

  void TearDown() override {
    bbs_.reset();
    fixture::reset_all_state();
  }

  // A second call in one test destroys the earlier BBS before building the new one, so a reference
  // from the first call must not be used again. The loop over the unopenable ways relies on this
  // replacement.
  fixture::FixtureBbs& start(const fixture::BbsPlan& plan = fixture::standard_bbs()) {
    bbs_.emplace(plan);
    // A file name without a directory now resolves in the network directory, which the test with
    // an empty orb.netpath depends on.
    fs::current_path(bbs_->net_dir());
    orb.MAIN_DIR = plan.main_dir;
    orb.data_path = plan.data_dir;
    orb.sysop_path = plan.sysop_path;
    // The path must end in a backslash, because the reader appends the bare file name to it.
    orb.netpath = plan.net_dir;
    orb.thisnode = plan.node;
    return *bbs_;
  }

  // Needs start() to have run, since bbs_ is empty until then; the same holds for program_log().
  void write_cfg(const std::vector<std::string>& lines) {
    fixture::write_lines(bbs_->net_file("ZENDAR.CFG"), lines);
  }

  std::string program_log() const { return fixture::read_text(bbs_->root() / "ORB.LOG"); }

  std::optional<fixture::ActiveBbs> bbs_;
};

TEST_F(HandlerConfigTest, MissingFileGetsTheDefaultAndReadsItBack) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // With no file there, chk_cfg creates the default one, opens it again and only then resets and
  // reads the settings.
  plan.zendar_cfg = false;
  auto& bbs = start(plan);

  chk_cfg();

  const std::string golden = fixture::read_text(kDefaultFile);
  // Guards the expected file itself: a wrong line count stops the test here, before it is used for
  // the comparison.
  ASSERT_EQ(std::count(golden.begin(), golden.end(), '\n'), 62) << kDefaultFile;
  EXPECT_EQ(fixture::read_text(bbs.net_file("ZENDAR.CFG")), golden);
  EXPECT_TRUE(shown("ZENDAR.CFG Not Found!  ORB is now creating using Defaults!"));
  EXPECT_EQ(settings.MAX_LOG, 200);
  EXPECT_EQ(settings.vb, 2);
  EXPECT_EQ(settings.LOG_PATH, "C:\\BBS\\KESTREL\\");
  // The default file carries LIST_FILE and LIST_PATH only behind a ':', so the reset value stays.
  EXPECT_EQ(settings.list_file, "N/A");
  EXPECT_EQ(settings.list_path, "N/A");
  EXPECT_EQ(settings.alt_path, "C:\\BBS\\FILES\\SYSOP\\");
  EXPECT_EQ(settings.alt_filename, "UBSYSOP");
  EXPECT_EQ(settings.req_path, "C:\\BBS\\FILES\\SYSOP\\");
  EXPECT_EQ(settings.nreq_filename, "UBSYSOP");
  EXPECT_EQ(settings.DO_ALLOW, 1);
  EXPECT_EQ(settings.ALLOW_SSM, 1);
  EXPECT_EQ(orb.MAIN_DIR, "C:\\BBS\\");
  EXPECT_EQ(orb.fdl_coord, plan.fdl_coordinator);

  const std::string cfg = "C:\\BBS\\KESTREL\\ZENDAR.CFG";
  const std::string fback = "C:\\BBS\\KESTREL\\FBACKHDR.NET";
  const std::string reason =
      " (" + bbs_->net_file("ZENDAR.CFG").string() + ": No such file or directory)";
  // The second opening, after the file is created, logs no new "Looking for" line, so "Found it!!"
  // follows the failure directly. The failure line ends in CR CR LF because its "\r\n" ending goes
  // through a log that itself writes LF as CR LF.
  EXPECT_EQ(program_log(), "\xFE Looking for " + cfg + "\r\n!! Couldn't open " + cfg + "!" +
                               reason + "\r\r\n\xFE Found it!!\r\n\xFE Looking for " + fback +
                               "\r\n\xFE Found it!\r\n");
  // The temporary file was renamed into place: nothing else is left beside it.
  std::vector<std::string> zendar_files;
  for (const auto& entry : fs::directory_iterator(bbs.net_dir())) {
    // rfind limited to position 0 can match only at the start of the name, so this is a prefix
    // test.
    if (entry.path().filename().string().rfind("ZENDAR", 0) == 0) {
      zendar_files.push_back(entry.path().filename().string());
    }
  }
  EXPECT_EQ(zendar_files, std::vector<std::string>{"ZENDAR.CFG"});
}

TEST_F(HandlerConfigTest, CreateLeavesAnExistingFileAsItIs) {
  auto& bbs = start();
  write_cfg({"MAX_LOG 5", "FDL 1 GENERAL C:\\BBS\\FILES\\GENERAL\\"});
  const std::string before = fixture::read_text(bbs.net_file("ZENDAR.CFG"));
  // Called directly, without the missing-file check that chk_cfg makes first. The name is taken,
  // so nothing is written and the refusal shows up as the creation error.
  create_cfg_file();
  EXPECT_EQ(fixture::read_text(bbs.net_file("ZENDAR.CFG")), before);
  EXPECT_TRUE(shown("Error Creating ZENDAR.CFG!"));
}

// A ZENDAR.CFG that exists but cannot be opened is never taken for a missing one: the
// editor's read reports it with its reason and changes neither the file nor the settings.
TEST_F(HandlerConfigTest, AFileThatCannotBeOpenedIsReportedAndLeftAsItIs) {
  for (const fixture::UnopenableWay& way : fixture::kUnopenableWays) {
    SCOPED_TRACE(way.name);
    kit::use_test_backend();
    auto& bbs = start();
    fixture::UnopenableFile file(bbs.net_file("ZENDAR.CFG"), way);
    ASSERT_TRUE(file.in_place());
    // 7 is neither the reset value (100) nor the one in the default file (200), so a reset or a
    // read of either would be noticed.
    settings.MAX_LOG = 7;

    // The failure returns before reset_settings, which is why the preset value survives.
    EXPECT_FALSE(reread_cfg());

    EXPECT_EQ(settings.MAX_LOG, 7) << "the settings stay";
    EXPECT_TRUE(shown(std::string("Error!  Cannot Open ZENDAR.CFG: ") + way.reason + "!"));
    EXPECT_FALSE(shown("ZENDAR.CFG Not Found!"));
    file.expect_logged(bbs.root() / "ORB.LOG", "C:\\BBS\\KESTREL\\ZENDAR.CFG",
                       "exists but cannot be opened");
    file.release();
    file.expect_unchanged();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(bbs.net_dir())) {
      if (entry.path().filename().string().starts_with("ORB")) {
        names.push_back(entry.path().filename().string());
      }
    }
    EXPECT_TRUE(names.empty()) << "no temporary file is left";
  }
}

TEST_F(HandlerConfigTest, UncreatableFileIsReportedAndTheDefaultsStay) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  start(plan);
  // The directory does not exist, so the file counts as missing, creating it fails, and the second
  // opening fails too. The reset still runs, so the presets below give way to the defaults.
  orb.netpath = "C:\\BBS\\NOWHERE\\";
  settings.MAX_LOG = 7;
  settings.list_file = "X.FTS";
  settings.DO_ALLOW = 1;

  chk_cfg();

  EXPECT_TRUE(shown("Error Creating ZENDAR.CFG!"));
  EXPECT_NE(program_log().find("! Error Creating ZENDAR.CFG!\r\n"), std::string::npos);
  // Two exclamation marks belong to ZENDAR.CFG; the message for FBACKHDR.NET has one.
  EXPECT_EQ(program_log().find("Found it!!"), std::string::npos);
  EXPECT_EQ(settings.MAX_LOG, 100);
  EXPECT_EQ(settings.list_file, "N/A");
  EXPECT_EQ(settings.DO_ALLOW, 0);
  EXPECT_FALSE(fs::exists(bbs_->root() / "BBS" / "NOWHERE"));
}

TEST_F(HandlerConfigTest, SettingLines) {
  struct Case {
    const char* line;
    const char* field;
    std::string value;
  };
  // The settings a line can change, by name, as text.
  auto fields = []() -> std::map<std::string, std::string> {
    // Reads the globals at the time of the call, so it must be called after the line has been
    // applied.
    return {{"MAIN_DIR", orb.MAIN_DIR},
            {"LOG_PATH", settings.LOG_PATH},
            {"MAX_LOG", std::to_string(settings.MAX_LOG)},
            {"vb", std::to_string(settings.vb)},
            {"alt_path", settings.alt_path},
            {"list_file", settings.list_file},
            {"nreq_path", settings.nreq_path},
            {"DO_ALLOW", std::to_string(settings.DO_ALLOW)},
            {"ALLOW_SSM", std::to_string(settings.ALLOW_SSM)}};
  };
  const Case cases[] = {
      {"MAX_LOG 50", "MAX_LOG", "50"},
      {"max_log 50", "MAX_LOG", "50"},
      {"MAX_LOG", "MAX_LOG", "0"},
      {"MAX_LOG many", "MAX_LOG", "0"},
      {"MAX_LOG 99999", "MAX_LOG", "32767"},
      {"Verbose 3", "vb", "3"},
      {"LOG_PATH", "LOG_PATH", ""},
      {"LOG_PATH   C:\\LOGS\\  more", "LOG_PATH", "C:\\LOGS\\"},
      {"log_path\tC:\\TAB\\", "LOG_PATH", "C:\\TAB\\"},
      {"MAIN_BBS D:\\WWIV\\", "MAIN_DIR", "D:\\WWIV\\"},
      {":MAIN_BBS D:\\WWIV\\", "MAIN_DIR", "C:\\BBS\\"},
      {" MAIN_BBS D:\\WWIV\\", "MAIN_DIR", "C:\\BBS\\"},
      {"alt_path C:\\LISTS\\", "alt_path", "C:\\LISTS\\"},
      {"LIST_FILE L1.FTS", "list_file", "L1.FTS"},
      {"NOREQUEST_PATH C:\\NR\\", "nreq_path", "C:\\NR\\"},
      {"DO_ALLOW yes", "DO_ALLOW", "1"},
      {"DO_ALLOW YES", "DO_ALLOW", "1"},
      {"DO_ALLOW Y", "DO_ALLOW", "0"},
      {"DO_ALLOW 1", "DO_ALLOW", "0"},
      {"DO_ALLOW", "DO_ALLOW", "0"},
      {"allow_ssm Yes", "ALLOW_SSM", "1"},
      {"ALLOW_SSM NO", "ALLOW_SSM", "0"},
      {"FDL 1 GENERAL C:\\X\\", "MAIN_DIR", "C:\\BBS\\"},
  };
  for (const Case& c : cases) {
    // A YES switch is only ever set by a line, not cleared, so without this reset the 1 from
    // "DO_ALLOW YES" would still be there for "DO_ALLOW Y".
    fixture::reset_all_state();
    // Gives the ignored lines (comment, leading blank, FDL) a known value that must stay.
    orb.MAIN_DIR = "C:\\BBS\\";
    apply_cfg_line(c.line);
    EXPECT_EQ(fields().at(c.field), c.value) << '"' << c.line << '"';
  }
}

TEST_F(HandlerConfigTest, ReadingResetsAllButAllowSsmAndTheLaterLineWins) {
  start();
  write_cfg({"LOG_PATH C:\\FIRST\\", "DO_ALLOW YES", "LOG_PATH C:\\SECOND\\", "DO_ALLOW NO",
             ":LOG_PATH C:\\COMMENTED\\"});
  settings.ALLOW_SSM = 1;
  settings.MAX_LOG = 12;
  settings.alt_path = "C:\\OLD\\";

  chk_cfg();

  EXPECT_EQ(settings.LOG_PATH, "C:\\SECOND\\");
  // LOG_PATH is overwritten by its later line, but DO_ALLOW NO does not take back the earlier YES.
  EXPECT_EQ(settings.DO_ALLOW, 1);
  EXPECT_EQ(settings.ALLOW_SSM, 1);
  EXPECT_EQ(settings.MAX_LOG, 100);
  EXPECT_EQ(settings.alt_path, "N/A");
  EXPECT_EQ(orb.MAIN_DIR, "C:\\BBS\\");
}

TEST_F(HandlerConfigTest, EmptyFileGivesTheDefaults) {
  auto& bbs = start();
  // An empty file still opens, so it is not taken for a missing one: the settings are reset, no
  // line is applied, and the default text is not written.
  fixture::write_bytes(bbs.net_file("ZENDAR.CFG"), std::string_view{});
  settings.DO_ALLOW = 1;
  chk_cfg();
  EXPECT_EQ(settings.MAX_LOG, 100);
  EXPECT_EQ(settings.LOG_PATH, "");
  EXPECT_EQ(settings.DO_ALLOW, 0);
  EXPECT_EQ(fixture::read_text(bbs.net_file("ZENDAR.CFG")), "");
}

TEST_F(HandlerConfigTest, FdlCoordinatorLines) {
  struct Case {
    std::string line;
    std::optional<std::uint16_t> node;
  };
  // The literals are split after \x04 because a hex escape takes in the hex digits that follow,
  // such as the F and D of FDL. The second character may be anything, even another control-D.
  // "xFDL" after the control-D makes 5 characters, under the minimum of 6; 65535 is the highest
  // node accepted, and 65536 gives none.
  const Case cases[] = {
      {"\x04"
       "xfdl 123",
       123},
      {"\x04"
       "\x04"
       "FDL 7",
       7},
      {"\x04"
       "1FDL  42",
       42},
      {"fdl 123", std::nullopt},
      {"x\x04"
       "FDL 123",
       std::nullopt},
      {"\x04"
       "xFDL",
       std::nullopt},
      {"\x04"
       "xFDL abc",
       std::nullopt},
      {"\x04"
       "xFDLX 5",
       std::nullopt},
      {"\x04"
       "xFDL 65535",
       65535},
      {"\x04"
       "xFDL 65536",
       std::nullopt},
      {"\x04", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fdl_coordinator_of(c.line), c.node) << testing::PrintToString(c.line);
  }
}

TEST_F(HandlerConfigTest, CoordinatorFromFbackhdrTheLastLineWinning) {
  auto& bbs = start();
  std::string bytes = "garbage\x01\x02\x00\xFF\r\n";
  bytes += std::string("\x04") + "xFDL 300\r\n";
  // Longer than one read: it arrives in pieces of at most 80 characters, each handled as a line of
  // its own. They begin with control-D but lack "FDL " from the third character on, so they give
  // no node.
  bytes += std::string(200, '\x04') + "\r\n";
  bytes += std::string("\x04") + "2fdl 123\r\n";
  // Without the leading control-D this line carries no node, so 123 from the line before it
  // stands.
  bytes += std::string("FDL 999\r\n");
  bytes.push_back('\0');
  fixture::write_bytes(bbs.net_file("FBACKHDR.NET"), bytes);
  chk_cfg();
  EXPECT_EQ(orb.fdl_coord, 123);
}

TEST_F(HandlerConfigTest, MissingFbackhdrKeepsTheCoordinatorAndSkipsTheSenderCheck) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.fbackhdr = false;
  // If the sender were looked for after all, its absence would end the test process with exit code
  // 1.
  plan.herald = false;
  start(plan);
  orb.fdl_coord = 9;
  chk_cfg(); // returns: without FBACKHDR.NET the sender is not looked for
  EXPECT_EQ(orb.fdl_coord, 9);
  EXPECT_NE(program_log().find("!! Couldn't open C:\\BBS\\KESTREL\\FBACKHDR.NET! (" +
                               bbs_->net_file("FBACKHDR.NET").string() +
                               ": No such file or directory)\r\r\n"),
            std::string::npos)
      << program_log();
}

TEST_F(HandlerConfigTest, WithoutNetworkDirectoryTheCurrentDirectoryIsUsed) {
  start();
  write_cfg({"MAIN_BBS C:\\ELSEWHERE\\", "MAX_LOG 33"});
  // The path becomes plain "ZENDAR.CFG", found through the current directory set by start(); the
  // log shows it without a directory.
  orb.netpath.clear();
  chk_cfg();
  EXPECT_EQ(orb.MAIN_DIR, "C:\\ELSEWHERE\\");
  EXPECT_EQ(settings.MAX_LOG, 33);
  EXPECT_NE(program_log().find("\xFE Looking for ZENDAR.CFG\r\n\xFE Found it!!\r\n"),
            std::string::npos);
}

TEST_F(HandlerConfigTest, MissingSenderEndsTheProcessWithOneEndLine) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.herald = false;
  start(plan);
  // The statement runs in a child process, so its exit does not end the test run; what it logged
  // is read back from ORB.LOG afterwards.
  EXPECT_EXIT(
      {
        services::install_end_line_hook();
        chk_cfg();
      },
      ::testing::ExitedWithCode(1), "");
  const std::string log = program_log();
  EXPECT_NE(log.find("\xFE Warning!  HERALD.EXE Needs to be in your KESTREL Directory!\r\n"),
            std::string::npos);
  const std::string end_line = "\xAF ORB ended @ ";
  const auto end = log.find(end_line);
  ASSERT_NE(end, std::string::npos);
  // The search resumes just past the first match, so finding nothing proves there is exactly one
  // end line. The ASSERT above must come first, since `end` is used as an offset.
  EXPECT_EQ(log.find(end_line, end + end_line.size()), std::string::npos);
}

} // namespace

} // namespace handlercfg
