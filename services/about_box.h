// The About box of the main menu.
#pragma once

namespace services {

// Shows the program's name, maker, version, build and the window kit's version in a box
// (rows 6-18, columns 20-60) and returns after any key.
void about();

} // namespace services

// The program's operations and shared state, at global scope where the layers above call them.
using services::about;
