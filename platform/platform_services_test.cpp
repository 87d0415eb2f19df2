/*
 * Tests the platform services against the real system. The file tests share a fixture that maps C:
 * to a new temporary directory; they act through DOS paths and check the result through host
 * paths. Several tests change process-wide state, such as the active clock, the critical error
 * hook or an environment variable, and put it back before they end.
 */
#include "fixture/platform_test_support.h"
#include "platform/critical_error.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/environment_lookup.h"
#include "platform/file_handle.h"
#include "platform/shared_file_access.h"
#include "platform/system_clock.h"
#include "platform/temp_file.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

namespace {

// The drive the hook was last given; -1 means it has not been called.
int hook_drive = -1;
void remember_drive(int drive) {
  hook_drive = drive;
}

} // namespace

// Installing a hook returns the one it replaces, here null and later remember_drive. Drives 0 and
// 2 are raised with no hook installed and must leave hook_drive alone.
TEST(CriticalError, TheHookIsCalledOnlyWhenInstalled) {
  platform::raise_critical_error(0);
  EXPECT_EQ(hook_drive, -1);
  EXPECT_EQ(platform::set_critical_error_hook(remember_drive), nullptr);
  EXPECT_EQ(platform::critical_error_hook(), &remember_drive);
  platform::raise_critical_error(1);
  EXPECT_EQ(hook_drive, 1);
  EXPECT_EQ(platform::set_critical_error_hook(nullptr), &remember_drive);
  platform::raise_critical_error(2);
  EXPECT_EQ(hook_drive, 1);
}

TEST(FileHandle, MovedFromIsEmptyAndClosingReleases) {
  platform::FileHandle a(open("/dev/null", O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(a.valid());
  // Kept as a plain number, since no handle reports it after the moves and the reset.
  int fd = a.get();
  platform::FileHandle b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.get(), fd);
  platform::FileHandle c;
  c = std::move(b);
  EXPECT_FALSE(b.valid());
  c.reset();
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the descriptor was closed";
}

TEST(Clock, TheFakeAdvancesByWhatIsWaited) {
  platform::FakeClock fake(1000);
  platform::Clock* previous = platform::set_active_clock(&fake);
  EXPECT_EQ(platform::seconds_since_1970(), 1000);
  platform::sleep_ms(1500);
  // A negative wait adds nothing: 1000 s plus 1500 ms is 1001500 ms, which reads as 1001 whole
  // seconds.
  platform::sleep_ms(-5);
  EXPECT_EQ(platform::seconds_since_1970(), 1001);
  EXPECT_EQ(fake.milliseconds(), 1001500);
  platform::set_active_clock(previous);
  // With the earlier clock back, the time must lie after September 2020; tm_year counts from 1900,
  // so 120 is the year 2020.
  EXPECT_GT(platform::seconds_since_1970(), 1600000000);
  std::tm local = platform::local_time(platform::seconds_since_1970());
  EXPECT_GE(local.tm_year, 120);
}

TEST(Environment, ValuesOrNothing) {
  setenv("ORB_TEST_VALUE", "a b", 1);
  EXPECT_EQ(platform::env_value("ORB_TEST_VALUE"), "a b");
  unsetenv("ORB_TEST_VALUE");
  EXPECT_EQ(platform::env_value("ORB_TEST_VALUE"), std::nullopt);
  EXPECT_EQ(platform::env_value(nullptr), std::nullopt);
}

class PlatformFiles : public testing::Test {
protected:
  void SetUp() override { platform::set_drive_map(platform_test::drive_c_at(tmp.path())); }

  // Members are destroyed in reverse order: guard first restores the working directory and resets
  // the drive map, then tmp removes the tree.
  TempDir tmp;
  platform_test::DosStateGuard guard;
};

TEST_F(PlatformFiles, TemporaryFilesAreNewAndUnguessable) {
  write_file(tmp / "Net/x", "");
  auto first = platform::make_temp_file("C:\\NET\\", "ORB");
  auto second = platform::make_temp_file("c:\\net", "ORB");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->host_path, second->host_path);
  EXPECT_EQ(first->host_path.rfind(tmp / "Net/ORB", 0), 0u) << first->host_path;
  EXPECT_EQ(first->host_path.size(), (tmp / "Net/ORB").size() + 6);
  // The DOS path carries the on-disk spelling Net, not the NET asked for; the 5 skips "/Net/"
  // after the root and leaves the file name.
  EXPECT_EQ(first->dos_path, "C:\\Net\\" + first->host_path.substr(tmp.path().size() + 5));
  EXPECT_NE(fcntl(first->handle, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ(sh_write(first->handle, "abc", 3), 3);
  sh_close(first->handle);
  sh_close(second->handle);
  EXPECT_EQ(read_file(first->host_path), "abc");
  // A directory that is not there, a prefix that would climb out of its directory and an unmapped
  // drive must give no file.
  EXPECT_EQ(platform::make_temp_file("C:\\NO\\SUCH", "ORB"), std::nullopt);
  EXPECT_EQ(platform::make_temp_file("C:\\NET", "../ORB"), std::nullopt);
  EXPECT_EQ(platform::make_temp_file("Q:\\", "ORB"), std::nullopt);
}

TEST_F(PlatformFiles, RemoveDeletesFilesOnly) {
  write_file(tmp / "Net/Old.Log", "x");
  EXPECT_EQ(platform::remove_file("C:\\NET\\OLD.LOG"), 0);
  EXPECT_FALSE(std::filesystem::exists(tmp / "Net/Old.Log"));
  EXPECT_EQ(platform::remove_file("C:\\NET\\OLD.LOG"), -1);
  EXPECT_EQ(platform::remove_file("C:\\NET"), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(std::filesystem::exists(tmp / "Net"));
  EXPECT_EQ(platform::remove_file(nullptr), -1);
}

TEST_F(PlatformFiles, RenameRefusesAnExistingTarget) {
  write_file(tmp / "Net/KESTREL.$$$", "new");
  write_file(tmp / "Net/kestrel.log", "old");
  // The existing file is kestrel.log, so the target counts as taken although its case differs, and
  // the old content must stay.
  EXPECT_EQ(platform::rename_file("C:\\NET\\KESTREL.$$$", "C:\\NET\\KESTREL.LOG"), -1);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(read_file(tmp / "Net/kestrel.log"), "old");
  EXPECT_EQ(platform::remove_file("C:\\NET\\KESTREL.LOG"), 0);
  EXPECT_EQ(platform::rename_file("C:\\NET\\KESTREL.$$$", "C:\\NET\\KESTREL.LOG"), 0);
  EXPECT_EQ(read_file(tmp / "Net/KESTREL.LOG"), "new");
  // Source and target name the same file here, so the rule against existing targets must not stop
  // the rename.
  EXPECT_EQ(platform::rename_file("C:\\NET\\kestrel.log", "C:\\NET\\Kestrel.Log"), 0)
      << "a change of case only";
  EXPECT_EQ(read_file(tmp / "Net/Kestrel.Log"), "new");
  EXPECT_FALSE(std::filesystem::exists(tmp / "Net/KESTREL.LOG"));
  EXPECT_EQ(platform::rename_file("C:\\NET\\MISSING", "C:\\NET\\OTHER"), -1);
}

TEST_F(PlatformFiles, ReplaceKeepsTheTargetsPermissions) {
  write_file(tmp / "Net/ZENDAR.CFG", "old");
  ASSERT_EQ(chmod((tmp / "Net/ZENDAR.CFG").c_str(), 0640), 0);
  auto temp = platform::make_temp_file("C:\\NET", "ZENDAR");
  ASSERT_TRUE(temp);
  EXPECT_EQ(sh_write(temp->handle, "new", 3), 3);
  sh_close(temp->handle);
  // The target had 0640 and must keep it, whatever mode the temporary file was made with.
  EXPECT_EQ(platform::replace_file(temp->dos_path.c_str(), "C:\\NET\\zendar.cfg"), 0);
  EXPECT_EQ(read_file(tmp / "Net/ZENDAR.CFG"), "new");
  EXPECT_FALSE(std::filesystem::exists(temp->host_path));
  struct stat st {};
  ASSERT_EQ(stat((tmp / "Net/ZENDAR.CFG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  write_file(tmp / "Net/T", "first");
  // With no old target to take a mode from, the result gets that of a newly created file: 0666
  // less the umask, so 0644 for a umask of 022.
  EXPECT_EQ(platform::replace_file("C:\\NET\\T", "C:\\NET\\NEW.CFG"), 0);
  ASSERT_EQ(stat((tmp / "Net/NEW.CFG").c_str(), &st), 0);
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
  EXPECT_EQ(platform::replace_file("C:\\NET\\MISSING", "C:\\NET\\NEW.CFG"), -1);
  EXPECT_EQ(read_file(tmp / "Net/NEW.CFG"), "first");
}

// A file of the same size is overwritten where it lies (its inode, permissions and other
// names stay); anything else at the name is replaced whole, as a replacing write does.
TEST_F(PlatformFiles, SameSizeContentOverwritesInPlaceAndAnythingElseIsReplaced) {
  const auto inode = [](const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const std::string mark = tmp / "Net/FDL300.MRK";
  write_file(mark, "1000000000");
  ASSERT_EQ(chmod(mark.c_str(), 0640), 0);
  // The second hard link shows which way a write went: it follows an overwrite in place but keeps
  // the old bytes after a replacement. It also keeps the old inode in use, so its number cannot
  // turn up again for the new file.
  ASSERT_EQ(link(mark.c_str(), (tmp / "Net/SECOND").c_str()), 0);
  const ino_t before = inode(mark);
  EXPECT_EQ(platform::write_file_in_place_or_replacing("C:\\NET\\fdl300.mrk", "1234567890"), 0);
  EXPECT_EQ(read_file(mark), "1234567890");
  EXPECT_EQ(inode(mark), before) << "overwritten in place";
  EXPECT_EQ(read_file(tmp / "Net/SECOND"), "1234567890");
  struct stat st {};
  ASSERT_EQ(stat(mark.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  EXPECT_EQ(platform::write_file_in_place_or_replacing("C:\\NET\\FDL300.MRK", "99"), 0);
  EXPECT_EQ(read_file(mark), "99");
  EXPECT_NE(inode(mark), before) << "another size is replaced";
  EXPECT_EQ(read_file(tmp / "Net/SECOND"), "1234567890");

  // The target and the new content both have two bytes, so the size gives no reason to replace;
  // the link does.
  write_file(tmp / "Net/TARGET", "ab");
  ASSERT_EQ(symlink("TARGET", (tmp / "Net/LINKED.MRK").c_str()), 0);
  EXPECT_EQ(platform::write_file_in_place_or_replacing("C:\\NET\\LINKED.MRK", "cd"), 0);
  EXPECT_EQ(read_file(tmp / "Net/TARGET"), "ab") << "a link is not written through";
  EXPECT_EQ(read_file(tmp / "Net/LINKED.MRK"), "cd");
  EXPECT_FALSE(std::filesystem::is_symlink(tmp / "Net/LINKED.MRK"));

  const int held = ::open(mark.c_str(), O_RDONLY);
  // Start and length 0 cover the whole file. The lock belongs to the open file description, so a
  // write lock through another open conflicts with it even in this process.
  struct flock lock {};
  lock.l_type = F_RDLCK;
  ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
  // Taken anew, since writing 99 gave the name another inode; the open descriptor keeps this one
  // from being reused.
  const ino_t locked = inode(mark);
  EXPECT_EQ(platform::write_file_in_place_or_replacing("C:\\NET\\FDL300.MRK", "77"), 0);
  EXPECT_EQ(read_file(mark), "77");
  EXPECT_NE(inode(mark), locked) << "a file held by another program is replaced";
  ::close(held);

  EXPECT_EQ(platform::write_file_in_place_or_replacing("C:\\NET\\NEW.MRK", "1234567890"), 0);
  EXPECT_EQ(read_file(tmp / "Net/NEW.MRK"), "1234567890");
  EXPECT_EQ(platform::write_file_in_place_or_replacing("C:\\NO\\SUCH.MRK", "1"), -1);
}

TEST_F(PlatformFiles, LengthAndCutting) {
  write_file(tmp / "P-ORB-1.NET", "0123456789");
  int handle = sh_open1("C:\\P-ORB-1.NET", kOpenReadWrite | kOpenBinary);
  ASSERT_GE(handle, 0);
  EXPECT_EQ(platform::file_length(handle), 10);
  // Cutting to 4 keeps the front of the file: 0123456789 becomes 0123.
  EXPECT_EQ(platform::set_file_length(handle, 4), 0);
  EXPECT_EQ(platform::file_length(handle), 4);
  sh_close(handle);
  EXPECT_EQ(read_file(tmp / "P-ORB-1.NET"), "0123");
  EXPECT_EQ(platform::file_length(-1), -1);
  EXPECT_EQ(platform::set_file_length(-1, 0), -1);
}
