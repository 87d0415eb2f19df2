/*
 * Draws the About box in a window of its own, holds it until a key is read and then closes it.
 * Text rows count from inside the border, so row 0 is screen row 7.
 */
#include "services/about_box.h"

#include "kit/window_kit.h"
#include "services/program_state.h"
#include "services/window_shadow.h"

#include <string>

namespace services {

void about() {
  // Without a window nothing is drawn, and returning here also skips wclose, which would otherwise
  // close a window of the caller.
  if (wopen(6, 20, 18, 60, kit::kBoxDouble, 0x7F, 0x71) == 0) {
    return;
  }
  DoShadow();
  const std::string title = std::string(" About ") + kProgramName + "! ";
  wtitle(title.c_str(), kit::kTitleCentre, 0x70);

  const std::string version = std::string("Version: ") + kVersion;
  const std::string kit_version = std::string("Using TCXL Library Version ") + cxlver();
  const std::string compiled = std::string("Compiled On ") + kBuildDate;
  constexpr int kText = 0x71;
  wcenters(0, kText, kProgramName);
  wcenters(1, kText, "Kestrel Utility Software");
  wcenters(2, kText, version.c_str());
  wcenters(3, kText, "A sysop's companion for the");
  wcenters(4, kText, "KESTREL file network, written by");
  wcenters(5, kText, "the KESTREL Utility Software team");
  wcenters(7, kText, "Built with C++20 and ncursesw");
  wcenters(8, kText, kit_version.c_str());
  wcenters(9, kText, compiled.c_str());
  wmessage(" Press a key to continue! ", 1, 9, 0x7B);

  getxch();
  wclose();
}

} // namespace services
