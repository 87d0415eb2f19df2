// The values start-up takes from the moment and the place the program is started in.
#pragma once

#include <ctime>
#include <string>

namespace services {

// The start-time stamp "MM/DD/YY/hh/mm/ss" of a local time, YY counting years since 1980
// (18 February 1997 at 14:05:09 gives "02/18/17/14/05/09").
[[nodiscard]] std::string make_curr_date(std::time_t when);

// HOME_DIR: the current directory in DOS form with a trailing backslash ("C:\BBS\"; "C:\" at
// the root of a drive); "" when the current directory lies on no mapped drive.
[[nodiscard]] std::string make_home_dir();

// True for the arguments that ask for help ("/?", "?", "-?") and for the opening screen
// ("/!", "-!").
[[nodiscard]] bool is_help_argument(const char* argument);
[[nodiscard]] bool is_opening_argument(const char* argument);

} // namespace services
