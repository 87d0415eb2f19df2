/*
 * Runs the node list code against real files in a temporary tree that stands for drive C:. The
 * fixture selects a KESTREL network by filling orb and bbs_data directly, and the tests then write
 * an index or a list of chosen length. One group of checks covers counting and selecting, the
 * other reads the list back through NodeListReader with orb.num_sys_list set by hand, so that
 * count and file length can disagree.
 */
#include "bbsdata/node_list.h"

#include "bbsdata/bbs_config.h"
#include "fixture/fixture_files.h"
#include "fixture/state_reset.h"
#include "platform/dos_path.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bbsdata {

namespace {

namespace fs = std::filesystem;

// The closing backslash is needed: the file names are appended to orb.netpath as it stands.
// write_node_list and write_node_index name the same directory from the tree's root.
constexpr const char* kNetDir = "C:\\BBS\\KESTREL\\";

// A network directory of a fixture tree (drive C:) with the KESTREL network selected.
class NodeListTest : public ::testing::Test {
protected:
  // The reset comes first so that it cannot undo the settings below. The drive map is built here,
  // after the fixture's members exist, because env_ must already have set ORB_DRIVE_C.
  void SetUp() override {
    fixture::reset_all_state();
    platform::set_drive_map(platform::DriveMap::from_environment());
    orb.netpath = kNetDir;
    bbs_data.net_networks = {NetworkRecord{0, "KESTREL", kNetDir, 1234, {}}};
    bbs_data.net_num_max = 1;
    orb.net_sysnum = 1234;
  }

  void TearDown() override { platform::forget_cached_names(); }

  void write_node_list(const std::vector<std::uint8_t>& bytes) {
    fixture::write_bytes(tree_.root() / "BBS" / "KESTREL" / "BBSDATA.NET", bytes);
  }
  // The contents are zeros because counting looks at the length alone.
  void write_node_index(std::size_t size) {
    fixture::write_bytes(tree_.root() / "BBS" / "KESTREL" / "BBSDATA.IND",
                         std::vector<std::uint8_t>(size, 0));
  }

  fixture::TempTree tree_;
  // Must stay below tree_: members are built in order of declaration, and this one asks tree_ for
  // its root.
  fixture::ScopedEnvironment env_{{{"ORB_DRIVE_C", tree_.root().string()}}};
};

std::vector<std::uint8_t> node_list_bytes(const std::vector<NodeRecord>& nodes) {
  return record::encode_all<NodeRecord>(nodes);
}

TEST_F(NodeListTest, CountComesFromTheIndexElseTheListElseNothing) {
  struct Case {
    const char* name;
    // No value means that the file is not written; 0 means an empty file that still opens. The two
    // lead to different counts.
    std::optional<std::size_t> index_bytes;
    std::optional<std::size_t> list_bytes;
    std::uint16_t net_sysnum;
    int count;
  };
  // The counts are whole divisions: 7 / 2 is 3, and 68 * 2 + 67 = 203 bytes hold 2 records of 68.
  // The first case tells the sources apart, as its list alone would give 3.
  const Case cases[] = {
      {"index of 1000 bytes wins over the list", 1000, 68 * 3, 1234, 500},
      {"index with an odd byte", 7, std::nullopt, 1234, 3},
      {"empty index", 0, 68 * 3, 1234, 0},
      {"no index, list of 6800 bytes", std::nullopt, 6800, 1234, 100},
      {"no index, list with a partial record", std::nullopt, 68 * 2 + 67, 1234, 2},
      {"neither file", std::nullopt, std::nullopt, 1234, 0},
      {"no node number in the network", 1000, 6800, 0, 0},
      {"index larger than a 16-bit count", 2 * 40000, std::nullopt, 1234, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty directory, or the files of the case before would be counted.
    // The cached names are dropped because the files changed without the platform layer.
    fs::remove_all(tree_.root() / "BBS");
    fs::create_directories(tree_.root() / "BBS" / "KESTREL");
    platform::forget_cached_names();
    if (c.index_bytes) {
      write_node_index(*c.index_bytes);
    }
    if (c.list_bytes) {
      write_node_list(std::vector<std::uint8_t>(*c.list_bytes, 0));
    }
    orb.net_sysnum = c.net_sysnum;
    // No case expects 99, so a path that returned without setting the count would show.
    orb.num_sys_list = 99;
    read_bbs_list_index();
    EXPECT_EQ(orb.num_sys_list, c.count);
  }
}

TEST_F(NodeListTest, SetNetNumTakesOnlyIndexesInRange) {
  bbs_data.net_networks = {NetworkRecord{0, "WWIVNET", "C:\\WWIV\\", 7, {}},
                           NetworkRecord{0, "kestrel", kNetDir, 1234, {}}};
  bbs_data.net_num_max = 2;
  orb.net_sysnum = 55;
  // 2 is the first index past the end, where a comparison off by one would slip through.
  for (int index : {-1, 2, 3}) {
    set_net_num(index);
    EXPECT_EQ(orb.net_sysnum, 55) << index;
  }
  set_net_num(0);
  EXPECT_EQ(orb.net_sysnum, 7);
  EXPECT_EQ(kestrel_network_index(), 1);
  write_node_index(10);
  ASSERT_TRUE(select_kestrel_network());
  EXPECT_EQ(orb.net_sysnum, 1234);
  EXPECT_EQ(orb.num_sys_list, 5);

  // KESTREL is just the start of this name, so the lookup must compare whole names. The failed
  // selection leaves the node number of the earlier one.
  bbs_data.net_networks = {NetworkRecord{0, "KESTRELNET", kNetDir, 9, {}}};
  bbs_data.net_num_max = 1;
  EXPECT_FALSE(select_kestrel_network());
  EXPECT_EQ(orb.net_sysnum, 1234);
}

// The reader takes the file in blocks of records; the counts and ends fall inside blocks and
// on their edges.
TEST_F(NodeListTest, ReaderStopsAtTheCountTheFileEndOrAPartialRecord) {
  std::vector<NodeRecord> nodes;
  // Each record has its own number and texts, so one that is skipped, repeated or out of order
  // shows in the comparison below.
  for (std::uint16_t node = 1; node <= 600; ++node) {
    nodes.push_back({node, "555-" + std::to_string(node), "System " + std::to_string(node)});
  }
  struct Case {
    const char* name;
    std::size_t file_bytes; // of the 600 records' bytes
    std::int16_t count;
    std::size_t read;
  };
  // A block is 240 records. A count of 241 needs a second read for a single record; 68 * 480 + 30
  // bytes give two full blocks and then 30 bytes, too few for a record.
  const Case cases[] = {
      {"count equal to the file", 68 * 600, 600, 600},
      {"count below the file", 68 * 600, 2, 2},
      {"count just past a block", 68 * 600, 241, 241},
      {"count above the file", 68 * 600, 5000, 600},
      {"partial last record", 68 * 2 + 30, 3, 2},
      {"partial record after two blocks", 68 * 480 + 30, 600, 480},
      {"empty file", 0, 3, 0},
      {"count of zero", 68 * 600, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = node_list_bytes(nodes);
    bytes.resize(c.file_bytes);
    write_node_list(bytes);
    orb.num_sys_list = c.count;
    auto reader = NodeListReader::open();
    ASSERT_TRUE(reader.has_value());
    std::vector<NodeRecord> read;
    NodeRecord node;
    while (reader->next(node)) {
      read.push_back(node);
    }
    // Asking again after the end must stay false and not restart the reading.
    EXPECT_FALSE(reader->next(node));
    ASSERT_EQ(read.size(), c.read);
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i], nodes[i]);
    }
  }
}

TEST_F(NodeListTest, ReaderNeedsTheNodeList) {
  fs::create_directories(tree_.root() / "BBS" / "KESTREL");
  // A count above zero, so that the missing file is the reason for the failure.
  orb.num_sys_list = 5;
  EXPECT_FALSE(NodeListReader::open().has_value());
}

TEST_F(NodeListTest, NameWithoutNulEndsAtItsField) {
  // Bytes 0 and 1 hold the number 12, low byte first; the other 66 are letters, so no NUL ends
  // either text. The widths alone must cut them: 13 bytes from offset 2 and 40 from offset 15.
  NodeRecord::Bytes bytes{};
  bytes.fill('N');
  bytes[0] = 12;
  bytes[1] = 0;
  write_node_list({bytes.begin(), bytes.end()});
  orb.num_sys_list = 1;
  auto reader = NodeListReader::open();
  ASSERT_TRUE(reader.has_value());
  NodeRecord node;
  ASSERT_TRUE(reader->next(node));
  EXPECT_EQ(node.node, 12);
  EXPECT_EQ(node.listing_text, std::string(13, 'N'));
  // The name's field is 40 bytes; the network software's group, speed and route follow.
  EXPECT_EQ(node.system_name, std::string(40, 'N'));
}

} // namespace

} // namespace bbsdata
