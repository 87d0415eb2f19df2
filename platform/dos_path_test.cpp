/*
 * Checks how DOS paths turn into host paths and back, first as pure text and then against real
 * files. The mapping tests use tables of inputs and expected results, with roots that need not
 * exist. The resolver tests build a small tree under C:, resolve a name, change the tree through
 * the platform's own calls or behind its back, and resolve again to see whether a remembered
 * listing was used or the directory was read anew. The drive tests move the process's current
 * directory between two roots. Drive map, cached listings, current directory and environment
 * belong to the whole process, so the order of steps inside a test matters.
 */
#include "platform/dos_path.h"

#include "platform/dos_file_ops.h"

#include "fixture/platform_test_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::DriveDirectories;
using platform::DriveMap;
using platform_test::TempDir;
using platform_test::write_file;

namespace {

// Roots that do not exist, so they are taken as written.
DriveMap sample_map() {
  DriveMap map;
  // The trailing slash is there to be dropped: the tables expect paths that start with
  // "/srv/orb-no-such/bbs". Index 2 is C: and index 3 is D:.
  map.set_root(2, "/srv/orb-no-such/bbs/");
  map.set_root(3, "/mnt/orb-no-such-d");
  return map;
}

// Flattens the mapped base and components into one string, so that a table row can hold either the
// expected host path or nullopt for a path that must be refused.
std::optional<std::string> mapped(std::string_view dos, const DriveMap& map, std::string_view cwd,
                                  const DriveDirectories& dirs = {}) {
  auto path = platform::map_dos_path(dos, map, cwd, dirs);
  if (!path) {
    return std::nullopt;
  }
  return path->joined();
}

// Clears A to Z so that DriveMap::from_environment sees nothing but what the test sets itself. The
// values that were there are not put back.
void unset_drive_variables() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("ORB_DRIVE_") + letter;
    unsetenv(name.c_str());
  }
}

} // namespace

TEST(DosPathMapping, PathsMapOntoDriveRootsAndTheCurrentDirectory) {
  const std::string c = "/srv/orb-no-such/bbs";
  // Lies two levels below the root of C:, which makes C: the drive of paths that start with a
  // separator and lets "C:FILE.TXT" continue from here.
  const std::string cwd = c + "/BBS/KESTREL";
  DriveDirectories dirs{};
  // D: is not the current drive, so its relative paths start here: "d:a.zip" gives UPLOAD/a.zip,
  // and in "D:..\..\X" the first ".." reaches the root of D: and the second stays there.
  dirs[3] = "/mnt/orb-no-such-d/UPLOAD";
  struct Case {
    std::string dos;
    std::optional<std::string> host;
  };
  // The last two rows sit on either side of the length limit: "C:\" and 76 letters make 79
  // characters and pass, 77 letters make 80 and fail. Four ".." from a directory two levels down
  // stop at the drive's root, so ETC\PASSWD lands inside it and not in the host's /etc. "C:\"
  // gives the bare root without a slash, while a trailing separator after a name is kept.
  const Case cases[] = {
      {"C:\\BBS\\DATA\\CONFIG.DAT", c + "/BBS/DATA/CONFIG.DAT"},
      {"c:/bbs/data/config.dat", c + "/bbs/data/config.dat"},
      {"C:\\BBS/DATA\\\\X.DAT", c + "/BBS/DATA/X.DAT"},
      {"C:\\BBS\\KESTREL\\", c + "/BBS/KESTREL/"},
      {"C:\\", c},
      {"C:", cwd},
      {"C:FILE.TXT", cwd + "/FILE.TXT"},
      {"\\ORB.LOG", c + "/ORB.LOG"},
      {"/ORB.LOG", c + "/ORB.LOG"},
      {"ZENDAR.CFG", cwd + "/ZENDAR.CFG"},
      {"DATA\\USER.LST", cwd + "/DATA/USER.LST"},
      {".\\A\\.\\B", cwd + "/A/B"},
      {"C:\\FILES\\README.", c + "/FILES/README"},
      {"C:\\FILES.\\README..", c + "/FILES/README"},
      {"..\\DATA", c + "/BBS/DATA"},
      {"..\\..\\..\\..\\ETC\\PASSWD", c + "/ETC/PASSWD"},
      {"C:\\..\\..\\ETC", c + "/ETC"},
      {"C:\\A\\B\\..\\..\\..\\C", c + "/C"},
      {"D:\\FILES\\A.ZIP", "/mnt/orb-no-such-d/FILES/A.ZIP"},
      {"d:a.zip", "/mnt/orb-no-such-d/UPLOAD/a.zip"},
      {"D:..\\..\\X", "/mnt/orb-no-such-d/X"},
      {"E:\\X", std::nullopt},
      {"1:\\X", std::nullopt},
      {"", std::nullopt},
      {"C:\\A*B", std::nullopt},
      {"C:\\A?B", std::nullopt},
      {"C:\\A|B", std::nullopt},
      {"C:\\A\"B", std::nullopt},
      {"C:\\A<B", std::nullopt},
      {"C:\\A:B", std::nullopt},
      {"C:\\A\tB", std::nullopt},
      {"C:\\" + std::string(76, 'N'), c + "/" + std::string(76, 'N')},
      {"C:\\" + std::string(77, 'N'), std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(mapped(test.dos, sample_map(), cwd, dirs), test.host) << "DOS path: " << test.dos;
  }
}

TEST(DosPathMapping, WithoutAnyDriveVariableCIsTheHostRoot) {
  unsetenv("ORB_DRIVE_C");
  unset_drive_variables();
  DriveMap map = DriveMap::from_environment();
  EXPECT_EQ(map.root(2), "/");
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    EXPECT_EQ(map.mapped(drive), drive == 2) << "drive " << drive;
  }
  // With "/" as the root of C:, a native path must come through unchanged, and joining the root to
  // a name must not double the slash.
  EXPECT_EQ(mapped("/etc/hosts", map, "/home"), "/etc/hosts");
  EXPECT_EQ(mapped("C:\\", map, "/home"), "/");
  EXPECT_EQ(mapped("..\\..\\..", map, "/home"), "/");
  EXPECT_EQ(mapped("C:\\..", map, "/home"), "/");
}

TEST(DosPathMapping, DriveVariablesMustBeAbsolute) {
  unset_drive_variables();
  TempDir tmp;
  // The doubled slash, the "sub/.." pair and the trailing slash must all go before the root equals
  // the temporary directory's own path.
  setenv("ORB_DRIVE_D", (tmp.path() + "//sub/../").c_str(), 1);
  setenv("ORB_DRIVE_E", "relative/dir", 1);
  setenv("ORB_DRIVE_F", "", 1);
  DriveMap map = DriveMap::from_environment();
  // The map keeps its own strings, so the variables can go before the checks. The second half of
  // the test then starts with none set.
  unset_drive_variables();
  EXPECT_EQ(map.root(3), tmp.path());
  EXPECT_FALSE(map.mapped(2)) << "C: is only the host root when no drive is set";
  EXPECT_FALSE(map.mapped(4));
  EXPECT_FALSE(map.mapped(5));

  // A rejected value counts as no value: with the relative E: as the one variable set, no drive is
  // mapped and C: falls back to "/".
  setenv("ORB_DRIVE_E", "relative/dir", 1);
  map = DriveMap::from_environment();
  unset_drive_variables();
  EXPECT_EQ(map.root(2), "/") << "no valid drive variable: C: is the host root";
}

TEST(DosPathMapping, RootedPathNeedsACurrentDrive) {
  DriveMap map;
  map.set_root(3, "/mnt/orb-no-such-d");
  // The current directory lies outside D:, the one mapped drive, so there is no root for "\X" to
  // start from.
  EXPECT_EQ(mapped("\\X", map, "/home/sysop"), std::nullopt);
  EXPECT_EQ(mapped("X", map, "/home/sysop"), "/home/sysop/X");
  // A plain relative path needs no drive. With no drive root to stop at, ".." climbs to the host
  // root: three steps up from /home/sysop end at "/", which gives "/X".
  EXPECT_EQ(mapped("..\\..\\..\\X", map, "/home/sysop"), "/X");
}

TEST(DosPathMapping, DriveOfTakesTheLongestRootOnComponentBoundaries) {
  DriveMap map;
  map.set_root(2, "/");
  map.set_root(3, "/srv/orb-no-such");
  map.set_root(4, "/srv/orb-no-such/nested");
  // The same root as D: on purpose: the lower letter wins the tie, so the table expects 3 and not
  // 5.
  map.set_root(5, "/srv/orb-no-such");
  struct Case {
    std::string host;
    int drive;
  };
  // Rows ending in "x" share the text of a root but not a component boundary: "/srv/orb-no-suchx"
  // falls back to "/" on C:, and "nestedx" belongs to the outer root on D:.
  const Case cases[] = {
      {"/", 2},
      {"/srv", 2},
      {"/srv/orb-no-such", 3},
      {"/srv/orb-no-such/x", 3},
      {"/srv/orb-no-suchx", 2},
      {"/srv/orb-no-such/nested", 4},
      {"/srv/orb-no-such/nested/a/b", 4},
      {"/srv/orb-no-such/nestedx", 3},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(map.drive_of(test.host), test.drive) << "host path: " << test.host;
  }
  EXPECT_EQ(DriveMap{}.drive_of("/x"), -1);
}

TEST(DosPathMapping, HostPathsGoBackToDosForm) {
  DriveMap map = sample_map();
  // Z: lies inside the tree of C:, so BBS/NESTED/x must come out as "Z:\x", by the longer root,
  // and not as "C:\BBS\NESTED\x".
  map.set_root(25, "/srv/orb-no-such/bbs/BBS/NESTED");
  const std::string c = "/srv/orb-no-such/bbs";
  struct Case {
    std::string host;
    std::optional<std::string> dos;
  };
  // The limit applies to the DOS form, not to the longer host path: "C:\" with 76 letters is 79
  // characters and fits, with 77 it does not. The relative row starts from the BBS directory
  // passed in the loop below.
  const Case cases[] = {
      {c + "/BBS/KESTREL/", "C:\\BBS\\KESTREL\\"},
      {c + "/BBS/KESTREL", "C:\\BBS\\KESTREL"},
      {c + "/BBS/./DATA/../KESTREL/", "C:\\BBS\\KESTREL\\"},
      {c, "C:\\"},
      {c + "/", "C:\\"},
      {"/mnt/orb-no-such-d/Files/a.zip", "D:\\Files\\a.zip"},
      {c + "/BBS/NESTED/x", "Z:\\x"},
      {"KESTREL/L1.FTS", "C:\\BBS\\KESTREL\\L1.FTS"},
      {"/elsewhere/x", std::nullopt},
      {"", std::nullopt},
      {c + "/" + std::string(76, 'N'), "C:\\" + std::string(76, 'N')},
      {c + "/" + std::string(77, 'N'), std::nullopt},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(platform::host_to_dos_path(test.host, map, c + "/BBS"), test.dos)
        << "host path: " << test.host;
  }
}

TEST(DosPathMapping, MappingAndBackAgree) {
  const DriveMap map = sample_map();
  const std::string cwd = "/srv/orb-no-such/bbs/BBS";
  // These are already in the form the way back produces (capital drive letter, backslashes, no
  // dots), or the text could not come back equal. "C:\" is the special one: its host path has no
  // trailing slash, yet the backslash must return.
  for (std::string dos :
       {"C:\\BBS\\KESTREL\\", "C:\\BBS\\DATA\\CONFIG.DAT", "D:\\A\\B.ZIP", "C:\\"}) {
    auto host = mapped(dos, map, cwd);
    ASSERT_TRUE(host) << dos;
    EXPECT_EQ(platform::host_to_dos_path(*host, map, cwd), dos) << "host path: " << *host;
  }
}

TEST(DosPathMapping, FullDosPathsNameDriveDirectoriesAndNameWithBackslashes) {
  // C: is current in BBS\KESTREL; D: was left in UPLOAD; E: is not mapped.
  const platform::DosDirectoryOf directory_of = [](int drive) -> std::optional<std::string> {
    if (drive == 2) {
      return "BBS\\KESTREL";
    }
    if (drive == 3) {
      return "UPLOAD";
    }
    return std::nullopt;
  };
  struct Case {
    std::string dos;
    std::optional<std::string> full;
  };
  // Here the drive letter is put in capitals, but the names keep their case. "E:\X.ZIP" is whole
  // without asking for a directory, so it works although directory_of gives none for E:, while
  // "E:X.ZIP" has to ask and fails. The row of 90 letters shows that the 79-character limit does
  // not apply to this form.
  const Case cases[] = {
      {"C:\\BBS\\FILES\\X.ZIP", "C:\\BBS\\FILES\\X.ZIP"},
      {"C:/BBS/FILES/X.ZIP", "C:\\BBS\\FILES\\X.ZIP"},
      {"c:/bbs//files\\x.zip", "C:\\bbs\\files\\x.zip"},
      {"/BBS/FILES/X.ZIP", "C:\\BBS\\FILES\\X.ZIP"},
      {"\\BBS\\X.ZIP", "C:\\BBS\\X.ZIP"},
      {"X.ZIP", "C:\\BBS\\KESTREL\\X.ZIP"},
      {"../FILES/SYSOP/SYSOPTL.ZIP", "C:\\BBS\\FILES\\SYSOP\\SYSOPTL.ZIP"},
      {".\\A\\.\\B", "C:\\BBS\\KESTREL\\A\\B"},
      {"..\\..\\..\\..\\ETC\\PASSWD", "C:\\ETC\\PASSWD"},
      {"C:\\..\\X", "C:\\X"},
      {"C:\\BBS\\README.", "C:\\BBS\\README"},
      {"C:X.ZIP", "C:\\BBS\\KESTREL\\X.ZIP"},
      {"d:a.zip", "D:\\UPLOAD\\a.zip"},
      {"D:..\\X", "D:\\X"},
      {"C:\\BBS\\FILES\\", "C:\\BBS\\FILES\\"},
      {"C:\\", "C:\\"},
      {"C:", "C:\\BBS\\KESTREL"},
      {"E:\\X.ZIP", "E:\\X.ZIP"},
      {"E:X.ZIP", std::nullopt},
      {"1:\\X", std::nullopt},
      {"", std::nullopt},
      {"C:\\" + std::string(90, 'N'), "C:\\" + std::string(90, 'N')},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(platform::full_dos_path(test.dos, 2, directory_of), test.full)
        << "DOS path: " << test.dos;
  }
  // Without a current drive only a path with its drive and root is whole.
  EXPECT_EQ(platform::full_dos_path("\\X.ZIP", -1, directory_of), std::nullopt);
  EXPECT_EQ(platform::full_dos_path("C:\\X.ZIP", -1, directory_of), "C:\\X.ZIP");
}

TEST(DosPathSplit, SplitsLikeTheRunTimeLibrary) {
  struct Case {
    std::string dos;
    std::string drive, directory, name, extension;
  };
  // Joined in order, the four parts of each row give the input back. The last point of the last
  // component starts the extension, so "FILE.TAR.GZ" splits before ".GZ" and the point in
  // "\DIR.EXT\" is left alone. ".." stays a name without an extension, and a final point is an
  // extension by itself.
  const Case cases[] = {
      {"C:\\BBS\\KESTREL\\L1234.FTS", "C:", "\\BBS\\KESTREL\\", "L1234", ".FTS"},
      {"C:README", "C:", "", "README", ""},
      {"FILE.TAR.GZ", "", "", "FILE.TAR", ".GZ"},
      {"\\DIR.EXT\\NAME", "", "\\DIR.EXT\\", "NAME", ""},
      {"D:/a/b.", "D:", "/a/", "b", "."},
      {"..", "", "", "..", ""},
      {"C:\\", "C:", "\\", "", ""},
      {"", "", "", "", ""},
  };
  for (const auto& test : cases) {
    auto split = platform::split_dos_path(test.dos);
    EXPECT_EQ(split.drive, test.drive) << test.dos;
    EXPECT_EQ(split.directory, test.directory) << test.dos;
    EXPECT_EQ(split.name, test.name) << test.dos;
    EXPECT_EQ(split.extension, test.extension) << test.dos;
  }
}

// Gives each test a fresh tree with C: at its top. The Clash names need a host file system that
// tells case apart; elsewhere they would fall together into one file.
class DosResolver : public testing::Test {
protected:
  void SetUp() override {
    // Setting the map also forgets the listings and remembered drive directories of an earlier
    // test.
    platform::set_drive_map(platform_test::drive_c_at(tmp.path()));
    write_file(tmp / "Bbs/Data/config.dat", "x");
    write_file(tmp / "Bbs/Kestrel/L1.FTS", "x");
    // Names that differ only in case, files and directories.
    write_file(tmp / "Clash/ab", "lower");
    // In byte order AB comes before Ab, and Ab before ab. A request for "aB", which matches none
    // of them exactly, must therefore give AB.
    write_file(tmp / "Clash/AB", "upper");
    write_file(tmp / "Clash/Ab", "mixed");
    // The two directories hold different files, so a result shows which one was entered. "Sub"
    // picks SUB, the lower in byte order, and INNER.TXT then stays as written because the search
    // does not go back to try sub.
    write_file(tmp / "Clash/sub/inner.txt", "x");
    write_file(tmp / "Clash/SUB/other.txt", "x");
  }

  // Declared before the guard and so destroyed after it: the tree still exists while the guard's
  // destructor runs.
  TempDir tmp;
  platform_test::DosStateGuard guard;
};

TEST(DosNames, CompareWithoutTheCaseOfAsciiLettersOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
  };
  // "[" and "{" differ by 0x20, just as the two cases of a letter do, so a fold that merely
  // cleared that bit would wrongly call them equal. The bytes above ASCII compare exactly.
  const Case cases[] = {
      {"KESTREL", "kestrel", true},
      {"Files.Dir", "FILES.DIR", true},
      {"", "", true},
      {"KESTREL", "KESTREL2", false},
      {"KESTRE", "KESTREL", false},
      {"\x82", "\x90", false},
      {"[", "{", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::equal_ignoring_case(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
  }
}

TEST_F(DosResolver, EveryComponentIsMatchedWithoutCase) {
  struct Case {
    std::string dos;
    std::string host;
  };
  // From the first missing component on, names stay as typed: NOPE is absent, so "Data\x" after it
  // is not matched against anything. The same goes for X below CONFIG.DAT, which is a file and not
  // a directory.
  const Case cases[] = {
      {"C:\\BBS\\DATA\\CONFIG.DAT", "/Bbs/Data/config.dat"},
      {"c:\\bbs\\data\\config.dat", "/Bbs/Data/config.dat"},
      {"C:/bBS/dATA/cONFIG.dAT", "/Bbs/Data/config.dat"},
      {"C:\\BBS\\KESTREL\\", "/Bbs/Kestrel/"},
      {"C:\\BBS\\DATA\\NEW.TXT", "/Bbs/Data/NEW.TXT"},
      {"C:\\BBS\\NOPE\\Data\\x", "/Bbs/NOPE/Data/x"},
      {"C:\\BBS\\DATA\\CONFIG.DAT\\X", "/Bbs/Data/config.dat/X"},
      {"C:\\CLASH\\ab", "/Clash/ab"},
      {"C:\\CLASH\\AB", "/Clash/AB"},
      {"C:\\CLASH\\Ab", "/Clash/Ab"},
      {"C:\\CLASH\\aB", "/Clash/AB"},
      {"C:\\CLASH\\SUB\\OTHER.TXT", "/Clash/SUB/other.txt"},
      {"C:\\CLASH\\sub\\INNER.TXT", "/Clash/sub/inner.txt"},
      {"C:\\CLASH\\Sub\\INNER.TXT", "/Clash/SUB/INNER.TXT"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(platform::resolve_dos_path(test.dos), tmp.path() + test.host)
        << "DOS path: " << test.dos;
  }
  EXPECT_EQ(platform::resolve_dos_path("E:\\X"), std::nullopt);
  EXPECT_EQ(platform::resolve_dos_path("C:\\" + std::string(80, 'x')), std::nullopt);
}

TEST_F(DosResolver, RelativePathsStartAtTheCurrentDirectory) {
  ASSERT_EQ(chdir((tmp / "Bbs").c_str()), 0);
  EXPECT_EQ(platform::resolve_dos_path("data\\CONFIG.DAT"), tmp / "Bbs/Data/config.dat");
  EXPECT_EQ(platform::resolve_dos_path("..\\BBS\\KESTREL\\l1.fts"), tmp / "Bbs/Kestrel/L1.FTS");
  // One ".." already reaches the root of C:, the temporary directory. The other two must stay
  // there and not climb into the host's directories above it.
  EXPECT_EQ(platform::resolve_dos_path("..\\..\\..\\BBS"), tmp / "Bbs");
}

TEST_F(DosResolver, FullDosPathsStartAtTheCurrentDirectoryInCapitals) {
  ASSERT_EQ(chdir((tmp / "Bbs/Kestrel").c_str()), 0);
  EXPECT_EQ(platform::full_dos_path("l1.fts"), "C:\\BBS\\KESTREL\\l1.fts");
  // The part taken from the current directory comes in capitals and the typed part as written:
  // ".." removes KESTREL from BBS\KESTREL, and "Data" keeps its case.
  EXPECT_EQ(platform::full_dos_path("../Data/config.dat"), "C:\\BBS\\Data\\config.dat");
  EXPECT_EQ(platform::full_dos_path("/Clash/ab"), "C:\\Clash\\ab");
}

namespace {

// Sets a directory's time stamp well into the past, so its listing is trusted until the
// directory changes.
void age_directory(const std::string& dir) {
  // The first entry is the access time, the second the modification time.
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  // A failed ASSERT leaves this helper and not the test that called it; the test is marked as
  // failed but runs on.
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
}

// Makes the file in a forked process, whose memory is a copy: nothing done there can reach the
// listings cached in this one, just as with another program.
void create_in_child(const std::string& path) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write_file(path, "made by another process");
    // Ends the child at once, without returning into the test and without running exit handlers or
    // the destructors of the copied fixture, which belong to the parent.
    _exit(0);
  }
  int status = 0;
  // Waiting for the child guarantees that the file exists before the caller looks it up again.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace

TEST_F(DosResolver, AFileCreatedByAnotherProcessAfterAMissIsFound) {
  age_directory(tmp / "Bbs/Data");
  // The miss leaves a listing without the name. The child's new file then moves the directory's
  // time away from the old stamp, and the same request must find it under its stored spelling.
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\LATE.DAT"), tmp / "Bbs/Data/LATE.DAT");
  create_in_child(tmp / "Bbs/Data/late.dat");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\LATE.DAT"), tmp / "Bbs/Data/late.dat");
}

TEST_F(DosResolver, AChangeThatKeepsTheDirectoryTimeIsFoundWhileTheListingIsRecent) {
  // A coarse file system clock may leave a directory's time stamp unchanged by a change made
  // right after the directory was read.
  const std::string dir = tmp / "Bbs/Kestrel";
  struct stat before {};
  ASSERT_EQ(stat(dir.c_str(), &before), 0);
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\KESTREL\\L2.FTS"), dir + "/L2.FTS");
  create_in_child(dir + "/l2.fts");
  timespec times[2] = {before.st_atim, before.st_mtim};
  // Puts the modification time back to what it was when the listing was read, so comparing times
  // shows no change. The directory is not aged here: it was written moments ago in SetUp, and a
  // listing that recent must be read again on a miss.
  ASSERT_EQ(utimensat(AT_FDCWD, dir.c_str(), times, 0), 0);
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\KESTREL\\L2.FTS"), dir + "/l2.fts");
}

TEST_F(DosResolver, AFreshLookupSeesANameThatChangedCase) {
  age_directory(tmp / "Bbs/Data");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\config.dat"), tmp / "Bbs/Data/config.dat");
  // A plain rename, of which the cache is not told. The requested spelling is gone afterwards, so
  // the fresh look-up has to match CONFIG.DAT without regard to case.
  ASSERT_EQ(rename((tmp / "Bbs/Data/config.dat").c_str(), (tmp / "Bbs/Data/CONFIG.DAT").c_str()),
            0);
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\config.dat", platform::Lookup::fresh),
            tmp / "Bbs/Data/CONFIG.DAT");
}

TEST_F(DosResolver, AForgottenDirectoryAloneIsReadAgain) {
  age_directory(tmp / "Bbs/Data");
  age_directory(tmp / "Bbs/Kestrel");
  // Written in another case than stored, so that each directory is read.
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\CONFIG.DAT"), tmp / "Bbs/Data/config.dat");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\KESTREL\\l1.fts"), tmp / "Bbs/Kestrel/L1.FTS");
  // Names seen before are trusted: the listings still give the old spellings.
  ASSERT_EQ(rename((tmp / "Bbs/Data/config.dat").c_str(), (tmp / "Bbs/Data/Config.Dat").c_str()),
            0);
  ASSERT_EQ(rename((tmp / "Bbs/Kestrel/L1.FTS").c_str(), (tmp / "Bbs/Kestrel/L1.fts").c_str()), 0);
  // No file of this spelling exists any more, so the answer can only come from the remembered
  // listing.
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\CONFIG.DAT"), tmp / "Bbs/Data/config.dat");

  // Given with a trailing slash here and without one for Kestrel below; both forms must reach the
  // listing. Between the two calls Kestrel still gives its old spelling, which shows that one
  // listing alone was dropped.
  platform::forget_cached_directory(tmp / "Bbs/Data/");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\CONFIG.DAT"), tmp / "Bbs/Data/Config.Dat");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\KESTREL\\l1.fts"), tmp / "Bbs/Kestrel/L1.FTS");
  platform::forget_cached_directory(tmp / "Bbs/Kestrel");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\KESTREL\\l1.fts"), tmp / "Bbs/Kestrel/L1.fts");
}

// The program's own creations, removals and renames are entered into the listing of their
// directory, which therefore needs no second reading; a change by another program before
// one of them still makes the directory be read again.
TEST_F(DosResolver, OwnChangesKeepTheListingTrue) {
  age_directory(tmp / "Bbs/Data");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\CONFIG.DAT"), tmp / "Bbs/Data/config.dat");
  ASSERT_EQ(platform::write_new_file("C:\\BBS\\DATA\\NEW.TXT", "new"), 0);
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\new.txt"), tmp / "Bbs/Data/NEW.TXT");
  ASSERT_EQ(platform::rename_file("C:\\BBS\\DATA\\NEW.TXT", "C:\\BBS\\DATA\\Moved.Txt"), 0);
  // The old name must have left the listing: were it still there, the answer would be NEW.TXT as
  // stored, and not the spelling asked for.
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\new.txt"), tmp / "Bbs/Data/new.txt");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\MOVED.TXT"), tmp / "Bbs/Data/Moved.Txt");
  ASSERT_EQ(platform::remove_file("C:\\BBS\\DATA\\moved.txt"), 0);
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\MOVED.TXT"), tmp / "Bbs/Data/MOVED.TXT");

  // Another program's file, then one of the program's own: the other is still found.
  create_in_child(tmp / "Bbs/Data/other.txt");
  // The program's own change must not hide the earlier one. If it merely entered MINE.TXT and took
  // over the directory's new time, other.txt would look as if it had been listed.
  ASSERT_EQ(platform::write_new_file("C:\\BBS\\DATA\\MINE.TXT", "mine"), 0);
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\OTHER.TXT"), tmp / "Bbs/Data/other.txt");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\mine.txt"), tmp / "Bbs/Data/MINE.TXT");

  // A name another program removed is not used once a look-up checks the directory again.
  ASSERT_EQ(unlink((tmp / "Bbs/Data/other.txt").c_str()), 0);
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\OTHER.TXT", platform::Lookup::fresh),
            tmp / "Bbs/Data/OTHER.TXT");

  // Removals of files leave the directory's resolution standing; a directory the program
  // renames is no longer gone through.
  std::string host;
  // Resolving through Data first makes it the remembered directory part, which the rename below
  // has to invalidate.
  ASSERT_EQ(platform::resolve_dos_path_into("C:\\BBS\\DATA\\CONFIG.DAT", host),
            platform::Resolution::found);
  {
    // Both objects are made before the rename, because they compare the directory with its listing
    // as it stood before the change, and are told the outcome only after it succeeded.
    const platform::OwnEntryChange leaving(tmp / "Bbs/Data");
    const platform::OwnEntryChange arriving(tmp / "Bbs/OLD");
    ASSERT_EQ(rename((tmp / "Bbs/Data").c_str(), (tmp / "Bbs/OLD").c_str()), 0);
    leaving.removed();
    arriving.created();
  }
  EXPECT_EQ(platform::resolve_dos_path_into("C:\\BBS\\DATA\\CONFIG.DAT", host),
            platform::Resolution::missing);
  // Data is gone from the listing of Bbs, so DATA and the name after it come back as typed.
  EXPECT_EQ(host, tmp / "Bbs/DATA/CONFIG.DAT");
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\OLD\\CONFIG.DAT"), tmp / "Bbs/OLD/config.dat");
}

// A name the program makes and removes over and over (a temporary file's) is as quick to
// look up after thousands of rounds as a name that never changed: its removed entries do
// not pile up on its look-up path.
TEST_F(DosResolver, ANameMadeAndRemovedOverAndOverStaysQuickToLookUp) {
  age_directory(tmp / "Bbs/Data");
  // Written in another case than stored, so that the directory is read.
  ASSERT_EQ(platform::resolve_dos_path("C:\\BBS\\DATA\\CONFIG.DAT"), tmp / "Bbs/Data/config.dat");
  const std::string temp = tmp / "Bbs/Data/TEMP.$$$";
  const auto make = [&] {
    const platform::OwnEntryChange creation(temp);
    // O_EXCL makes the call fail if the file is still there, so each round really creates the
    // entry anew.
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    creation.created();
  };
  for (int round = 0; round < 5000; ++round) {
    make();
    const platform::OwnEntryChange removal(temp);
    ASSERT_EQ(unlink(temp.c_str()), 0);
    removal.removed();
  }
  // Leaves the file in place, so that the timed look-ups below find it, as they do CONFIG.DAT, and
  // the two are compared alike.
  make();

  // The quickest of a few runs of look-ups, each in the directory resolved last.
  const auto look_up = [](const char* dos) {
    std::string host;
    // Resolves once outside the timing, so that the timed calls start with the directory part
    // already remembered.
    EXPECT_EQ(platform::resolve_dos_path_into(dos, host), platform::Resolution::found) << dos;
    auto quickest = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 2000; ++i) {
        static_cast<void>(platform::resolve_dos_path_into(dos, host));
      }
      // Taking the minimum throws out runs slowed by other work on the machine.
      quickest = std::min(quickest, std::chrono::steady_clock::now() - start);
    }
    return quickest;
  };
  const auto unchanged = look_up("C:\\BBS\\DATA\\CONFIG.DAT");
  const auto remade = look_up("C:\\BBS\\DATA\\TEMP.$$$");
  // Compares two times from the same run and not with a fixed limit, so the speed of the machine
  // does not matter; the factor of ten leaves room for noise.
  EXPECT_LT(remade, unchanged * 10)
      << "remade " << remade.count() << ", unchanged " << unchanged.count();
}

// A run of names in one directory reuses the resolution of the directory part: it must
// give what a full resolution gives, see names another process adds, and follow a parent
// directory that was read again.
TEST_F(DosResolver, NamesInTheLastDirectoryResolveAsAFullLookupDoes) {
  age_directory(tmp / "Bbs");
  age_directory(tmp / "Bbs/Data");
  std::string host;
  EXPECT_EQ(platform::resolve_dos_path_into("C:\\BBS\\DATA\\CONFIG.DAT", host),
            platform::Resolution::found);
  EXPECT_EQ(host, tmp / "Bbs/Data/config.dat");
  struct Case {
    std::string dos;
    std::string host;
    platform::Resolution resolution;
  };
  // Rows that tempt a shortcut which merely appends the last part to the remembered directory:
  // "..", "." and a final point are not plain names, and "A|B" must still be refused. In the last
  // row the directory part has 12 characters, so 70 more make 82, over the limit although the name
  // alone would fit.
  const Case cases[] = {
      {"C:\\BBS\\DATA\\config.dat", "/Bbs/Data/config.dat", platform::Resolution::found},
      {"C:\\BBS\\DATA\\CONFIG.DAT.", "/Bbs/Data/config.dat", platform::Resolution::found},
      {"C:\\BBS\\DATA\\NEW.TXT", "/Bbs/Data/NEW.TXT", platform::Resolution::missing},
      {"C:\\BBS\\DATA\\..", "/Bbs", platform::Resolution::found},
      {"C:\\BBS\\DATA\\.", "/Bbs/Data", platform::Resolution::found},
      {"C:\\BBS\\DATA\\..\\KESTREL\\l1.fts", "/Bbs/Kestrel/L1.FTS", platform::Resolution::found},
      {"C:\\BBS\\DATA\\CONFIG.DAT\\", "/Bbs/Data/config.dat/", platform::Resolution::found},
      {"C:\\BBS\\DATA\\A|B", "", platform::Resolution::invalid},
      {"C:\\BBS\\DATA\\" + std::string(70, 'X'), "", platform::Resolution::invalid},
  };
  for (const Case& c : cases) {
    // Makes Data the last directory again before each row, since the row before may have ended in
    // another one.
    ASSERT_EQ(platform::resolve_dos_path_into("C:\\BBS\\DATA\\CONFIG.DAT", host),
              platform::Resolution::found);
    EXPECT_EQ(platform::resolve_dos_path_into(c.dos, host), c.resolution) << c.dos;
    // The buffer's content is unspecified after an invalid path, so it is compared for the other
    // results only.
    if (c.resolution != platform::Resolution::invalid) {
      EXPECT_EQ(host, tmp.path() + c.host) << c.dos;
    }
  }

  create_in_child(tmp / "Bbs/Data/new.txt");
  EXPECT_EQ(platform::resolve_dos_path_into("C:\\BBS\\DATA\\NEW.TXT", host),
            platform::Resolution::found);
  EXPECT_EQ(host, tmp / "Bbs/Data/new.txt");

  // Another program replaces the directory by one spelt in capitals; once the parent has been
  // read again (on a miss in it), names in the directory resolve in the new one.
  ASSERT_EQ(rename((tmp / "Bbs/Data").c_str(), (tmp / "Bbs/Old").c_str()), 0);
  write_file(tmp / "Bbs/DATA/CONFIG.DAT", "new");
  // NOPE is not in Bbs, and this miss makes the changed Bbs be read again. That reading is what
  // ends the use of the remembered way to the old directory.
  EXPECT_EQ(platform::resolve_dos_path("C:\\BBS\\NOPE"), tmp / "Bbs/NOPE");
  EXPECT_EQ(platform::resolve_dos_path_into("C:\\BBS\\DATA\\CONFIG.DAT", host),
            platform::Resolution::found);
  EXPECT_EQ(host, tmp / "Bbs/DATA/CONFIG.DAT");
}

// Sets up two drives that are ready, C: and D:, and one that is mapped but not ready, A:, with the
// process starting in BBS on C:.
class DosDrives : public testing::Test {
protected:
  void SetUp() override {
    write_file(tmp / "c/BBS/KESTREL/x", "");
    write_file(tmp / "d/FILES/x", "");
    platform::DriveMap map;
    map.set_root(2, tmp / "c");
    map.set_root(3, tmp / "d");
    // This directory is not created here, so A: is mapped without being ready, unlike B:, which is
    // not mapped at all.
    map.set_root(0, tmp / "floppy-not-inserted");
    platform::set_drive_map(map);
    ASSERT_EQ(chdir((tmp / "c/BBS").c_str()), 0);
  }

  // Asks the system and not the platform code, so the tests see where the process really is. Gives
  // an empty string on failure.
  static std::string cwd() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
  }

  TempDir tmp;
  platform_test::DosStateGuard guard;
};

TEST_F(DosDrives, EachDriveKeepsItsCurrentDirectory) {
  EXPECT_EQ(platform::current_drive(), 2);
  EXPECT_EQ(platform::current_directory(2), "BBS");
  EXPECT_EQ(platform::current_directory(3), "");
  EXPECT_EQ(platform::set_current_drive(3), 0);
  // D: has not been left before, so it starts at its root.
  EXPECT_EQ(cwd(), tmp / "d");
  EXPECT_EQ(platform::current_drive(), 3);
  EXPECT_EQ(platform::current_directory(2), "BBS");
  EXPECT_EQ(platform::change_directory("files"), 0);
  // Leaving D: is the moment its directory FILES is remembered; the checks on drive 3 and on "D:x"
  // below rely on it.
  EXPECT_EQ(platform::set_current_drive(2), 0);
  EXPECT_EQ(cwd(), tmp / "c/BBS");
  EXPECT_EQ(platform::current_directory(3), "FILES");
  EXPECT_EQ(platform::resolve_dos_path("D:x"), tmp / "d/FILES/x");
  // Choosing the drive that is already current must not move the process to the root or to an
  // older directory.
  EXPECT_EQ(platform::set_current_drive(2), 0);
  EXPECT_EQ(cwd(), tmp / "c/BBS");
}

TEST_F(DosDrives, ADriveThatIsNotReadyCannotBeMadeCurrent) {
  EXPECT_FALSE(platform::drive_ready(0));
  EXPECT_FALSE(platform::drive_ready(1));
  EXPECT_TRUE(platform::drive_ready(3));
  // A: is mapped without a directory, B: and Z: are not mapped, and 26 and -1 lie outside the
  // range 0 to 25. All must fail without moving the process.
  for (int drive : {0, 1, 25, 26, -1}) {
    EXPECT_EQ(platform::set_current_drive(drive), -1) << "drive " << drive;
    EXPECT_EQ(platform::current_drive(), 2) << "drive " << drive;
  }
  EXPECT_EQ(platform::drive_table(), (std::vector<int>{2, 3}));
  // Writing the file also creates the missing root. A: must then count as ready without the map
  // being set again, so readiness has to come from the file system at the time of the call.
  write_file(tmp / "floppy-not-inserted/DISK.TXT", "");
  EXPECT_EQ(platform::drive_table(), (std::vector<int>{0, 2, 3}));
  EXPECT_TRUE(platform::drive_ready(0));
}

TEST_F(DosDrives, ChangingToADirectoryOnAnotherDriveMakesItCurrent) {
  EXPECT_EQ(platform::change_directory("D:\\FILES\\"), 0);
  EXPECT_EQ(platform::current_drive(), 3);
  EXPECT_EQ(cwd(), tmp / "d/FILES");
  EXPECT_EQ(platform::current_directory(2), "BBS");
  // Typed in small letters, but the process must end up in the directory as stored, BBS/KESTREL.
  EXPECT_EQ(platform::change_directory("C:\\bbs\\kestrel"), 0);
  EXPECT_EQ(cwd(), tmp / "c/BBS/KESTREL");
  EXPECT_EQ(platform::current_directory(2), "BBS\\KESTREL");
  // Neither failed change may move the process, which the check of cwd below confirms.
  EXPECT_EQ(platform::change_directory("C:\\NO\\SUCH"), -1);
  EXPECT_EQ(platform::change_directory(""), -1);
  EXPECT_EQ(cwd(), tmp / "c/BBS/KESTREL");
  EXPECT_EQ(platform::host_to_dos_path(cwd() + "/"), "C:\\BBS\\KESTREL\\");
}
