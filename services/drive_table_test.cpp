/*
 * Checks the drive table against a map with existing roots, a missing root and unmapped letters.
 */
#include "fixture/fixture_files.h"
#include "platform/dos_path.h"
#include "services/drive_table.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace services {

namespace fs = std::filesystem;

TEST(DriveTable, ListsTheMappedDrivesWhoseRootsExist) {
  const fixture::TempTree tree;
  // The current directory is reported with links resolved, so the mapped roots are resolved too
  // and can be matched with it.
  const fs::path root = fs::canonical(tree.root());
  const fs::path saved_directory = fs::current_path();
  fs::create_directories(root / "a");
  fs::create_directories(root / "c");
  fs::create_directories(root / "z");
  platform::DriveMap map;
  map.set_root(0, (root / "a").string());
  map.set_root(2, (root / "c").string());
  // This root is never created, so drive 4 must stay out of the table although it is mapped.
  map.set_root(4, (root / "missing").string());
  map.set_root(25, (root / "z").string());
  platform::set_drive_map(map);
  fs::current_path(root / "c");

  make_drive_list();
  ASSERT_EQ(drive_table.numdrives, 3);
  EXPECT_EQ(drive_table.drivelist[0], 0);
  EXPECT_EQ(drive_table.drivelist[1], 2);
  EXPECT_EQ(drive_table.drivelist[2], 25);
  for (const int drive : {0, 2, 25}) {
    EXPECT_TRUE(check_drive(drive)) << drive;
  }
  for (const int drive : {1, 3, 4, 24, -1, 26}) {
    EXPECT_FALSE(check_drive(drive)) << drive;
  }
  EXPECT_EQ(platform::current_drive(), 2) << "the current drive stays";

  // Leaves the temporary tree before it is removed.
  fs::current_path(saved_directory);
}

} // namespace services
