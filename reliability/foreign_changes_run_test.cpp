// Whole runs of the orb binary while another program changes the network directory: the
// sender of a stacked command takes the outbound packet file away or gives it another
// spelling, as the network software does when it routes the packets. The program keeps the
// names of that directory from command to command; a name another program removed must not
// be used, and one it made in another case must be found.
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/fixture_packets.h"
#include "fixture/orb_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ForeignChange {
  const char* label;
  const char* sender_does;   // shell commands the sender runs in the network directory
  const char* first_packets; // where the file list request to node 1 ends up
  const char* last_packets;  // where the request to node 12 after the send must go
  std::size_t last_count;    // packets in that file after the run
};

constexpr ForeignChange kChanges[] = {
    {"the packet file taken away", "mv P-ORB-1.NET ROUTED.NET", "ROUTED.NET", "P-ORB-1.NET", 1},
    {"the packet file spelt in small letters", "mv P-ORB-1.NET p-orb-1.net", "p-orb-1.net",
     "p-orb-1.net", 2},
};

std::vector<std::uint16_t> requested_nodes(const std::vector<fixture::Packet>& packets) {
  std::vector<std::uint16_t> nodes;
  for (const fixture::Packet& packet : packets) {
    nodes.push_back(packet.header.to_node);
  }
  return nodes;
}

TEST(ForeignChangesRun, NamesChangedByAnotherProgramDuringARunAreFollowed) {
  for (const ForeignChange& change : kChanges) {
    SCOPED_TRACE(change.label);
    fixture::FixtureBbs bbs;
    fixture::write_bytes(bbs.directory(1) / "SHARED.ZIP", std::string_view("payload"));
    fixture::write_bytes(bbs.net_file("HERALD.EXE"),
                         std::string("#!/bin/sh\n") + change.sender_does + "\n");
    fs::permissions(bbs.net_file("HERALD.EXE"), fs::perms::owner_all);

    const fixture::OrbRun run =
        fixture::run_orb(bbs.main_dir(), bbs.root(),
                         {"/Q", "/L1", "/SC:\\BBS\\FILES\\GENERAL\\SHARED.ZIP@12", "/L12"});
    ASSERT_EQ(run.exit_code, 0) << run.output;

    const auto last = bbs.packets(change.last_packets);
    ASSERT_TRUE(last.has_value()) << change.last_packets << " is missing or torn\n" << run.output;
    ASSERT_EQ(last->size(), change.last_count) << run.output;
    EXPECT_EQ(requested_nodes(*last).back(), 12);
    const auto first = bbs.packets(change.first_packets);
    ASSERT_TRUE(first.has_value()) << change.first_packets;
    EXPECT_EQ(requested_nodes(*first).front(), 1);

    // No second file of the same name in another spelling.
    int packet_files = 0;
    for (const auto& entry : fs::directory_iterator(bbs.net_dir())) {
      const std::string name = entry.path().filename().string();
      packet_files += name == "P-ORB-1.NET" || name == "p-orb-1.net" ? 1 : 0;
    }
    EXPECT_EQ(packet_files, 1);
  }
}

} // namespace
