/*
 * Converts between host times and packed DOS date and time words, and reads or sets a file's
 * modification time in that form. Every stamp made here comes from one packing helper that checks
 * nothing, so its callers check or clamp the fields first. Unpacking runs the fields through the
 * same range check before mktime sees them. The path versions open the file and pass its
 * descriptor to the handle versions.
 */
#include "platform/dos_file_time.h"

#include "platform/dos_path.h"
#include "platform/file_handle.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {
namespace {

// O_NONBLOCK keeps the open from waiting on a pipe with no peer, and O_NOCTTY keeps a terminal
// from becoming the controlling one. The type is checked on the open descriptor, so it is the
// opened file itself that is judged.
FileHandle open_plain(const char* dos_path, int flags) {
  if (dos_path == nullptr) {
    return FileHandle();
  }
  auto host = resolve_dos_path(dos_path);
  if (!host) {
    return FileHandle();
  }
  int fd;
  do {
    fd = ::open(host->c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  FileHandle file(fd);
  struct stat st {};
  if (file.valid() && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    file.reset();
  }
  return file;
}

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

bool leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, since it indexes the table.
  return month == 2 && leap(year) ? 29 : kDays[month - 1];
}

// 2005-02-18 14:05:09 gives date 25 << 9 | 2 << 5 | 18 = 0x3252 and time 14 << 11 | 5 << 5 | 4 =
// 0x70A4. The year offset has seven bits, hence the last year 1980 + 127.
DosDateTime pack(int year, int month, int day, int hour, int minute, int second) {
  DosDateTime stamp;
  stamp.date = static_cast<std::uint16_t>(((year - kFirstYear) << 9) | (month << 5) | day);
  stamp.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (second / 2));
  return stamp;
}

} // namespace

std::optional<DosDateTime> make_dos_date_time(int year, int month, int day, int hour, int minute,
                                              int second) {
  // The month is tested before days_in_month is called, because that call indexes by it.
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12 || day < 1 ||
      day > days_in_month(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59) {
    return std::nullopt;
  }
  return pack(year, month, day, hour, minute, second);
}

DosDateTime dos_date_time_from(std::time_t when) {
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr || local.tm_year + 1900 < kFirstYear) {
    return pack(kFirstYear, 1, 1, 0, 0, 0);
  }
  if (local.tm_year + 1900 > kLastYear) {
    return pack(kLastYear, 12, 31, 23, 59, 58);
  }
  // A leap second of 60 would be stored as 30 and read back as 60, which time_from_dos rejects.
  return pack(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
              local.tm_sec > 59 ? 59 : local.tm_sec);
}

std::time_t time_from_dos(DosDateTime stamp) {
  int year = kFirstYear + (stamp.date >> 9);
  int month = (stamp.date >> 5) & 0x0F;
  int day = stamp.date & 0x1F;
  int hour = stamp.time >> 11;
  int minute = (stamp.time >> 5) & 0x3F;
  int second = (stamp.time & 0x1F) * 2;
  // The bit fields can hold month 15 or second 62, and mktime would roll such values over into
  // another date instead of failing.
  if (!make_dos_date_time(year, month, day, hour, minute, second)) {
    return -1;
  }
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // A negative value makes mktime work out whether daylight saving time applies.
  local.tm_isdst = -1;
  return mktime(&local);
}

std::optional<DosDateTime> get_file_date_time(int handle) {
  struct stat st {};
  if (handle < 0 || fstat(handle, &st) != 0) {
    return std::nullopt;
  }
  return dos_date_time_from(st.st_mtim.tv_sec);
}

int set_file_date_time(int handle, DosDateTime stamp) {
  std::time_t when = time_from_dos(stamp);
  // -1 cannot be a real result here, as valid stamps start in 1980.
  if (handle < 0 || when == -1) {
    errno = EINVAL;
    return -1;
  }
  // The access time stays as it is; only the modification time is written.
  timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  return futimens(handle, times) == 0 ? 0 : -1;
}

std::optional<DosDateTime> get_file_date_time(const char* dos_path) {
  FileHandle file = open_plain(dos_path, O_RDONLY);
  return file.valid() ? get_file_date_time(file.get()) : std::nullopt;
}

int set_file_date_time(const char* dos_path, DosDateTime stamp) {
  FileHandle file = open_plain(dos_path, O_WRONLY);
  return file.valid() ? set_file_date_time(file.get(), stamp) : -1;
}

} // namespace platform
