// The calendar, file dates and small shared services.
//
// Day numbers count days of the proleptic Gregorian calendar, 1 January of year 1 being
// day 1; the age of a received file list is the difference of two day numbers. Date texts
// carry two-digit years that a pivot year places in a century.
#pragma once

#include <cstdint>
#include <memory>

namespace services {

struct GregorianDate {
  std::int16_t month = 0; // 1-12
  std::int16_t day = 0;   // 1-31
  std::int16_t year = 0;  // the full year, e.g. 1997
};

// 1 for a leap year, else 0.
[[nodiscard]] int isleap(int year);

// The day of the year (1-366); -4 for a bad day, -3 for a bad month, -2 for a negative year
// (tested in that order: day below 1 first, then the month, then the day's upper bound).
[[nodiscard]] int gregtoyday(GregorianDate date);

// The day number of a date (1 January 1997 is 729025), or the negative code of gregtoyday.
[[nodiscard]] std::int32_t gregtojday(GregorianDate date);

// Parses "month<sep>day<sep>year" ("2/18/97", "02-18-1997"): leading blanks allowed, any one
// character separating the numbers; the year goes through yytoyear.
[[nodiscard]] GregorianDate mmddyyyytogreg(const char* text, int pivot);

// The full year of a year text: with a positive pivot, a number of at most two digits is
// placed within 50 years of the pivot (pivot 2000: 51-99 are 1951-1999, 00-50 are
// 2000-2050); anything else is returned as it is.
[[nodiscard]] int yytoyear(const char* text, int pivot);

// The date of a file as "MM/DD/YY", or "" when it is missing or cannot be opened. The text
// lives in one buffer that the next call overwrites.
[[nodiscard]] const char* filedate(const char* path);

// Sets a file's date and time from a time stamp "MM/DD/YY/hh/mm/ss" whose YY counts years
// since 1980 (the program's start time), in two-second steps. A missing or unwritable file,
// or a stamp that names no valid time, leaves the file as it was.
void setfiledate(const char* path, const char* stamp);

// Installs the program's critical-error handler: an operation that meets a drive that is
// not ready shows "Drive Not Ready!  Operation Cancelled!" in the error box, waits for a key
// and fails. A second install changes nothing (the handler of before the first stays saved).
void install_24();
// Puts the saved handler back; nothing happens when the handler is not installed.
void uninstall_24();

// A zero-filled block of size + 1 bytes (room for a NUL after a file read into it), or null
// when the size is negative or the memory is exhausted.
[[nodiscard]] std::unique_ptr<char[]> malloca(std::int32_t size);

} // namespace services

// The program's operations and shared state, at global scope where the layers above call them.
using services::filedate;
using services::gregtojday;
using services::gregtoyday;
using services::install_24;
using services::isleap;
using services::malloca;
using services::mmddyyyytogreg;
using services::setfiledate;
using services::uninstall_24;
using services::yytoyear;
