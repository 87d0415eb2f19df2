// The shadow every menu and box of the program carries.
#pragma once

namespace services {

// Gives the active window a shadow in attribute 7 (wshadow); fits the on-open operation of
// wmenubeg.
void DoShadow();

} // namespace services

// The program's operations and shared state, at global scope where the layers above call them.
using services::DoShadow;
