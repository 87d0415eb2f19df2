// The program's state for work run inside this process on a BBS of the data sets: drive C:
// mapped to the set's folder, the current directory the BBS's main directory, and every
// global as start-up first sets it.
#pragma once

#include "fixture/fixture_bbs.h"

#include <filesystem>

namespace bench {

// Maps drive C: to `root`, enters the plan's main directory and resets the program state,
// MAIN_DIR naming that directory.
void enter_bbs(const std::filesystem::path& root, const fixture::BbsPlan& plan);

// Takes drive C: off the map again.
void leave_bbs();

} // namespace bench
