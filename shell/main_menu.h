// The main menu: one tree of seven vertical menus that reaches every interactive operation.
#pragma once

// Defines the tree depth first (each sub-menu right after the item that opens it) with
// double-line windows that get their shadow as they open, and runs it until Esc in the top
// menu.
void main_menu();
