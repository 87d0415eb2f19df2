#include "services/calendar.h"

#include "kit/window_kit.h"
#include "platform/critical_error.h"
#include "platform/dos_file_time.h"
#include "platform/shared_file_access.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace services {

namespace {

// Days before each month in a common year.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

const char* skip_blanks(const char* text) {
  while (*text == ' ' || *text == '\t') {
    ++text;
  }
  return text;
}

// The decimal number at the start of a text, as the run-time library's conversion reads
// it, kept within the range of an int.
int number_at(const char* text) {
  long value = std::strtol(text, nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// Past the number at the start of a text (after its blanks) and the one separator after
// it; never past the end of the text.
const char* after_field(const char* text) {
  text = skip_blanks(text);
  while (is_digit(*text)) {
    ++text;
  }
  return *text != '\0' ? text + 1 : text;
}

// A two-character field of the time stamp as a decimal number.
int stamp_field(const char* stamp, int at) {
  char field[3] = {stamp[at], stamp[at + 1], '\0'};
  return number_at(field);
}

void drive_not_ready(int) {
  wperror("Drive Not Ready!  Operation Cancelled!");
}

// The critical-error hook that was in place before install_24, while ours is installed.
struct SavedHandler {
  bool installed = false;
  platform::CriticalErrorHook previous = nullptr;
};

SavedHandler& saved_handler() {
  static SavedHandler saved;
  return saved;
}

} // namespace

int isleap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

int gregtoyday(GregorianDate date) {
  if (date.day < 1) {
    return -4;
  }
  if (date.month < 1 || date.month > 12) {
    return -3;
  }
  int last_day = 31;
  if (date.month == 2) {
    last_day = isleap(date.year) ? 29 : 28;
  } else if (date.month == 4 || date.month == 6 || date.month == 9 || date.month == 11) {
    last_day = 30;
  }
  if (date.day > last_day) {
    return -4;
  }
  int yday = date.day + kDaysBefore[date.month - 1];
  if (date.year < 0) {
    return -2;
  }
  if (isleap(date.year) && date.month > 2) {
    ++yday;
  }
  return yday;
}

std::int32_t gregtojday(GregorianDate date) {
  int yday = gregtoyday(date);
  if (yday < 0) {
    return yday;
  }
  auto y = static_cast<std::int16_t>(date.year - 1);
  return yday + 365 * static_cast<std::int32_t>(y) + static_cast<std::int16_t>(y / 4) -
         static_cast<std::int16_t>(y / 100) + static_cast<std::int16_t>(y / 400);
}

GregorianDate mmddyyyytogreg(const char* text, int pivot) {
  GregorianDate date;
  if (text == nullptr) {
    return date;
  }
  date.month = static_cast<std::int16_t>(number_at(text));
  text = after_field(text);
  date.day = static_cast<std::int16_t>(number_at(text));
  text = after_field(text);
  date.year = static_cast<std::int16_t>(yytoyear(text, pivot));
  return date;
}

int yytoyear(const char* text, int pivot) {
  if (text == nullptr) {
    return 0;
  }
  int number = number_at(text);
  const char* digits = skip_blanks(text);
  int count = 0;
  while (is_digit(digits[count])) {
    ++count;
  }
  // Only a two-digit year is moved by the pivot; a sign or a control byte before the digits
  // can make the number larger than its digits say, and that one stays as it is.
  if (pivot <= 0 || count > 2 || number < 0 || number > 99) {
    return number;
  }
  int year = number + ((pivot - 50) / 100) * 100;
  if (std::abs(pivot - year) >= 50) {
    year += 100;
  }
  return year;
}

const char* filedate(const char* path) {
  static char text[9];
  text[0] = '\0';
  if (path == nullptr || exist(path) == 0) {
    return text;
  }
  auto stamp = platform::get_file_date_time(path);
  if (!stamp) {
    return text;
  }
  int year = 1980 + (stamp->date >> 9);
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", (stamp->date >> 5) & 0x0F, stamp->date & 0x1F,
                year % 100);
  return text;
}

void setfiledate(const char* path, const char* stamp) {
  if (path == nullptr || stamp == nullptr || exist(path) == 0) {
    return;
  }
  // "MM/DD/YY/hh/mm/ss": every field must be there before it is read.
  for (int i = 0; i < 17; ++i) {
    if (stamp[i] == '\0') {
      return;
    }
  }
  auto when = platform::make_dos_date_time(1980 + stamp_field(stamp, 6), stamp_field(stamp, 0),
                                           stamp_field(stamp, 3), stamp_field(stamp, 9),
                                           stamp_field(stamp, 12), stamp_field(stamp, 15));
  if (when) {
    static_cast<void>(platform::set_file_date_time(path, *when));
  }
}

void install_24() {
  auto& saved = saved_handler();
  if (saved.installed) {
    return;
  }
  saved.previous = platform::set_critical_error_hook(drive_not_ready);
  saved.installed = true;
}

void uninstall_24() {
  auto& saved = saved_handler();
  if (!saved.installed) {
    return;
  }
  platform::set_critical_error_hook(saved.previous);
  saved.previous = nullptr;
  saved.installed = false;
}

std::unique_ptr<char[]> malloca(std::int32_t size) {
  if (size < 0) {
    return nullptr;
  }
  return std::unique_ptr<char[]>(new (std::nothrow) char[static_cast<std::size_t>(size) + 1]());
}

} // namespace services
