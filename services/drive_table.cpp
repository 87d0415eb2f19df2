/*
 * Holds a snapshot of the usable drive numbers, which make_drive_list rebuilds from the platform
 * layer and check_drive searches.
 */
#include "services/drive_table.h"

#include "platform/dos_path.h"

#include <algorithm>

namespace services {

DriveTable drive_table;

void make_drive_list() {
  drive_table = DriveTable{};
  for (const int drive : platform::drive_table()) {
    if (drive_table.numdrives < static_cast<std::int16_t>(drive_table.drivelist.size())) {
      drive_table.drivelist[static_cast<std::size_t>(drive_table.numdrives++)] =
          static_cast<std::int16_t>(drive);
    }
  }
}

bool check_drive(int drive) {
  // Unfilled slots hold 0, so searching them would make A: look present.
  const auto end = drive_table.drivelist.begin() + drive_table.numdrives;
  return std::find(drive_table.drivelist.begin(), end, drive) != end;
}

} // namespace services
