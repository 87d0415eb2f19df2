/*
 * Checks the start values against tables of fixed times, directories and arguments. The directory
 * test maps two drives into a temporary tree and moves the whole process through it, since
 * make_home_dir takes no path but asks for the current directory.
 */
#include "fixture/fixture_files.h"
#include "platform/dos_path.h"
#include "services/start_values.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace services {

namespace fs = std::filesystem;

namespace {

TEST(StartValues, CurrDateCountsYearsFrom1980) {
  // The stamp is in local time, so the zone is fixed to UTC.
  setenv("TZ", "UTC0", 1);
  tzset();
  struct Case {
    std::time_t when;
    const char* expected;
  };
  // The years 1998, 1999 and 2005 give 18, 19 and 25, so the turn of the century needs no special
  // case.
  const std::vector<Case> cases = {
      {856274709, "02/18/17/14/05/09"},  // 1997-02-18 14:05:09
      {915148799, "12/31/18/23/59/59"},  // 1998-12-31 23:59:59
      {930787200, "07/01/19/00/00/00"},  // 1999-07-01
      {1104537600, "01/01/25/00/00/00"}, // 2005-01-01
  };
  for (const Case& c : cases) {
    EXPECT_EQ(make_curr_date(c.when), c.expected) << c.when;
  }
}

TEST(StartValues, HomeDirIsTheDosFormOfTheCurrentDirectory) {
  const fixture::TempTree tree;
  // Links are resolved so that the mapped roots match the current directory as the system reports
  // it.
  const fs::path root = fs::canonical(tree.root());
  fs::create_directories(root / "c" / "BBS" / "KESTREL");
  fs::create_directories(root / "d");
  platform::DriveMap map;
  map.set_root(2, (root / "c").string());
  map.set_root(3, (root / "d").string());
  platform::set_drive_map(map);

  struct Case {
    fs::path cwd;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {root / "c", "C:\\"},
      {root / "c" / "BBS", "C:\\BBS\\"},
      {root / "c" / "BBS" / "KESTREL", "C:\\BBS\\KESTREL\\"},
      {root / "d", "D:\\"},
      {root, ""}, // on no mapped drive
  };
  for (const Case& c : cases) {
    fs::current_path(c.cwd);
    EXPECT_EQ(make_home_dir(), c.expected) << c.cwd;
  }
  // The tree goes away at the end of the test, so the process must leave it first.
  fs::current_path(fs::temp_directory_path());
}

TEST(StartValues, HelpAndOpeningArguments) {
  struct Case {
    const char* argument;
    bool help;
    bool opening;
  };
  const std::vector<Case> cases = {
      {"/?", true, false}, {"?", true, false},    {"-?", true, false}, {"/??", false, false},
      {"/!", false, true}, {"-!", false, true},   {"!", false, false}, {"/Q", false, false},
      {"", false, false},  {"/L1", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_help_argument(c.argument), c.help) << '"' << c.argument << '"';
    EXPECT_EQ(is_opening_argument(c.argument), c.opening) << '"' << c.argument << '"';
  }
}

} // namespace

} // namespace services
