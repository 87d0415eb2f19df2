/*
 * Turns the clock and the current directory, both taken through the platform layer, into the start
 * values, and recognises two groups of arguments by exact comparison.
 */
#include "services/start_values.h"

#include "platform/dos_path.h"
#include "platform/system_clock.h"

#include <cstdio>
#include <string_view>

namespace services {

std::string make_curr_date(std::time_t when) {
  const std::tm local = platform::local_time(when);
  char text[40];
  // tm_year counts from 1900, so 1997 arrives as 97 and gives 97 + 1900 - 1980 = 17.
  std::snprintf(text, sizeof text, "%02d/%02d/%02d/%02d/%02d/%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900 - 1980, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string make_home_dir() {
  const int drive = platform::current_drive();
  if (drive < 0) {
    return "";
  }
  const auto directory = platform::current_directory(drive);
  if (!directory) {
    return "";
  }
  // Drive 2 with the directory "BBS" gives "C:\BBS"; the closing backslash follows below.
  std::string home = std::string(1, static_cast<char>('A' + drive)) + ":\\" + *directory;
  // At the root of a drive the directory is empty: "C:\", not "C:\\".
  if (!directory->empty()) {
    home += '\\';
  }
  return home;
}

bool is_help_argument(const char* argument) {
  const std::string_view text = argument;
  return text == "/?" || text == "?" || text == "-?";
}

bool is_opening_argument(const char* argument) {
  const std::string_view text = argument;
  return text == "/!" || text == "-!";
}

} // namespace services
