// The screens only start-up shows: the opening screen, the loading window and the main
// screen under the menus.
#pragma once

#include <array>
#include <string>

namespace frame {

// The opening screen: name, version and credits in a box with the confirmation tune, for at
// most 40 timer ticks or until a key. Enters screen mode when the terminal allows it.
void opening();

// The loading window shown while the table of received file lists is built; closed with
// wclose.
void open_loading_window();

// The main screen: the BBS name, the shaded background, the version line and the banner.
// Both of its windows stay open under the menus. Enters screen mode when the terminal
// allows it.
void main_screen();

// The banner of the main screen: five lines of 51 code-page-437 characters spelling ORB.
[[nodiscard]] std::array<std::string, 5> main_screen_banner();

} // namespace frame
