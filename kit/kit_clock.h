// The date and time texts of sysdate and systime, from given values.
#pragma once

#include <string>

namespace kit {

// Format 3: m/d/yy without leading zeros on month and day ("2/18/97"); others give "".
std::string date_text(int month, int day, int year, int format);

// Format 3: h:mm and a or p, 12-hour, the hour after midnight as 12 ("2:05p"); others "".
std::string time_text(int hour, int minute, int format);

} // namespace kit
