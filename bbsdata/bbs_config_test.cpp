/*
 * Checks the start-up reading of the BBS files against a fixture BBS on disk, along with the
 * transfer and memory helpers below it. A test calls start to build the tree and point
 * orb.MAIN_DIR at it, then may overwrite single data files or set the hook, and only then calls
 * read_config_dat and compares bbs_data and orb. State is global, so SetUp and TearDown both reset
 * it, and tests that loop over cases call the pair by hand. Paths that end the process run as
 * death tests.
 */
#include "bbsdata/bbs_config.h"

#include "fixture/active_bbs.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/shared_file_access.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace bbsdata {

namespace {

namespace fs = std::filesystem;

// Written by count_hook, which has to be a plain function because the hook is a function pointer
// without a context argument. It notes orb.netpath at the moment of the call, which proves the
// path was set before the hook ran.
int hook_calls = 0;
std::vector<std::string> hook_netpaths;
void count_hook() {
  ++hook_calls;
  hook_netpaths.push_back(orb.netpath);
}

// A fixture BBS mapped as drive C:, the process in its main directory (so that ORB.LOG
// lands at the tree's root), the program state fresh.
class BbsConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    kit::use_test_backend();
    fixture::reset_all_state();
    hook_calls = 0;
    hook_netpaths.clear();
  }

  void TearDown() override {
    // The fixture goes first, while the program state it was used with still exists; SetUp resets
    // the state again in case another test left something behind.
    bbs_.reset();
    fixture::reset_all_state();
  }

  // Has to run before read_config_dat or program_log, since bbs_ is empty until then. The
  // reference it returns is valid until TearDown or the next start.
  fixture::FixtureBbs& start(const fixture::BbsPlan& plan = fixture::standard_bbs()) {
    bbs_.emplace(plan);
    orb.MAIN_DIR = plan.main_dir;
    return *bbs_;
  }

  std::string program_log() const { return fixture::read_text(bbs_->root() / "ORB.LOG"); }

  std::optional<fixture::ActiveBbs> bbs_;
};

NetworkRecord network(const std::string& name, std::uint16_t node, const std::string& dir) {
  NetworkRecord record;
  record.name = name;
  record.node = node;
  record.directory = dir;
  return record;
}

TEST_F(BbsConfigTest, ReadsTheSystemItsKestrelNetworkAndDirectories) {
  auto& bbs = start();
  bbs_data.reread_handler_config = count_hook;

  EXPECT_EQ(read_config_dat(), 0);

  EXPECT_EQ(orb.bbs_name, "Kestrel Test BBS");
  EXPECT_EQ(orb.data_path, "C:\\BBS\\DATA\\");
  EXPECT_EQ(orb.sysop_path, "C:\\BBS\\FILES\\");
  EXPECT_EQ(sysop_name(), "Test Sysop");
  EXPECT_EQ(orb.netpath, "C:\\BBS\\KESTREL\\");
  EXPECT_EQ(orb.thisnode, 1234);
  EXPECT_EQ(orb.net_sysnum, 1234);
  EXPECT_EQ(orb.kestrel, 1);
  EXPECT_EQ(orb.instance, 1);
  EXPECT_EQ(orb.nete, ".NET");
  EXPECT_EQ(hook_calls, 1);
  ASSERT_EQ(bbs_data.net_num_max, 1);
  EXPECT_EQ(bbs_data.net_networks[0].name, "KESTREL");

  EXPECT_EQ(bbs_data.max_dirs, 64);
  EXPECT_EQ(bbs_data.directories.size(), 64u);
  // The assertion stops the test before the loop can index either list beyond its end.
  ASSERT_EQ(bbs_data.num_dirs, bbs.plan().directories.size());
  for (std::size_t i = 0; i < bbs_data.num_dirs; ++i) {
    const auto& want = bbs.plan().directories[i];
    EXPECT_EQ(bbs_data.directories[i].name, want.name) << i;
    EXPECT_EQ(bbs_data.directories[i].dir_file, want.dir_file) << i;
    EXPECT_EQ(bbs_data.directories[i].path, want.path) << i;
    EXPECT_EQ(bbs_data.directories[i].flags, want.flags) << i;
  }
  // The first entry after those read from the file: it exists because the array has max_dirs
  // entries, and it is empty because its block was zero-filled.
  EXPECT_EQ(bbs_data.directories[bbs_data.num_dirs].name, "");

  // The space after \xFE is needed: a letter such as F directly behind it would be taken as
  // another hexadecimal digit. The log holds "\r\n" where the program wrote "\n".
  EXPECT_EQ(program_log(), "\xFE Looking for C:\\BBS\\CONFIG.DAT\r\n\xFE Found it!\r\n");
}

TEST_F(BbsConfigTest, InstanceNumberAndExtension) {
  struct Case {
    std::optional<std::string> value;
    std::int16_t instance;
    const char* nete;
  };
  // Covers both sides of each limit: 999 is the last number with its own extension and 1000 the
  // first without. An empty value is not the same as an unset one, giving 0 instead of 1, and "
  // 7x" shows the skipped blank and the ignored tail.
  const Case cases[] = {
      {std::nullopt, 1, ".NET"}, {"3", 3, ".003"},         {"0", 0, ".NET"},
      {"abc", 0, ".NET"},        {"-2", -2, ".NET"},       {"2", 2, ".002"},
      {"999", 999, ".999"},      {"1000", 1000, ".NET"},   {" 7x", 7, ".007"},
      {"", 0, ".NET"},           {"99999", 32767, ".NET"}, {"-99999", -32768, ".NET"},
  };
  for (const Case& c : cases) {
    const InstanceChoice choice = choose_instance(c.value);
    const std::string shown = c.value ? "\"" + *c.value + "\"" : "unset";
    EXPECT_EQ(choice.instance, c.instance) << shown;
    EXPECT_EQ(choice.nete, c.nete) << shown;
  }
}

TEST_F(BbsConfigTest, InstanceComesFromTheEnvironment) {
  start();
  fixture::ScopedEnvironment instance;
  // The variable is read during read_config_dat, so it has to be set before that call.
  instance.set("WWIV_INSTANCE", "3");
  read_config_dat();
  EXPECT_EQ(orb.instance, 3);
  EXPECT_EQ(orb.nete, ".003");
}

TEST_F(BbsConfigTest, KestrelIsTheNameUpToItsFirstBlankInAnyCaseTheLastOneWinning) {
  struct Case {
    const char* what;
    std::vector<NetworkRecord> networks;
    std::int16_t kestrel;
    std::uint16_t node;
    std::vector<std::string> hook_netpaths;
  };
  // "KESTRELNET" has no blank, so the whole name is compared and fails. In "several" the hook runs
  // for nodes 5 and 6 in file order, and the values of node 6 remain.
  const Case cases[] = {
      {"kestrel net", {network("kestrel net", 7, "C:\\K7\\")}, 1, 7, {"C:\\K7\\"}},
      {"KESTRELNET", {network("KESTRELNET", 7, "C:\\K7\\")}, 0, 0, {}},
      {"KESTREL after another",
       {network("WWIVnet", 3, "C:\\W\\"), network("Kestrel", 8, "C:\\K8\\")},
       1,
       8,
       {"C:\\K8\\"}},
      {"several",
       {network("KESTREL", 5, "C:\\K5\\"), network("FIDO", 2, "C:\\F\\"),
        network("KESTREL x", 6, "C:\\K6\\")},
       1,
       6,
       {"C:\\K5\\", "C:\\K6\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // GoogleTest runs SetUp and TearDown once per test, not once per case, so without these calls
    // the kestrel flag and hook list of one case would leak into the next.
    TearDown();
    SetUp();
    auto& bbs = start();
    // Replaces the list that start has just written, so it has to come after it.
    fixture::write_records(bbs.data_file("NETWORKS.DAT"), c.networks);
    bbs_data.reread_handler_config = count_hook;
    read_config_dat();
    EXPECT_EQ(orb.kestrel, c.kestrel);
    EXPECT_EQ(orb.thisnode, c.node);
    EXPECT_EQ(orb.net_sysnum, c.node);
    EXPECT_EQ(hook_netpaths, c.hook_netpaths);
    ASSERT_EQ(bbs_data.net_num_max, c.networks.size());
    for (const NetworkRecord& kept : bbs_data.net_networks) {
      EXPECT_EQ(kept.name.find(' '), std::string::npos) << kept.name;
    }
  }
}

TEST_F(BbsConfigTest, PartialNetworkRecordsAndTextsWithoutNul) {
  auto& bbs = start();
  // 250 bytes are two records of 100 and a half one, so 250 / 100 gives a count of 2 and the X
  // bytes are never read.
  std::vector<std::uint8_t> bytes(250, 0);
  // First record: every text fills its field without a NUL.
  std::fill(bytes.begin() + 1, bytes.begin() + 17, 'N');
  std::fill(bytes.begin() + 17, bytes.begin() + 86, 'D');
  // Second record: KESTREL, node 0x0102.
  const std::string name = "KESTREL";
  // Offsets in the second record are 100 plus those of the layout: name at 101, directory at 117,
  // node at 186.
  std::copy(name.begin(), name.end(), bytes.begin() + 101);
  const std::string dir = "C:\\NET\\";
  std::copy(dir.begin(), dir.end(), bytes.begin() + 117);
  // The low byte comes first: 0x02 + 0x01 * 256 is 0x0102, or 258.
  bytes[186] = 0x02;
  bytes[187] = 0x01;
  std::fill(bytes.begin() + 200, bytes.end(), 'X'); // half a record
  fixture::write_bytes(bbs.data_file("NETWORKS.DAT"), bytes);

  read_config_dat();
  ASSERT_EQ(bbs_data.net_num_max, 2);
  EXPECT_EQ(bbs_data.net_networks[0].name, std::string(16, 'N'));
  EXPECT_EQ(bbs_data.net_networks[0].directory, std::string(69, 'D'));
  EXPECT_EQ(orb.kestrel, 1);
  EXPECT_EQ(orb.thisnode, 0x0102);
  EXPECT_EQ(orb.netpath, "C:\\NET\\");
}

TEST_F(BbsConfigTest, WithoutANetworkListOneWwivnetRecordStandsIn) {
  // Three ways to end with no whole record: no file at all, an empty one, and one that is a single
  // byte short of the 100 a record takes.
  for (const std::optional<std::size_t> length : {std::optional<std::size_t>{}, {0u}, {99u}}) {
    SCOPED_TRACE(length ? std::to_string(*length) + " bytes" : "missing");
    TearDown();
    SetUp();
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.networks_dat = false;
    plan.wwiv_node = 42;
    auto& bbs = start(plan);
    if (length) {
      fixture::write_bytes(bbs.data_file("NETWORKS.DAT"), std::string(*length, 'K'));
    }
    read_config_dat();
    ASSERT_EQ(bbs_data.net_num_max, 1);
    EXPECT_EQ(bbs_data.net_networks[0].name, "WWIVnet");
    EXPECT_EQ(bbs_data.net_networks[0].directory, "C:\\BBS\\DATA\\");
    EXPECT_EQ(bbs_data.net_networks[0].node, 42);
    EXPECT_EQ(orb.kestrel, 0);
    EXPECT_EQ(orb.netpath, "");
  }
}

TEST_F(BbsConfigTest, ShortConfigLeavesTheRestZero) {
  auto& bbs = start();
  auto config = fixture::read_bytes(bbs.main_file("CONFIG.DAT"));
  config.resize(900); // up to the middle of the sysop's name
  fixture::write_bytes(bbs.main_file("CONFIG.DAT"), config);

  read_config_dat();
  EXPECT_EQ(orb.bbs_name, "Kestrel Test BBS");
  EXPECT_EQ(sysop_name(), "Test Sysop");
  // max_dirs lies at offset 5632, beyond the 900 bytes, and so decodes as 0, which makes read_dirs
  // ask for no records. The sysop_name field ends at offset 886 and is still whole.
  EXPECT_EQ(bbs_data.max_dirs, 0);
  EXPECT_EQ(bbs_data.num_dirs, 0);
}

TEST_F(BbsConfigTest, DirectoryCountFollowsTheMaximumAndWholeRecords) {
  struct Case {
    const char* what;
    std::uint16_t max_dirs;
    std::size_t tail; // extra bytes after the four records
    std::uint16_t num_dirs;
  };
  // The file has four records of 141 bytes. A maximum of 2 limits the read itself, and tails of 70
  // and 140 bytes stay below one record, so 634 / 141 and 704 / 141 both give 4.
  const Case cases[] = {
      {"more records than the maximum", 2, 0, 2},
      {"a partial record at the end", 64, 70, 4},
      {"a maximum of 0", 0, 0, 0},
      {"the largest maximum", 65535, 140, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.max_dirs = c.max_dirs;
    auto& bbs = start(plan);
    auto dirs = fixture::read_bytes(bbs.data_file("DIRS.DAT"));
    // The expected counts rest on the standard plan having four directories, so a changed plan
    // stops the test here.
    ASSERT_EQ(dirs.size(), 4 * DirsRecord::kSize);
    dirs.insert(dirs.end(), c.tail, 'Z');
    fixture::write_bytes(bbs.data_file("DIRS.DAT"), dirs);

    EXPECT_EQ(read_config_dat(), 0);
    EXPECT_EQ(bbs_data.max_dirs, c.max_dirs);
    EXPECT_EQ(bbs_data.directories.size(), c.max_dirs);
    EXPECT_EQ(bbs_data.num_dirs, c.num_dirs);
  }
}

TEST_F(BbsConfigTest, MissingDirectoryListIsShownAndReported) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.dirs_dat = false;
  start(plan);
  // A missing directory list is reported through the result, so the process goes on and the
  // message can be looked for in the captured screens.
  EXPECT_EQ(read_config_dat(), 1);
  EXPECT_EQ(bbs_data.num_dirs, 0);
  const auto& screens = kit::key_wait_screens();
  EXPECT_TRUE(std::any_of(screens.begin(), screens.end(), [](const kit::ScreenShot& shot) {
    return shot.contains("C:\\BBS\\DATA\\DIRS.DAT NOT FOUND.");
  }));
}

TEST_F(BbsConfigTest, MissingConfigEndsTheProcessWithCode1) {
  auto& bbs = start();
  fs::remove(bbs.main_file("CONFIG.DAT"));
  EXPECT_EXIT(read_config_dat(), ::testing::ExitedWithCode(1), "");
  // The death test ran in a child process, but the log is a file, so what the child wrote can be
  // read here.
  EXPECT_EQ(program_log(), "\xFE Looking for C:\\BBS\\CONFIG.DAT\r\n"
                           "!! Error Opening C:\\BBS\\CONFIG.DAT!! (" +
                               bbs.main_file("CONFIG.DAT").string() +
                               ": No such file or directory)\r\n");
}

TEST_F(BbsConfigTest, HugeXferMovesWholeChunksAndStopsShort) {
  auto& bbs = start();
  std::vector<std::uint8_t> content(130000);
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<std::uint8_t>(i * 7);
  }
  fixture::write_bytes(bbs.data_file("BIG.DAT"), content);

  int handle = sh_open1("C:\\BBS\\DATA\\BIG.DAT", kOpenReadOnly | kOpenBinary);
  ASSERT_NE(handle, -1);
  // The filler 0xEE shows which bytes were not written: the chunks ask for 61440, 61440 and 17120
  // bytes, and the last one gets 7120.
  std::vector<std::uint8_t> buffer(140000, 0xEE);
  // Asks for 140000 bytes: three chunks, the last one short at the end of the file.
  EXPECT_EQ(huge_xfer(handle, buffer, 1000, 140, kXferRead), 130000u);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), buffer.begin()));
  EXPECT_EQ(buffer[130000], 0xEE);
  // Back to the start, as the read before left the position at the end of the file and the next
  // one would get nothing.
  ASSERT_EQ(sh_lseek(handle, 0, SEEK_SET), 0);
  // Never beyond the buffer, whatever the sizes say.
  std::vector<std::uint8_t> small(100);
  EXPECT_EQ(huge_xfer(handle, small, 1000, 140, kXferRead), 100u);
  handle = sh_close(handle);
  // The handle -1 makes the first read fail, which gives a count of 0 and no error of its own.
  EXPECT_EQ(huge_xfer(-1, buffer, 10, 10, kXferRead), 0u);

  handle = sh_open1("C:\\BBS\\DATA\\OUT.DAT", kOpenReadWrite | kOpenCreate | kOpenBinary);
  ASSERT_NE(handle, -1);
  // 650 * 200 is exactly the 130000 bytes of content, so the write needs two full chunks and one
  // of 7120 bytes.
  EXPECT_EQ(huge_xfer(handle, content, 650, 200, kXferWrite), 130000u);
  sh_close(handle);
  EXPECT_EQ(fixture::read_bytes(bbs.data_file("OUT.DAT")), content);
}

TEST_F(BbsConfigTest, MallocxGivesZeroFilledBlocks) {
  // A size of 0 still gives one byte, which is what allows reading one[0].
  auto one = mallocx(0, "nothing");
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one[0], 0);
  auto block = mallocx(100000, "block");
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(
      std::all_of(block.get(), block.get() + 100000, [](std::uint8_t b) { return b == 0; }));
}

TEST_F(BbsConfigTest, InsufficientMemoryIsReportedWithCode2) {
  EXPECT_EXIT(
      {
        dup2(2, 1); // the message goes to standard output; let the death test see it
        report_insufficient_memory(70000, "directories");
      },
      ::testing::ExitedWithCode(2), "^Insufficient memory \\(70000 bytes\\) for directories\\.\n$");
}

} // namespace

} // namespace bbsdata
