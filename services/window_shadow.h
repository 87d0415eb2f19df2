// The shadow every menu and box of the program carries.
#pragma once

// Gives the active window a shadow in attribute 7 (wshadow); fits the on-open operation of
// wmenubeg.
void DoShadow();
