// DOS file dates and times on a Linux host.
//
// A DOS time stamp is local time in two 16-bit words; seconds are kept in two-second
// steps, so a time set on a file is rounded down to an even second. Years outside
// 1980-2107 cannot be held and are clamped to that range when a host time is converted.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

struct DosDateTime {
  std::uint16_t date = 0; // (year - 1980) << 9 | month << 5 | day
  std::uint16_t time = 0; // hour << 11 | minute << 5 | second / 2

  friend bool operator==(const DosDateTime&, const DosDateTime&) = default;
};

// Packs local date and time fields (full year, month 1-12, day 1-31, hour 0-23, minute 0-59,
// second 0-59); nullopt when a field is out of range or the year is outside 1980-2107.
[[nodiscard]] std::optional<DosDateTime> make_dos_date_time(int year, int month, int day, int hour,
                                                            int minute, int second);

// A host time in local time as a DOS time stamp (clamped to 1980-2107).
[[nodiscard]] DosDateTime dos_date_time_from(std::time_t when);

// A DOS time stamp as host time, read as local time; -1 when it names no valid date.
[[nodiscard]] std::time_t time_from_dos(DosDateTime stamp);

// The last-modification time of an open handle; nullopt when it cannot be read.
[[nodiscard]] std::optional<DosDateTime> get_file_date_time(int handle);

// Sets the last-modification time of an open handle; 0 or -1.
int set_file_date_time(int handle, DosDateTime stamp);

// The same by DOS path, as DOS programs do it: the file is opened without a sharing mode
// (read-only to read the time, write-only to set it), and closed again.
[[nodiscard]] std::optional<DosDateTime> get_file_date_time(const char* dos_path);
int set_file_date_time(const char* dos_path, DosDateTime stamp);

} // namespace platform
