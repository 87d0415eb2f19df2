/*
 * Checks DOS-style file searching against a real temporary directory tree mapped as drive C:. The
 * first test exercises the name matcher alone, from a table of patterns. The others share a
 * fixture that maps the drive and fills Net with regular files, a directory, a FIFO and a dangling
 * link, then search it through FindSearch or list_directory. The last test maps a second drive to
 * a missing directory and counts the calls to the critical error hook.
 */
#include "platform/dos_find.h"

#include "fixture/platform_test_support.h"
#include "platform/critical_error.h"
#include "platform/dos_file_time.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using platform::FindSearch;
using platform_test::TempDir;
using platform_test::write_file;

TEST(DosFind, WildcardsMatchTheWholeNameWithoutCase) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  // A final ".*" also accepts a name with no point, so "README.*" takes README but not READMEX. A
  // final "." gets no such allowance: "*." refuses README. "?" stands for exactly one character,
  // so "L?.FTS" refuses both L.FTS and L12.FTS.
  const Case cases[] = {
      {"*.*", "L1234.FTS", true},
      {"*.*", "README", true},
      {"*.*", ".profile", true},
      {"*", "a.b.c", true},
      {"L*.FTS", "L1234.FTS", true},
      {"L*.FTS", "l99.fts", true},
      {"L*.FTS", "L.FTS", true},
      {"L*.FTS", "XL1.FTS", false},
      {"L*.FTS", "L1.FTS.BAK", false},
      {"L*.FTS", "L1.FT", false},
      {"L?.FTS", "L1.FTS", true},
      {"L?.FTS", "L12.FTS", false},
      {"L?.FTS", "L.FTS", false},
      {"*.ZIP", "archive.zip", true},
      {"*.ZIP", "zip", false},
      {"FDL*.MRK", "fdl12.mrk", true},
      {"*A*B*", "xxAyyBzz", true},
      {"*A*B*", "xxByyAzz", false},
      {"CONFIG.DAT", "config.dat", true},
      {"CONFIG.DAT", "CONFIG.DA", false},
      {"README.*", "README", true},
      {"README.*", "README.TXT", true},
      {"README.*", "READMEX", false},
      {"*.", "README", false},
      {"", "", true},
      {"", "a", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(platform::dos_name_matches(test.pattern, test.name), test.matches)
        << "pattern " << test.pattern << " name " << test.name;
  }
}

class DosFindTree : public testing::Test {
protected:
  void SetUp() override {
    // set_drive_map also drops the remembered drive directories and cached names, so nothing
    // resolved under an earlier map can answer here.
    platform::set_drive_map(platform_test::drive_c_at(tmp.path()));
    write_file(tmp / "Net/L1234.FTS", "12345");
    write_file(tmp / "Net/l99.fts", "");
    write_file(tmp / "Net/.hidden.fts", "x");
    write_file(tmp / "Net/README", "x");
    // The file inside makes L5.FTS a directory whose own name fits L*.FTS, so only its type can
    // keep it out of a plain file search.
    write_file(tmp / "Net/L5.FTS/inside", "a directory named like a list");
    // The FIFO and the dangling link also fit L*.FTS, yet no expected list holds them, even when
    // directories are asked for.
    ASSERT_EQ(mkfifo((tmp / "Net/L7.FTS").c_str(), 0600), 0);
    ASSERT_EQ(symlink("nowhere", (tmp / "Net/L8.FTS").c_str()), 0);
  }

  // A failed find_first ends the loop at once, so a bad path and a pattern without matches both
  // give an empty vector.
  static std::vector<std::string> names(const std::string& pattern, unsigned attributes) {
    std::vector<std::string> found;
    FindSearch search;
    for (int r = search.find_first(pattern, attributes); r == 0; r = search.find_next()) {
      found.push_back(search.found().name);
    }
    return found;
  }

  // Members are destroyed in reverse order, so the directory still exists while guard's destructor
  // runs.
  TempDir tmp;
  platform_test::DosStateGuard guard;
};

TEST_F(DosFindTree, FindsRegularFilesSortedAndDirectoriesOnlyWhenAsked) {
  using V = std::vector<std::string>;
  EXPECT_EQ(names("C:\\NET\\L*.FTS", platform::kAttrNormal), (V{"L1234.FTS", "l99.fts"}));
  EXPECT_EQ(names("c:/net/l*.fts", platform::kAttrNormal | platform::kAttrHidden),
            (V{"L1234.FTS", "l99.fts"}));
  // The directory attribute adds to the regular files instead of replacing them.
  EXPECT_EQ(names("C:\\NET\\L*.FTS", platform::kAttrDirectory),
            (V{"L1234.FTS", "L5.FTS", "l99.fts"}));
  // A leading point does not hide a file: .hidden.fts is returned without kAttrHidden.
  EXPECT_EQ(names("C:\\NET\\*.*", platform::kAttrNormal),
            (V{".hidden.fts", "L1234.FTS", "l99.fts", "README"}));
  EXPECT_EQ(names("C:\\NET\\readme", platform::kAttrNormal), (V{"README"}));
  EXPECT_EQ(names("C:\\NET\\L5.FTS", platform::kAttrNormal), V{});
  EXPECT_EQ(names("C:\\NET\\L5.FTS", platform::kAttrDirectory), (V{"L5.FTS"}));
  EXPECT_EQ(names("C:\\NET\\X*.*", platform::kAttrNormal), V{});
  EXPECT_EQ(names("C:\\NOWHERE\\*.*", platform::kAttrNormal), V{});
  EXPECT_EQ(names("C:\\NET\\", platform::kAttrNormal), V{});
  EXPECT_EQ(names("Q:\\*.*", platform::kAttrNormal), V{});
  // As a wildcard, eighty stars would match everything; the path of 7 + 80 = 87 characters must
  // give nothing instead.
  EXPECT_EQ(names("C:\\NET\\" + std::string(80, '*'), platform::kAttrNormal), V{});
}

// Matches come in the order of their names without regard to case; names that differ only
// in case come in byte order.
TEST_F(DosFindTree, NamesSortWithoutCaseAndThenByTheirBytes) {
  // The names are created out of order, and "ab" and "AB" need a file system that tells case
  // apart.
  for (const char* name : {"ab", "b.TXT", "AB", "B", "a", "Ab1"}) {
    write_file(tmp / ("Sort/" + std::string(name)), "");
  }
  EXPECT_EQ(names("C:\\SORT\\*.*", platform::kAttrNormal),
            (std::vector<std::string>{"a", "AB", "ab", "Ab1", "B", "b.TXT"}));
}

TEST_F(DosFindTree, ResultsCarrySizeAttributeAndDosTime) {
  const std::string file = tmp / "Net/L1234.FTS";
  // UTIME_OMIT leaves the access time alone; only the modification time in times[1] is set.
  timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
  // DOS times count in two-second steps, so the even 8 seconds survive the round trip.
  auto stamp = platform::make_dos_date_time(2005, 2, 18, 14, 5, 8);
  ASSERT_TRUE(stamp);
  times[1].tv_sec = platform::time_from_dos(*stamp);
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);

  FindSearch search;
  EXPECT_EQ(search.found().name, "") << "nothing found before the first search";
  ASSERT_EQ(search.find_first("C:\\NET\\L1*.*", platform::kAttrNormal), 0);
  EXPECT_EQ(search.found().name, "L1234.FTS");
  EXPECT_EQ(search.found().size, 5u);
  EXPECT_EQ(search.found().attribute, platform::kAttrReadOnly);
  EXPECT_EQ(search.found().date, stamp->date);
  EXPECT_EQ(search.found().time, stamp->time);
  // The second call checks that an exhausted search stays exhausted.
  EXPECT_EQ(search.find_next(), -1);
  EXPECT_EQ(search.find_next(), -1);
}

TEST_F(DosFindTree, TheFilePickerListingHasMatchesAndEveryDirectory) {
  write_file(tmp / "Net/Sub/x", "");
  std::vector<platform::DirectoryEntry> entries;
  ASSERT_EQ(platform::list_directory("C:\\NET\\*.FTS", entries), 0);
  std::vector<std::string> shown;
  for (const auto& entry : entries) {
    shown.push_back(entry.name + (entry.is_directory ? "\\" : ""));
  }
  // Sub is listed although it does not fit *.FTS, and L5.FTS, which is both a match and a
  // directory, appears once.
  EXPECT_EQ(shown, (std::vector<std::string>{"..\\", ".hidden.fts", "L1234.FTS", "L5.FTS\\",
                                             "l99.fts", "Sub\\"}));
  ASSERT_EQ(platform::list_directory("C:\\*.*", entries), 0);
  ASSERT_EQ(entries.size(), 1u) << "no way up from the drive's root";
  EXPECT_EQ(entries[0].name, "Net");
  EXPECT_EQ(platform::list_directory("C:\\NOWHERE\\*.*", entries), -1);
  // The vector still held Net from the listing before, so a failed call must clear it.
  EXPECT_TRUE(entries.empty());
}

namespace {

std::vector<int> hook_calls;
void record_hook(int drive) {
  hook_calls.push_back(drive);
}

} // namespace

TEST_F(DosFindTree, ADriveThatIsNotReadyGoesThroughTheCriticalErrorHook) {
  platform::DriveMap map = platform_test::drive_c_at(tmp.path());
  // The directory is never created: set_root keeps the path when realpath fails, which leaves A:
  // mapped but not ready.
  map.set_root(0, tmp / "no-diskette");
  platform::set_drive_map(map);
  std::vector<platform::DirectoryEntry> entries;
  hook_calls.clear();
  EXPECT_EQ(platform::list_directory("A:\\*.*", entries), -1) << "no hook: the listing just fails";
  auto previous = platform::set_critical_error_hook(record_hook);
  EXPECT_EQ(platform::list_directory("A:\\*.*", entries), -1);
  FindSearch search;
  EXPECT_EQ(search.find_first("A:\\*.*", platform::kAttrNormal), -1);
  EXPECT_EQ(search.find_first("A:\\FILE.TXT", platform::kAttrNormal), -1);
  EXPECT_EQ(platform::list_directory("C:\\NOWHERE\\*.*", entries), -1)
      << "a missing directory on a ready drive is no critical error";
  EXPECT_EQ(platform::list_directory("B:\\*.*", entries), -1) << "an unmapped drive neither";
  // The checks above are EXPECTs, which do not leave the test on failure, so the previous hook is
  // put back even then.
  platform::set_critical_error_hook(previous);
  // Drive 0 is A:. The three calls are one listing and two searches made while the hook was set;
  // C:\NOWHERE and B: add none.
  EXPECT_EQ(hook_calls, (std::vector<int>{0, 0, 0}));
}
