/*
 * Checks the conversions between fields, DOS stamps and host times first, then the file functions
 * that rely on them, by descriptor and by DOS path. The file tests work in a temporary directory
 * and compare stamps with even seconds, which survive the trip through the file unchanged.
 */
#include "platform/dos_file_time.h"

#include "fixture/platform_test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(DosFileTime, FieldsPackIntoTheDosWords) {
  struct Case {
    int year, month, day, hour, minute, second;
    bool valid;
    std::uint16_t date, time;
  };
  // Valid rows sit on the edges of the range and on a leap day; each invalid row breaks one field,
  // such as 29 February in 1997. Their zero words are placeholders that are not compared.
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, true, 0x0021, 0x0000},
      {2005, 2, 18, 14, 5, 9, true, (25 << 9) | (2 << 5) | 18, (14 << 11) | (5 << 5) | 4},
      {2107, 12, 31, 23, 59, 59, true, (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29},
      {1996, 2, 29, 12, 0, 0, true, (16 << 9) | (2 << 5) | 29, 12 << 11},
      {1997, 2, 29, 12, 0, 0, false, 0, 0},
      {1979, 12, 31, 0, 0, 0, false, 0, 0},
      {2108, 1, 1, 0, 0, 0, false, 0, 0},
      {2000, 13, 1, 0, 0, 0, false, 0, 0},
      {2000, 4, 31, 0, 0, 0, false, 0, 0},
      {2000, 1, 0, 0, 0, 0, false, 0, 0},
      {2000, 1, 1, 24, 0, 0, false, 0, 0},
      {2000, 1, 1, 0, 60, 0, false, 0, 0},
      {2000, 1, 1, 0, 0, 60, false, 0, 0},
  };
  for (const auto& test : cases) {
    auto stamp = platform::make_dos_date_time(test.year, test.month, test.day, test.hour,
                                              test.minute, test.second);
    ASSERT_EQ(stamp.has_value(), test.valid)
        << test.year << "-" << test.month << "-" << test.day << " " << test.hour << ":"
        << test.minute << ":" << test.second;
    if (stamp) {
      EXPECT_EQ(stamp->date, test.date) << test.year << "-" << test.month << "-" << test.day;
      EXPECT_EQ(stamp->time, test.time) << test.hour << ":" << test.minute << ":" << test.second;
    }
  }
}

TEST(DosFileTime, HostTimesConvertInLocalTimeInTwoSecondSteps) {
  std::tm local{};
  // tm counts years from 1900 and months from 0, so 105 and 1 mean February 2005.
  local.tm_year = 105;
  local.tm_mon = 1;
  local.tm_mday = 18;
  local.tm_hour = 14;
  local.tm_min = 5;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  std::time_t when = mktime(&local);
  auto stamp = platform::dos_date_time_from(when);
  EXPECT_EQ(stamp, platform::make_dos_date_time(2005, 2, 18, 14, 5, 8));
  // Second 9 is stored as 4 and comes back as 8, one second before the original time.
  EXPECT_EQ(platform::time_from_dos(stamp), when - 1);

  // Time 0 falls around the start of 1970 in every time zone, well below the lower limit.
  EXPECT_EQ(platform::dos_date_time_from(0), platform::make_dos_date_time(1980, 1, 1, 0, 0, 0))
      << "times before 1980 are clamped";
  EXPECT_EQ(platform::time_from_dos({0, 0}), -1) << "day 0 of month 0 is no date";
}

TEST(DosFileTime, AHandlesTimeIsSetAndRead) {
  platform_test::TempDir tmp;
  platform_test::write_file(tmp / "f", "x");
  // One write-only descriptor serves both calls, since fstat needs no read access.
  int fd = open((tmp / "f").c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  auto stamp = platform::make_dos_date_time(1997, 2, 18, 23, 59, 58);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(platform::set_file_date_time(fd, *stamp), 0);
  EXPECT_EQ(platform::get_file_date_time(fd), stamp);
  // The zero stamp is refused before the file is touched, so the next read still gives the earlier
  // time.
  EXPECT_EQ(platform::set_file_date_time(fd, {0, 0}), -1);
  EXPECT_EQ(platform::get_file_date_time(fd), stamp) << "a bad stamp leaves the time as it was";
  close(fd);
  EXPECT_EQ(platform::set_file_date_time(-1, *stamp), -1);
  EXPECT_EQ(platform::get_file_date_time(-1), std::nullopt);
}

TEST(DosFileTime, ByDosPath) {
  platform_test::TempDir tmp;
  platform_test::DosStateGuard guard;
  // Drive C: becomes the temporary directory, so the DOS paths below lead to the file written
  // there.
  platform::set_drive_map(platform_test::drive_c_at(tmp.path()));
  platform_test::write_file(tmp / "Lists/L1.FTS", "x");
  auto stamp = platform::make_dos_date_time(2005, 2, 18, 14, 5, 8);
  ASSERT_TRUE(stamp);
  // Both spellings differ in case from the stored Lists/L1.FTS, so the test passes only if the
  // path lookup ignores case.
  EXPECT_EQ(platform::set_file_date_time("C:\\LISTS\\l1.fts", *stamp), 0);
  EXPECT_EQ(platform::get_file_date_time("c:\\lists\\L1.FTS"), stamp);
  // Setting a time does not create a missing file.
  EXPECT_EQ(platform::set_file_date_time("C:\\LISTS\\MISSING", *stamp), -1);
  EXPECT_EQ(platform::get_file_date_time("C:\\LISTS\\MISSING"), std::nullopt);
  EXPECT_EQ(platform::get_file_date_time(nullptr), std::nullopt);
}
