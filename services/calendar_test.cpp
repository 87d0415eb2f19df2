/*
 * Tests the calendar functions, the critical error handler and the zero-filled allocation. The
 * date functions run over tables of cases, and a mismatch prints the case that failed. The file
 * date tests work on real files in a temporary tree mapped as a DOS drive: they go in through the
 * DOS path and use the host path to prepare or check the result. A drive map or error hook set by
 * a test stays in force after it, so each test that sets one resets or clears it before it ends.
 */
#include "services/calendar.h"

#include "fixture/fixture_files.h"
#include "kit/window_kit.h"
#include "platform/critical_error.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace services {

namespace {

// Comparing dates as text checks all three fields at once and makes a mismatch readable, e.g. {2,
// 18, 1997} becomes "2/18/1997".
std::string show(GregorianDate date) {
  return std::to_string(date.month) + "/" + std::to_string(date.day) + "/" +
         std::to_string(date.year);
}

// A temporary directory mapped as drive C:, removed afterwards with the drive map reset.
class CalendarFiles : public testing::Test {
protected:
  void SetUp() override {
    dir_ = tree_.root().string();
    platform::DriveMap map;
    // Drive numbers count from 0 for A:, so 2 is C:.
    map.set_root(2, dir_);
    platform::set_drive_map(map);
  }
  // Runs before tree_ is destroyed, so the map no longer points into the directory when that goes
  // away.
  void TearDown() override { platform::set_drive_map(platform::DriveMap::from_environment()); }

  std::string make_file(const std::string& name) {
    // The temporary stream closes at the end of this statement, so no late flush can move the
    // modification time a test sets afterwards.
    std::ofstream(dir_ + "/" + name) << "x";
    return dir_ + "/" + name;
  }

  fixture::TempTree tree_;
  std::string dir_;
};

// A file that cannot be examined gives an all-zero result, which reads as the year 1900 and so
// fails the comparisons instead of passing by chance.
std::tm modification_time(const std::string& path) {
  struct stat st {};
  std::tm local{};
  if (stat(path.c_str(), &st) == 0) {
    localtime_r(&st.st_mtime, &local);
  }
  return local;
}

// The time of a local date and time written "YYYY-MM-DD HH:MM:SS".
std::time_t local_epoch(const char* text) {
  std::tm local{};
  strptime(text, "%Y-%m-%d %H:%M:%S", &local);
  // -1 lets mktime work out whether daylight saving applies; the 0 from the initialisation would
  // claim standard time and put summer times off.
  local.tm_isdst = -1;
  return mktime(&local);
}

void set_modification_time(const std::string& path, std::time_t when) {
  // The access time comes first and the modification time second; both get whole seconds.
  timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

} // namespace

TEST(Calendar, LeapYears) {
  struct Case {
    int year;
    int leap;
  };
  // Century years are the edge: 1900 and 2100 divide by 100 but not by 400 and are common years,
  // while 2000 and 2400 are leap years.
  const Case cases[] = {{1900, 0}, {2000, 1}, {1996, 1}, {1997, 0}, {2100, 0}, {2400, 1}, {4, 1}};
  for (const auto& test : cases) {
    EXPECT_EQ(isleap(test.year), test.leap) << "year " << test.year;
  }
}

TEST(Calendar, DayOfTheYearAndItsErrors) {
  struct Case {
    GregorianDate date;
    int yday;
  };
  // Valid dates give 1 to 366, e.g. 3/1/1996 is 31 + 29 + 1 = 61. A bad day gives -4, a bad month
  // -3 and a bad year -2. The cases with two errors fix which one wins: {13, 0, 1997} and {2, 30,
  // -1} report the day, {13, 1, -1} the month.
  const Case cases[] = {
      {{1, 1, 1997}, 1},   {{2, 29, 1997}, -4},   {{2, 29, 1996}, 60},   {{3, 1, 1996}, 61},
      {{3, 1, 1997}, 60},  {{12, 31, 1996}, 366}, {{12, 31, 1997}, 365}, {{2, 29, 1900}, -4},
      {{2, 29, 2000}, 60}, {{4, 31, 1997}, -4},   {{4, 30, 1997}, 120},  {{1, 32, 1997}, -4},
      {{13, 1, 1997}, -3}, {{0, 1, 1997}, -3},    {{13, 0, 1997}, -4},   {{1, 0, 1997}, -4},
      {{1, -5, 1997}, -4}, {{6, 1, -1}, -2},      {{13, 1, -1}, -3},     {{2, 30, -1}, -4},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(gregtoyday(test.date), test.yday) << show(test.date);
  }
}

TEST(Calendar, DayNumbers) {
  EXPECT_EQ(gregtojday({1, 1, 1}), 1);
  // 1996 full years come before this date: 1996 * 365 = 728540 days plus 499 - 19 + 4 = 484 leap
  // days, and the day itself makes 729025.
  EXPECT_EQ(gregtojday({1, 1, 1997}), 729025);
  EXPECT_EQ(gregtojday({1, 1, 2000}) - gregtojday({12, 31, 1999}), 1);
  // February 29 lies between the two dates in 2000 but not in 1900, hence 2 here and 1 below.
  EXPECT_EQ(gregtojday({3, 1, 2000}) - gregtojday({2, 28, 2000}), 2);
  EXPECT_EQ(gregtojday({3, 1, 1900}) - gregtojday({2, 28, 1900}), 1);
  EXPECT_EQ(gregtojday({2, 18, 1998}) - gregtojday({2, 18, 1997}), 365);
  EXPECT_EQ(gregtojday({12, 31, 9999}), 3652059);
  // An invalid date yields the same negative codes as gregtoyday, so a result below 1 is an error
  // and not a day number.
  EXPECT_EQ(gregtojday({2, 29, 1997}), -4);
  EXPECT_EQ(gregtojday({13, 1, 1997}), -3);
  EXPECT_EQ(gregtojday({1, 1, -1}), -2);
}

TEST(Calendar, TwoDigitYearsAroundThePivot) {
  struct Case {
    const char* text;
    int pivot;
    int year;
  };
  // A two-digit year lands in the hundred years from pivot - 49 to pivot + 50: with 2000, "50" is
  // 2050 and "51" is 1951; with 1950, "00" is 2000 and "10" is 1910. Four-digit years pass
  // unchanged, and a pivot of 0 or -1 leaves "97" as 97.
  const Case cases[] = {
      {"97", 2000, 1997},  {"00", 2000, 2000},    {"50", 2000, 2050},   {"51", 2000, 1951},
      {"99", 2000, 1999},  {"0", 2000, 2000},     {"1997", 2000, 1997}, {"2005", 2000, 2005},
      {" 97", 2000, 1997}, {" 1997", 2000, 1997}, {"97", 0, 97},        {"97", -1, 97},
      {"10", 1950, 1910},  {"00", 1950, 2000},    {"60", 1950, 1960},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(yytoyear(test.text, test.pivot), test.year)
        << "text \"" << test.text << "\" pivot " << test.pivot;
  }
  EXPECT_EQ(yytoyear(nullptr, 2000), 0);
}

TEST(Calendar, DateTextsAreParsed) {
  struct Case {
    const char* text;
    GregorianDate date;
  };
  // Slash, hyphen and full stop all separate the parts. A part that is absent counts as 0, so "2/"
  // gives day 0 and the year 2000 through the pivot; such a date is one that gregtoyday refuses
  // with -4.
  const Case cases[] = {
      {"2/18/97", {2, 18, 1997}},   {"02/18/97", {2, 18, 1997}}, {"02-18-1997", {2, 18, 1997}},
      {"12.31.00", {12, 31, 2000}}, {" 2/18/97", {2, 18, 1997}}, {"1/1/51", {1, 1, 1951}},
      {"2", {2, 0, 2000}},          {"2/", {2, 0, 2000}},        {"", {0, 0, 2000}},
  };
  for (const auto& test : cases) {
    GregorianDate got = mmddyyyytogreg(test.text, 2000);
    EXPECT_EQ(show(got), show(test.date)) << "text \"" << test.text << "\"";
  }
}

TEST_F(CalendarFiles, FileDateGivesMonthDayAndTwoDigitYear) {
  std::string file = make_file("L1.FTS");
  set_modification_time(file, local_epoch("2005-02-18 12:00:00"));
  // The lower-case DOS name must find the upper-case host file.
  EXPECT_STREQ(filedate("C:\\l1.fts"), "02/18/05");
  set_modification_time(file, local_epoch("1999-12-31 23:59:59"));
  EXPECT_STREQ(filedate("C:\\L1.FTS"), "12/31/99");
  // A missing file, an unmapped drive, a null path and a directory all give an empty text, not a
  // null pointer.
  EXPECT_STREQ(filedate("C:\\MISSING.FTS"), "");
  EXPECT_STREQ(filedate("Q:\\L1.FTS"), "");
  EXPECT_STREQ(filedate(nullptr), "");
  std::filesystem::create_directory(dir_ + "/ADIR");
  EXPECT_STREQ(filedate("C:\\ADIR"), "") << "a directory is no file";
}

TEST_F(CalendarFiles, SetFileDateUsesTheStartTimeInTwoSecondSteps) {
  std::string file = make_file("L2.FTS");
  // The stamp holds month, day, years since 1980, hour, minute and second: 25 means 2005. Seconds
  // are kept in steps of two, so 9 becomes 8.
  setfiledate("C:\\L2.FTS", "02/18/25/14/05/09");
  std::tm local = modification_time(file);
  EXPECT_EQ(local.tm_year + 1900, 2005);
  EXPECT_EQ(local.tm_mon + 1, 2);
  EXPECT_EQ(local.tm_mday, 18);
  EXPECT_EQ(local.tm_hour, 14);
  EXPECT_EQ(local.tm_min, 5);
  EXPECT_EQ(local.tm_sec, 8);
  EXPECT_STREQ(filedate("C:\\L2.FTS"), "02/18/05");

  // A known old time goes on the file before each bad stamp, so even a partly applied stamp would
  // show. The list covers month 13, February 30, hour 24 and a stamp without seconds.
  const std::time_t before = local_epoch("2001-01-01 00:00:00");
  for (const char* bad : {"13/18/25/14/05/09", "02/30/25/14/05/09", "02/18/25/24/05/09",
                          "02/18/25/14/05", "", "garbage"}) {
    set_modification_time(file, before);
    setfiledate("C:\\L2.FTS", bad);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, before) << "stamp \"" << bad << "\"";
  }
  // Setting the date of a missing file must not create it, and null arguments must simply return.
  setfiledate("C:\\MISSING.FTS", "02/18/25/14/05/09");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/MISSING.FTS"));
  setfiledate(nullptr, "02/18/25/14/05/09");
  setfiledate("C:\\L2.FTS", nullptr);
}

namespace {

int other_hook_calls = 0;
// Plays the handler that was in place before install_24, with an address the test can recognise.
void other_hook(int) {
  ++other_hook_calls;
}

} // namespace

TEST(CriticalErrorHandler, NestedInstallsKeepTheFirstSavedHandler) {
  platform::set_critical_error_hook(other_hook);
  install_24();
  auto ours = platform::critical_error_hook();
  EXPECT_NE(ours, &other_hook);
  EXPECT_NE(ours, nullptr);
  // The second install must not save our own handler as the previous one, or the uninstall would
  // put ours back. A single uninstall undoes both installs.
  install_24();
  EXPECT_EQ(platform::critical_error_hook(), ours);
  uninstall_24();
  EXPECT_EQ(platform::critical_error_hook(), &other_hook);
  uninstall_24();
  EXPECT_EQ(platform::critical_error_hook(), &other_hook) << "removing twice changes nothing";
  // With nothing installed, uninstall_24 must leave the null hook alone and not bring back the
  // handler saved earlier.
  platform::set_critical_error_hook(nullptr);
  uninstall_24();
  EXPECT_EQ(platform::critical_error_hook(), nullptr) << "removing without installing";
}

TEST(CriticalErrorHandler, ADriveThatIsNotReadyShowsTheMessageThenFails) {
  kit::use_test_backend();
  const fixture::TempTree tree;
  const std::string pattern = tree.root().string();
  platform::DriveMap map;
  map.set_root(2, pattern);
  // A: is mapped to a directory that does not exist, which is how a drive without a diskette looks
  // here.
  map.set_root(0, pattern + "/no-diskette");
  platform::set_drive_map(map);
  // Queued beforehand, since the message waits for a key during list_directory.
  kit::push_keys({kit::kKeyEnter});
  install_24();
  std::vector<platform::DirectoryEntry> entries;
  int result = platform::list_directory("A:\\*.*", entries);
  uninstall_24();
  // The map is reset before the checks, so a failing ASSERT cannot leave it behind for later
  // tests.
  platform::set_drive_map(platform::DriveMap::from_environment());
  EXPECT_EQ(result, -1);
  ASSERT_EQ(kit::key_wait_screens().size(), 1u);
  EXPECT_TRUE(kit::key_wait_screens()[0].contains("Drive Not Ready!  Operation Cancelled!"));
  EXPECT_EQ(kit::bell_count(), 1);
}

TEST(Malloca, OneByteMoreZeroFilled) {
  auto block = malloca(10);
  ASSERT_NE(block, nullptr);
  // The upper bound is inclusive: a request for 10 bytes gives 11 zero bytes, 0 to 10. A request
  // for 0 is still valid, and a negative one gives null.
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(block[i], 0) << "byte " << i;
  }
  EXPECT_NE(malloca(0), nullptr);
  EXPECT_EQ(malloca(-1), nullptr);
}

} // namespace services
