// What a sysop should change in the drive map when a file of the BBS is not where its DOS
// path leads: the ORB_DRIVE_ variables that cannot map a drive, and the likely value of the
// variable of a drive that is not mapped or mapped one level off.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// An ORB_DRIVE_ variable that is set but holds no absolute path (empty, or relative).
struct BadDriveVariable {
  std::string name;  // "ORB_DRIVE_C"
  std::string value; // as set
};

// The ORB_DRIVE_ variables that are set but cannot map a drive, in letter order.
[[nodiscard]] std::vector<BadDriveVariable> bad_drive_variables();

// "orb: ORB_DRIVE_C is empty: ..." or "orb: ORB_DRIVE_C=bbs is not an absolute path: ...":
// why such a variable is refused and what to give instead, one line without its line end.
[[nodiscard]] std::string bad_drive_variable_text(const BadDriveVariable& variable);

// True when an ORB_DRIVE_ variable maps a drive; without one drive C: is the host's root.
[[nodiscard]] bool any_drive_variable();

// A hint for a file or directory of the BBS that its DOS path does not find: when the
// path's drive is not mapped, or a directory on the way from "/" to `anchor` (the host
// directory the BBS was found in) holds the path, the variable to set and, when one is
// found, its likely value ("ORB_DRIVE_C=/srv/bbs"). Empty when the map is not to blame.
[[nodiscard]] std::string drive_hint(std::string_view dos_path, std::string_view anchor);

// drive_hint with the process's current directory as the anchor.
[[nodiscard]] std::string drive_hint(std::string_view dos_path);

} // namespace platform
