/*
 * Points the process at one BBS on disk and later takes the drive mapping away; both change
 * ORB_DRIVE_C first, because the map is rebuilt from the environment.
 */
#include "bench/bbs_session.h"

#include "fixture/fixture_files.h"
#include "fixture/state_reset.h"
#include "platform/dos_path.h"
#include "services/program_state.h"

#include <cstdlib>

namespace bench {

void enter_bbs(const std::filesystem::path& root, const fixture::BbsPlan& plan) {
  setenv("ORB_DRIVE_C", root.c_str(), 1);
  platform::set_drive_map(platform::DriveMap::from_environment());
  std::filesystem::current_path(fixture::host_path(root, plan.main_dir));
  fixture::reset_all_state();
  // Set after the reset, which puts the globals back to their start-up values.
  orb.MAIN_DIR = plan.main_dir;
}

// The current directory and the globals stay as the session left them.
void leave_bbs() {
  unsetenv("ORB_DRIVE_C");
  platform::set_drive_map(platform::DriveMap::from_environment());
}

} // namespace bench
