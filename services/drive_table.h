// The drive table: the drives a file can be browsed on, for the interactive send and the
// FDL posting form. Filled once at start-up.
#pragma once

#include <array>
#include <cstdint>

namespace services {

struct DriveTable {
  std::array<std::int16_t, 26> drivelist{}; // drive numbers, 0 = A:, 1 = B:, ...
  std::int16_t numdrives = 0;
};

extern DriveTable drive_table;

// Fills the table with the mapped drives whose roots exist, in letter order. The current
// drive stays as it was: the drives are not made current one by one to find them.
void make_drive_list();

// True when the drive number is in the table.
[[nodiscard]] bool check_drive(int drive);

} // namespace services

// The program's operations and shared state, at global scope where the layers above call them.
using services::check_drive;
using services::make_drive_list;
