/*
 * Exercises the shared open, lock, read, write, existence and text-stream functions against real
 * files in a temporary directory that stands as drive C. The fixture puts a ten-digit file there
 * before each test, and most of the sharing tests open it again while something else holds it. The
 * holder is either a forked child, which shows exclusion between processes, or another open in the
 * test's own process. Retry waits are measured in real time in a few tests; elsewhere a fake clock
 * is advanced by them, so they can be counted exactly.
 */
#include "platform/shared_file_access.h"

#include "fixture/platform_test_support.h"
#include "platform/critical_error.h"
#include "platform/dos_file_ops.h"
#include "platform/file_failure.h"
#include "platform/shared_handles.h"
#include "platform/system_clock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

namespace {

// A child process that opens a file, holds it until told to let go, then closes it.
class LockHolder {
public:
  // The child opens the file, reports one byte and then blocks; the parent's read returns only
  // after that report, so opened() is settled when the constructor ends.
  explicit LockHolder(const std::function<bool()>& open_file) {
    // Without both pipes nothing is forked: child_ stays -1, release() does nothing and opened()
    // is false.
    if (pipe(to_child_) != 0 || pipe(from_child_) != 0) {
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      char answer = open_file() ? 'y' : 'n';
      char go = 0;
      // Blocking in this read is what keeps the file held until release() sends its byte.
      if (write(from_child_[1], &answer, 1) != 1 || read(to_child_[0], &go, 1) != 1) {
        // _exit skips the exit handlers and does not flush stdio buffers copied from the parent,
        // so the child leaves no trace in the test's output or state.
        _exit(1);
      }
      // The file closes as the child ends.
      _exit(0);
    }
    char answer = 0;
    opened_ = read(from_child_[0], &answer, 1) == 1 && answer == 'y';
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  ~LockHolder() { release(); }

  [[nodiscard]] bool opened() const { return opened_; }

  // Lets the child close the file and waits until it has ended.
  void release() {
    // Makes a second call harmless: a test may release early, and the destructor then calls this
    // again with child_ at -1.
    if (child_ <= 0) {
      return;
    }
    char go = 'g';
    // If the byte cannot be sent, the child would block for ever and so would waitpid below.
    if (write(to_child_[1], &go, 1) != 1) {
      kill(child_, SIGKILL);
    }
    int status = 0;
    // The kernel has closed the child's files by the time it is reaped, so the lock is gone when
    // release() returns.
    waitpid(child_, &status, 0);
    child_ = -1;
    for (int fd : {to_child_[0], to_child_[1], from_child_[0], from_child_[1]}) {
      close(fd);
    }
  }

private:
  int to_child_[2] = {-1, -1};
  int from_child_[2] = {-1, -1};
  pid_t child_ = -1;
  bool opened_ = false;
};

// Measures real time with the steady clock, which neither the fake clock nor a change of the
// system time affects.
double seconds_for(const std::function<void()>& action) {
  auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Puts a fake clock in place, so retries do not really wait and their waits can be counted.
class FakeTime {
public:
  // clock_ is declared before previous_, so it is already constructed when its address is
  // installed here.
  FakeTime() : previous_(platform::set_active_clock(&clock_)) {}
  FakeTime(const FakeTime&) = delete;
  FakeTime& operator=(const FakeTime&) = delete;
  // Must put the old clock back, or the active clock would point into a destroyed object.
  ~FakeTime() { platform::set_active_clock(previous_); }

  // Milliseconds waited since the last call.
  std::int64_t waited_ms() {
    std::int64_t waited = clock_.milliseconds() - mark_;
    mark_ = clock_.milliseconds();
    return waited;
  }

private:
  platform::FakeClock clock_{1000000};
  platform::Clock* previous_;
  // The same instant as the start of clock_, in milliseconds (1000000 s is 1000000000 ms), so the
  // first waited_ms() counts from construction.
  std::int64_t mark_ = 1000000LL * 1000;
};

constexpr int kReadBinary = kOpenReadOnly | kOpenBinary;
constexpr int kReadWriteCreate = kOpenReadWrite | kOpenCreate | kOpenBinary;

class SharedFileAccess : public testing::Test {
protected:
  void SetUp() override {
    platform::set_drive_map(platform_test::drive_c_at(tmp.path()));
    // Stored in mixed case while kData is all upper case, so each open through kData also depends
    // on the lookup that ignores case.
    write_file(tmp / "Net/Data.Dat", "0123456789");
  }

  static constexpr const char* kData = "C:\\NET\\DATA.DAT";

  TempDir tmp;
  // Declared after tmp, so it is destroyed first, while the directory still exists.
  platform_test::DosStateGuard guard;
};

} // namespace

// Runs on the real clock. The limits lie around the waits counted in the next test, 510 ms for a
// handle and 1000 ms for a stream, with wide room above for a slow machine.
TEST_F(SharedFileAccess, AFileHeldByAnotherProcessIsRetriedThenGivenUp) {
  // The holder opens for reading and writing because a reader would let other readers in. The
  // handle is never closed by hand; it goes with the child.
  LockHolder holder([] { return sh_open1(kData, kOpenReadWrite | kOpenBinary) >= 0; });
  ASSERT_TRUE(holder.opened());
  int handle = 0;
  double handle_wait = seconds_for([&] { handle = sh_open1(kData, kReadBinary); });
  EXPECT_EQ(handle, -1);
  EXPECT_GT(handle_wait, 0.4);
  EXPECT_LT(handle_wait, 2.0);
  std::FILE* stream = nullptr;
  double stream_wait = seconds_for([&] { stream = fsh_open(kData, "rb"); });
  EXPECT_EQ(stream, nullptr);
  EXPECT_GT(stream_wait, 0.9);
  EXPECT_LT(stream_wait, 4.0);

  holder.release();
  // With the lock gone the first attempt succeeds, so the time stays far below that of a retried
  // open.
  double free_wait = seconds_for([&] { handle = sh_open1(kData, kReadBinary); });
  EXPECT_GE(handle, 0);
  EXPECT_LT(free_wait, 0.2);
  sh_close(handle);
}

TEST_F(SharedFileAccess, RetriesWaitTheirFixedCounts) {
  int holder = sh_open1(kData, kOpenReadWrite | kOpenBinary);
  ASSERT_GE(holder, 0);
  // Installed before the refused opens, so that their waits advance this clock and take no real
  // time.
  FakeTime time;
  EXPECT_EQ(sh_open1(kData, kReadBinary), -1);
  // The first wait gives 10 ms and the 50 odd numbers among 100 retries give 500 ms, together 510.
  EXPECT_EQ(time.waited_ms(), 510) << "10 ms, then 10 ms after each odd one of 100 retries";
  EXPECT_EQ(fsh_open(kData, "r"), nullptr);
  // 100 waits of 10 ms each.
  EXPECT_EQ(time.waited_ms(), 1000) << "10 ms, then 10 ms before each further retry";
  sh_close(holder);
  int handle = sh_open1(kData, kReadBinary);
  EXPECT_GE(handle, 0);
  // An open that succeeds on its first attempt does not touch the clock.
  EXPECT_EQ(time.waited_ms(), 0);
  sh_close(handle);
}

// Waiting cannot cure these failures, so none of them may spend time on the retries meant for a
// held file.
TEST_F(SharedFileAccess, AMissingFileOrABadPathFailsAtOnce) {
  FakeTime time;
  // In order: a missing file, a missing directory, a drive with no root, a name with a forbidden
  // character, and no path at all.
  const char* paths[] = {"C:\\NET\\MISSING.DAT", "C:\\NOWHERE\\MISSING.DAT", "Q:\\DATA.DAT",
                         "C:\\NET\\BAD|NAME", nullptr};
  // Seven characters of directory and 80 of name make a path of 87. It is opened below with
  // creating modes, so the failure comes from the path and not from a missing file.
  std::string long_path = "C:\\NET\\" + std::string(80, 'X');
  for (const char* path : paths) {
    const std::string shown = path != nullptr ? path : "(null)";
    EXPECT_EQ(sh_open1(path, kReadBinary), -1) << shown;
    EXPECT_EQ(fsh_open(path, "r"), nullptr) << shown;
    EXPECT_EQ(fsh_open(path, "r+b"), nullptr) << shown;
    EXPECT_EQ(time.waited_ms(), 0) << shown;
  }
  EXPECT_EQ(sh_open1(long_path.c_str(), kReadWriteCreate), -1);
  EXPECT_EQ(fsh_open(long_path.c_str(), "w"), nullptr);
  // The file exists here, so only the null mode can make this fail.
  EXPECT_EQ(fsh_open(kData, nullptr), nullptr);
  // None of the opens in the loop asked for creation; "r+b" too needs an existing file.
  EXPECT_FALSE(std::filesystem::exists(tmp / "Net/MISSING.DAT"));
}

TEST_F(SharedFileAccess, AFailedOperationNotesItsHostPathAndReason) {
  // Serves two cases below: as a directory opened like a file, and as the name already taken in
  // the rename.
  std::filesystem::create_directory(tmp / "Net/Sub");
  const std::string data = (tmp / "Net/Data.Dat");
  int holder = sh_open1(kData, kOpenReadWrite | kOpenBinary);
  ASSERT_GE(holder, 0);
  FakeTime time;
  struct Case {
    const char* what;
    // Returns true when the operation failed with its expected error value.
    std::function<bool()> fails;
    std::string reason;
  };
  // The order matters: the lock case needs holder still open, and the case after next closes it.
  // The path on an unmapped drive has no host path, so its reason is the system's text alone.
  const Case cases[] = {
      {"a missing file", [] { return sh_open1("C:\\NET\\MISSING.DAT", kReadBinary) == -1; },
       (tmp / "Net/MISSING.DAT") + ": No such file or directory"},
      {"a directory at the name", [] { return fsh_open("C:\\NET\\SUB", "r") == nullptr; },
       (tmp / "Net/Sub") + ": Is a directory"},
      {"a lock held elsewhere", [] { return sh_open1(kData, kReadBinary) == -1; },
       data + ": Locked by another program"},
      {"a path on no drive", [] { return fsh_open("Q:\\DATA.DAT", "r") == nullptr; },
       "No such file or directory"},
      {"a write through a handle that only reads",
       [holder] {
         // The read-write holder must go first, or the read-only open on the next line would be
         // refused.
         sh_close(holder);
         const int reader = sh_open1(kData, kReadBinary);
         const bool failed = sh_write(reader, "x", 1) == -1;
         sh_close(reader);
         return failed;
       },
       data + ": Bad file descriptor"},
      {"a rename onto a name that is taken",
       [] { return platform::rename_file(kData, "C:\\NET\\SUB") == -1; },
       (tmp / "Net/Sub") + ": File exists"},
  };
  for (const Case& c : cases) {
    // Clears the last failure, so that a case which notes nothing cannot pass on the reason left
    // by the one before it.
    platform::note_file_failure("", 0);
    EXPECT_TRUE(c.fails()) << c.what;
    EXPECT_EQ(platform::last_file_failure().reason(), c.reason) << c.what;
  }
}

TEST_F(SharedFileAccess, ReadersShareAFileThatWritersCannotOpen) {
  // The child drops the pointer, but the stream stays open until the process ends.
  LockHolder reader([] { return fsh_open(kData, "rb") != nullptr; });
  ASSERT_TRUE(reader.opened());
  int handle = sh_open1(kData, kReadBinary);
  EXPECT_GE(handle, 0) << "a second deny-write reader";
  sh_close(handle);
  std::FILE* stream = fsh_open(kData, "r");
  EXPECT_NE(stream, nullptr);
  fsh_close(stream);

  // From here on the opens are refused, and the fake clock absorbs their retries.
  FakeTime time;
  EXPECT_EQ(sh_open1(kData, kOpenReadWrite | kOpenBinary), -1);
  EXPECT_EQ(fsh_open(kData, "a"), nullptr);
  // The file may be emptied only after the lock is obtained; truncating as part of the system open
  // would destroy data another process is reading.
  EXPECT_EQ(fsh_open(kData, "w"), nullptr);
  EXPECT_EQ(read_file(tmp / "Net/Data.Dat"), "0123456789")
      << "a truncating open that did not get its lock leaves the file as it was";
}

// Locks owned by the process, such as plain fcntl record locks, do not conflict within it and
// would let the second open through.
TEST_F(SharedFileAccess, ASecondOpenInTheSameProcessIsExcludedToo) {
  FakeTime time;
  std::FILE* writer = fsh_open(kData, "r+b");
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(sh_open1(kData, kReadBinary), -1);
  EXPECT_EQ(fsh_open(kData, "rb"), nullptr);
  // Closing the writer must also drop its lock, which the successful open below shows.
  fsh_close(writer);
  int handle = sh_open1(kData, kReadBinary);
  EXPECT_GE(handle, 0);
  sh_close(handle);
}

TEST_F(SharedFileAccess, HandlesReadWriteAndSeekBytesUnchanged) {
  int handle = sh_open1("C:\\NET\\NEW.BIN", kReadWriteCreate);
  ASSERT_GE(handle, 0);
  EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0) << "a started program inherits no lock";
  // Seven bytes, among them a line feed, a CR LF pair and a Ctrl-Z that text handling would
  // change. The literal is split because c is a hex digit and would otherwise be read as part of
  // the \x1A escape.
  const char bytes[] = "a\nb\r\n\x1A"
                       "c";
  EXPECT_EQ(sh_write(handle, bytes, 7), 7);
  EXPECT_EQ(sh_lseek(handle, 2, SEEK_SET), 2);
  char back[8] = {};
  // From offset 2 of 7 only five bytes are left, so a request for eight returns 5; the next read
  // returns 0 for the end.
  EXPECT_EQ(sh_read(handle, back, sizeof back), 5);
  EXPECT_EQ(std::string(back, 5), std::string(bytes + 2, 5));
  EXPECT_EQ(sh_read(handle, back, sizeof back), 0);
  EXPECT_EQ(sh_lseek(handle, 0, SEEK_END), 7);
  // The result is -1 for an open handle too, just as for the handle -1, so it cannot be used to
  // detect a failed close.
  EXPECT_EQ(sh_close(handle), -1);
  EXPECT_EQ(read_file(tmp / "Net/NEW.BIN"), std::string(bytes, 7));

  // There is no create flag, so success in lower case means that NEW.BIN itself was found.
  handle = sh_open("C:\\net\\new.bin", kOpenWriteOnly | kOpenTruncate | kOpenBinary,
                   kPermitRead | kPermitWrite);
  ASSERT_GE(handle, 0);
  sh_close(handle);
  EXPECT_EQ(read_file(tmp / "Net/NEW.BIN"), "") << "the existing file was found without case";
}

// The permission limits later opens and not the creating one, which still gets its write-only
// handle.
TEST_F(SharedFileAccess, AFileCreatedWithoutWritePermissionIsReadOnly) {
  int handle = sh_open("C:\\NET\\RO.DAT", kOpenWriteOnly | kOpenCreate, kPermitRead);
  ASSERT_GE(handle, 0);
  sh_close(handle);
  struct stat st {};
  ASSERT_EQ(stat((tmp / "Net/RO.DAT").c_str(), &st), 0);
  // 0222 covers the write bits of owner, group and others.
  EXPECT_EQ(st.st_mode & 0222, 0u);
}

// Zero is a legal descriptor, so code that takes 0 for "no file" would break when standard input
// is closed.
TEST_F(SharedFileAccess, HandleZeroIsAValidHandle) {
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  // The system gives out the lowest free descriptor, so the next open receives 0.
  close(0);
  std::FILE* stream = fsh_open(kData, "rb");
  int handle_was = stream != nullptr ? fileno(stream) : -1;
  char first = 0;
  // Needs no check for a failed open: fsh_read returns 0 and fsh_close does nothing harmful on a
  // null stream.
  size_t got = fsh_read(&first, 1, 1, stream);
  fsh_close(stream);
  // Standard input is put back before the checks, so their outcome cannot leave it closed for
  // later tests.
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(handle_was, 0);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(first, '0');
}

// The "no file" results differ: handle calls give -1, stream counts give 0, and closing a null
// stream gives 0 as a successful close does.
TEST_F(SharedFileAccess, ThinOperationsOnNoFileReturnAtOnce) {
  // Filled with known letters, to show that the refused reads leave the caller's buffer alone. It
  // has no terminator, so the check below passes its length.
  char buffer[4] = {'k', 'e', 'e', 'p'};
  EXPECT_EQ(sh_close(-1), -1);
  EXPECT_EQ(sh_lseek(-1, 10, SEEK_SET), -1);
  EXPECT_EQ(sh_read(-1, buffer, sizeof buffer), -1);
  EXPECT_EQ(sh_write(-1, buffer, sizeof buffer), -1);
  EXPECT_EQ(fsh_read(buffer, 1, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(fsh_write(buffer, 1, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(fsh_close(nullptr), 0);
  EXPECT_EQ(std::string(buffer, 4), "keep");
}

TEST_F(SharedFileAccess, TextStreamsWriteCrLf) {
  std::FILE* out = fsh_open("C:\\NET\\TEXT.TXT", "w");
  ASSERT_NE(out, nullptr);
  // Written through plain stdio and not fsh_write, so the translation has to happen inside the
  // stream itself.
  std::fprintf(out, "line %d\n", 1);
  std::fputs("two\n\nend", out);
  EXPECT_EQ(fsh_close(out), 0);
  EXPECT_EQ(read_file(tmp / "Net/TEXT.TXT"), "line 1\r\ntwo\r\n\r\nend");

  out = fsh_open("C:\\NET\\TEXT.TXT", "a");
  ASSERT_NE(out, nullptr);
  // The leading line feed ends the unfinished line "end", and it too is stored as CR LF.
  std::fputs("\nmore\n", out);
  fsh_close(out);
  EXPECT_EQ(read_file(tmp / "Net/TEXT.TXT"), "line 1\r\ntwo\r\n\r\nend\r\nmore\r\n");

  out = fsh_open("C:\\NET\\TEXT.TXT", "w");
  ASSERT_NE(out, nullptr);
  fsh_close(out);
  EXPECT_EQ(read_file(tmp / "Net/TEXT.TXT"), "") << "\"w\" truncates";

  out = fsh_open("C:\\NET\\BIN.DAT", "wb");
  ASSERT_NE(out, nullptr);
  // In binary mode the line feed stays a single byte, so three bytes are stored.
  EXPECT_EQ(fsh_write("a\nb", 1, 3, out), 3u);
  fsh_close(out);
  EXPECT_EQ(read_file(tmp / "Net/BIN.DAT"), "a\nb");
}

TEST_F(SharedFileAccess, TextStreamsReadDosAndLinuxLineEnds) {
  struct Case {
    std::string stored;
    std::string text;
  };
  // A CR is dropped only directly before a line feed, so "\r\r\n" loses one of its two and a lone
  // CR stays. The first Ctrl-Z ends the text. The long cases put a CR LF pair across offset 4096,
  // a final CR at offset 8192, and a pair starting exactly at 4096, where code reading in blocks
  // could lose or keep the wrong byte.
  const Case cases[] = {
      {"one\r\ntwo\r\n", "one\ntwo\n"},
      {"one\ntwo\n", "one\ntwo\n"},
      {"mixed\r\nends\nhere", "mixed\nends\nhere"},
      {"lone\rcr\r", "lone\rcr\r"},
      {"cr\r\r\nlf", "cr\r\nlf"},
      {"text\r\n\x1A"
       "after the end\r\n",
       "text\n"},
      {"\x1A", ""},
      {"cr before end\r\x1A", "cr before end\r"},
      {std::string(4095, 'a') + "\r\n" + std::string(4095, 'b') + "\r",
       std::string(4095, 'a') + "\n" + std::string(4095, 'b') + "\r"},
      {std::string(4096, 'a') + "\r\n", std::string(4096, 'a') + "\n"},
  };
  for (const auto& test : cases) {
    write_file(tmp / "Net/READ.TXT", test.stored);
    std::FILE* in = fsh_open("C:\\NET\\READ.TXT", "r");
    ASSERT_NE(in, nullptr);
    std::string text;
    // Shorter than the long lines, which therefore arrive in pieces and are joined again.
    char buffer[81];
    while (std::fgets(buffer, sizeof buffer, in) != nullptr) {
      text += buffer;
    }
    fsh_close(in);
    EXPECT_EQ(text, test.text) << "stored: " << testing::PrintToString(test.stored.substr(0, 40));
  }
}

TEST_F(SharedFileAccess, AppendingKeepsTheContentAndDropsAFinalCtrlZ) {
  // A Ctrl-Z left at the end would hide the appended text from a text reader, which stops there.
  write_file(tmp / "Net/LOG.TXT", "old\r\n\x1A");
  std::FILE* out = fsh_open("C:\\NET\\LOG.TXT", "a");
  ASSERT_NE(out, nullptr);
  std::fputs("new\n", out);
  fsh_close(out);
  EXPECT_EQ(read_file(tmp / "Net/LOG.TXT"), "old\r\nnew\r\n");

  write_file(tmp / "Net/LOG.BIN", "old\x1A");
  out = fsh_open("C:\\NET\\LOG.BIN", "ab");
  ASSERT_NE(out, nullptr);
  std::fputs("new", out);
  fsh_close(out);
  EXPECT_EQ(read_file(tmp / "Net/LOG.BIN"), "old\x1Anew") << "binary appends move bytes only";

  // Appending to a name that does not exist creates the file.
  out = fsh_open("C:\\NET\\FRESH.LOG", "a");
  ASSERT_NE(out, nullptr);
  std::fputs("first\n", out);
  fsh_close(out);
  EXPECT_EQ(read_file(tmp / "Net/FRESH.LOG"), "first\r\n");
}

TEST_F(SharedFileAccess, ExistMatchesFilesWithoutCaseAndIgnoresDirectories) {
  write_file(tmp / "Lists/l1234.fts", "");
  // Makes L5.FTS a directory, so the pattern L*.FTS matches a name that must not count as a file.
  write_file(tmp / "Dirs/L5.FTS/inside", "");
  write_file(tmp / "Dots/.L6.FTS", "");
  struct Case {
    const char* path;
    int exists;
  };
  // L?.FTS finds nothing because l1234.fts has four characters after the L and the mark stands for
  // one. An unmapped drive, an empty path and a null path all give 0.
  const Case cases[] = {
      {"C:\\LISTS\\L*.FTS", 1},
      {"c:\\lists\\L1234.FTS", 1},
      {"C:\\LISTS\\L?.FTS", 0},
      {"C:\\DIRS\\L*.FTS", 0},
      {"C:\\DIRS\\L5.FTS", 0},
      {"C:\\DIRS", 0},
      {"C:\\DOTS\\.L*.*", 1},
      {"C:\\NOWHERE\\*.*", 0},
      {"Q:\\*.*", 0},
      {"", 0},
      {nullptr, 0},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(exist(test.path), test.exists) << (test.path != nullptr ? test.path : "(null)");
  }
}

TEST_F(SharedFileAccess, ExistSeesAFileReplacedInAnotherCase) {
  // Lets the lookup see the old spelling first, so that anything it remembers is out of date after
  // the replacement.
  EXPECT_EQ(exist(kData), 1);
  std::filesystem::remove(tmp / "Net/Data.Dat");
  write_file(tmp / "Net/DATA.DAT", "");
  // Sets the directory's access and modification times back to 2001, so a lookup that waits for a
  // newer directory time would miss the change.
  timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (tmp / "Net").c_str(), times, 0), 0);
  EXPECT_EQ(exist("C:\\NET\\Data.Dat"), 1);
  int handle = sh_open1("C:\\NET\\Data.Dat", kReadBinary);
  EXPECT_GE(handle, 0);
  sh_close(handle);
}

TEST_F(SharedFileAccess, ANewFileGetsTheNameAsWrittenAfterAnotherCaseWasSeen) {
  write_file(tmp / "Net/old.log", "gone soon");
  // This lookup meets the lower-case spelling; a remembered copy of it must not name the file
  // created after the removal.
  EXPECT_EQ(exist("C:\\NET\\OLD.LOG"), 1);
  std::filesystem::remove(tmp / "Net/old.log");
  std::FILE* out = fsh_open("C:\\NET\\OLD.LOG", "w");
  ASSERT_NE(out, nullptr);
  fsh_close(out);
  EXPECT_TRUE(std::filesystem::exists(tmp / "Net/OLD.LOG"));
  EXPECT_FALSE(std::filesystem::exists(tmp / "Net/old.log"));
}

TEST_F(SharedFileAccess, TextPositionsAreFileOffsets) {
  // The stored lengths are 7, 7, 7, 2 and 4 bytes, with the CRs counted, which gives the line
  // starts 0, 7, 14, 21, 23 and the end 27.
  write_file(tmp / "Net/VIEW.TXT", "first\r\nsecond\nthird\r\n\r\nlast");
  std::FILE* in = fsh_open("C:\\NET\\VIEW.TXT", "r");
  ASSERT_NE(in, nullptr);
  std::vector<long> starts;
  std::vector<std::string> lines;
  char buffer[79];
  // Records the position before each line and once more at the end, so starts has one entry more
  // than lines.
  for (starts.push_back(std::ftell(in)); std::fgets(buffer, sizeof buffer, in) != nullptr;
       starts.push_back(std::ftell(in))) {
    lines.emplace_back(buffer);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"first\n", "second\n", "third\n", "\n", "last"}));
  EXPECT_EQ(starts, (std::vector<long>{0, 7, 14, 21, 23, 27}));
  // Goes backwards so that each read needs a real seek. The index is unsigned, so it is tested
  // before it is decreased.
  for (std::size_t i = lines.size(); i-- > 0;) {
    ASSERT_EQ(std::fseek(in, starts[i], SEEK_SET), 0);
    ASSERT_NE(std::fgets(buffer, sizeof buffer, in), nullptr);
    EXPECT_EQ(buffer, lines[i]) << "line " << i;
  }
  std::rewind(in);
  // A size of 4 reads three characters, "fir", and the position must be 3 however much the stream
  // has read ahead.
  ASSERT_NE(std::fgets(buffer, 4, in), nullptr);
  EXPECT_EQ(std::ftell(in), 3);
  // Skips the four stored bytes "st\r\n", from 3 to 7, where the second line starts.
  EXPECT_EQ(std::fseek(in, 4, SEEK_CUR), 0);
  ASSERT_NE(std::fgets(buffer, sizeof buffer, in), nullptr);
  EXPECT_STREQ(buffer, "second\n");
  fsh_close(in);

  std::FILE* out = fsh_open("C:\\NET\\OUT.TXT", "w");
  ASSERT_NE(out, nullptr);
  std::fputs("a\nb\n", out);
  // Four characters with two line feeds take six stored bytes, and the position counts them before
  // the stream is closed.
  EXPECT_EQ(std::ftell(out), 6);
  fsh_close(out);
}

namespace {

int not_ready_calls = 0;
void count_not_ready(int) {
  ++not_ready_calls;
}

} // namespace

TEST_F(SharedFileAccess, OpeningOnADriveThatIsNotReadyGoesThroughTheHook) {
  platform::DriveMap map = platform_test::drive_c_at(tmp.path());
  // Root 0 belongs to drive A. The directory named here is never created, which is what makes the
  // drive not ready.
  map.set_root(0, tmp / "no-diskette");
  platform::set_drive_map(map);
  auto previous = platform::set_critical_error_hook(count_not_ready);
  EXPECT_EQ(sh_open1("A:\\FILE.DAT", kReadBinary), -1);
  EXPECT_EQ(fsh_open("A:\\FILE.DAT", "w"), nullptr);
  EXPECT_EQ(exist("A:\\*.*"), 0);
  // One call for each of the three operations above, so an open that is not ready is not retried
  // through the hook.
  EXPECT_EQ(not_ready_calls, 3);
  EXPECT_EQ(sh_open1("C:\\MISSING.DAT", kReadBinary), -1);
  EXPECT_EQ(not_ready_calls, 3) << "a missing file on a ready drive is no critical error";
  // The hook outlives the test, so the previous one has to go back.
  platform::set_critical_error_hook(previous);
}

TEST_F(SharedFileAccess, OnlyRegularFilesOpen) {
  write_file(tmp / "Net/Dir.Fts/inside", "");
  // A plain open of a FIFO blocks until its other end is opened, so an open that waited here would
  // hang the test.
  ASSERT_EQ(mkfifo((tmp / "Net/PIPE.DAT").c_str(), 0600), 0);
  FakeTime time;
  for (const char* path : {"C:\\NET\\DIR.FTS", "C:\\NET\\PIPE.DAT"}) {
    EXPECT_EQ(sh_open1(path, kReadBinary), -1) << path;
    EXPECT_EQ(sh_open1(path, kReadWriteCreate), -1) << path;
    EXPECT_EQ(fsh_open(path, "r"), nullptr) << path;
    EXPECT_EQ(fsh_open(path, "w"), nullptr) << path;
    EXPECT_EQ(fsh_open(path, "a"), nullptr) << path;
  }
  // A wrong kind of file is not a lock conflict and must not be retried.
  EXPECT_EQ(time.waited_ms(), 0);
  // The handle of a regular file blocks as usual and keeps the other flags it was opened with.
  const int appending = sh_open1(kData, kOpenWriteOnly | kOpenAppend);
  const int created = sh_open1("C:\\NET\\NEW.$$$", kReadWriteCreate | kOpenExclusive);
  ASSERT_GE(appending, 0);
  ASSERT_GE(created, 0);
  // Masking both flags checks two things at once: append mode is kept and non-blocking mode is
  // off.
  EXPECT_EQ(fcntl(appending, F_GETFL) & (O_NONBLOCK | O_APPEND), O_APPEND);
  EXPECT_EQ(fcntl(created, F_GETFL) & (O_NONBLOCK | O_APPEND), 0);
  sh_close(appending);
  sh_close(created);
}

TEST_F(SharedFileAccess, NoFollowAndExclusiveOpensNeverGoThroughALink) {
  // The target is relative to the link's own directory, so the link leads to Net/Data.Dat.
  std::filesystem::create_symlink("Data.Dat", tmp / "Net/LINK.TMP");
  FakeTime time;
  EXPECT_EQ(sh_open1("C:\\NET\\LINK.TMP", kReadWriteCreate | kOpenNoFollow), -1);
  // Read directly after the open, before another call can change errno.
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(fsh_open("C:\\NET\\LINK.TMP", "wx"), nullptr);
  EXPECT_EQ(sh_lock_file("C:\\NET\\LINK.TMP", false), -1);
  // Had "wx" gone through the link, the target would now be empty.
  EXPECT_EQ(read_file(tmp / "Net/Data.Dat"), "0123456789");
  // Without the flags the link is followed, as for the BBS's own files.
  const int followed = sh_open1("C:\\NET\\LINK.TMP", kReadWriteCreate);
  EXPECT_GE(followed, 0);
  sh_close(followed);
  // An exclusive creation fails on any file of the name, in any case, and makes a new one.
  EXPECT_EQ(fsh_open("C:\\NET\\data.dat", "wx"), nullptr);
  // The file is there, so the exclusive flag turns a creating open that would otherwise succeed
  // into a failure.
  EXPECT_EQ(sh_open1(kData, kReadWriteCreate | kOpenExclusive), -1);
  std::FILE* fresh = fsh_open("C:\\NET\\NEW.$$$", "wx");
  ASSERT_NE(fresh, nullptr);
  fsh_close(fresh);
  EXPECT_TRUE(std::filesystem::is_regular_file(tmp / "Net/NEW.$$$"));
  EXPECT_EQ(time.waited_ms(), 0);
}

TEST_F(SharedFileAccess, ALockFileIsBusyWhileHeldAndWaitedForUntilFreed) {
  constexpr const char* kLock = "C:\\NET\\SEND.LCK";
  LockHolder holder([] { return sh_lock_file(kLock, false) >= 0; });
  ASSERT_TRUE(holder.opened());
  EXPECT_EQ(sh_lock_file(kLock, false), -1);
  EXPECT_EQ(errno, EAGAIN);
  // The main thread blocks in the waiting lock call, so a second thread has to free the lock.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holder.release();
  });
  int handle = -1;
  const double waited = seconds_for([&] { handle = sh_lock_file(kLock, true); });
  // The thread uses holder by reference and must end before holder is destroyed, since the
  // destructor calls release() as well.
  release.join();
  EXPECT_GE(handle, 0);
  // Below the 200 ms sleep, because the thread may begin sleeping before the measurement starts.
  EXPECT_GT(waited, 0.15);
  sh_close(handle);
}

TEST_F(SharedFileAccess, OwnedOpensCloseThemselvesAndCarryWhatFailed) {
  {
    const platform::OpenedFile file = platform::open_file(kData, kOpenReadWrite | kOpenBinary);
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file.failure.error, 0);
    // No fake clock is installed in this test, so the refused open really waits about half a
    // second.
    EXPECT_EQ(sh_open1(kData, kReadBinary), -1) << "held while the result lives";
  }
  {
    // Can succeed only because the end of the first block closed the read-write handle.
    const platform::OpenedStream stream = platform::open_stream(kData, "rb");
    ASSERT_TRUE(stream.ok());
    char first = 0;
    EXPECT_EQ(fsh_read(&first, 1, 1, stream.get()), 1u);
    EXPECT_EQ(first, '0');
  }
  // A read-write open is refused beside any other holder, so it proves that both results have
  // closed.
  const int again = sh_open1(kData, kOpenReadWrite | kOpenBinary);
  EXPECT_GE(again, 0) << "both results let the file go";
  sh_close(again);

  platform::note_file_failure("", 0);
  // Removing the create flag leaves a plain read-write open, which fails on a missing file. The
  // third argument selects the overload that calls sh_open.
  const platform::OpenedFile missing =
      platform::open_file("C:\\NET\\MISSING.DAT", kReadWriteCreate & ~kOpenCreate, kPermitRead);
  EXPECT_FALSE(missing.ok());
  EXPECT_EQ(missing.failure.reason(), (tmp / "Net/MISSING.DAT") + ": No such file or directory");
  const platform::OpenedStream directory = platform::open_stream("C:\\NET", "r");
  EXPECT_FALSE(directory.ok());
  EXPECT_EQ(directory.failure.error, EISDIR);
}

TEST_F(SharedFileAccess, ReadingUpToACountGoesOnAfterShortReadsAndStopsAtTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Delivers the data in two parts with a pause, so the first read can return fewer bytes than
  // were asked for.
  std::thread writer([&] {
    EXPECT_EQ(write(ends[1], "ab", 2), 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(write(ends[1], "cdef", 4), 4);
    // The reader sees the end only when the write end is closed; without this the second call
    // would wait for ever.
    close(ends[1]);
  });
  char buffer[8] = {};
  // Takes "ab" and then only "cd" of the second part, which leaves "ef" in the pipe.
  EXPECT_EQ(sh_read_up_to(ends[0], buffer, 4), 4u) << "two short reads make the count";
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  writer.join();
  EXPECT_EQ(sh_read_up_to(ends[0], buffer, sizeof buffer), 2u) << "the end stops it";
  EXPECT_EQ(std::string(buffer, 2), "ef");
  close(ends[0]);
  // An invalid handle gives a count of 0 and not -1, the same result as an immediate end.
  EXPECT_EQ(sh_read_up_to(-1, buffer, sizeof buffer), 0u);
}
