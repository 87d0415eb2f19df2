// The main menu: one tree of seven vertical menus that reaches every interactive operation.
//
// The tree is data: the window of each menu and one table of items, each naming its menu,
// row, text, hot letter and either the operation it calls or the menu it opens. Wiring an
// operation is changing the handler of its line in main_menu.cpp; tests run the same tree
// with handlers of their own.
#pragma once

#include "kit/window_kit.h"

#include <array>
#include <span>

namespace shell {

enum class Menu {
  main,
  fdl,
  fdl_maintenance,
  request,
  lists,
  send,
  maintenance,
  none, // an item that opens no menu
};

inline constexpr int kMenuCount = 7;

// Attributes shared by all seven menus.
inline constexpr int kMenuItemAttr = 0x1E;
inline constexpr int kMenuHotAttr = 0x1C;
inline constexpr int kMenuUnselectableAttr = 0x1B;
inline constexpr int kMenuBarAttr = 0x4F;

struct MenuWindow {
  int top_row;
  int left_column;
  int bottom_row;
  int right_column;
  int border_attr;
  int text_attr;
};

enum class ItemKind {
  operation, // calls its handler
  submenu,   // opens the menu `opens`
  separator, // a row the bar skips
};

struct MenuItem {
  Menu menu;
  int row;
  const char* text;
  char hot_letter;
  ItemKind kind;
  KitAction handler;     // the operation of an operation item
  const char* operation; // the name of that operation
  Menu opens;            // the menu a sub-menu item opens
};

// The window of each menu, indexed by Menu.
const std::array<MenuWindow, kMenuCount>& menu_windows();

// The items of the tree, grouped by menu in the order main, fdl, fdl_maintenance, request,
// lists, send, maintenance, each menu's items in row order.
std::span<const MenuItem> main_menu_items();

// Defines the tree of `items` depth first (each sub-menu right after the item that opens
// it) with double-line windows that get their shadow as they open, and runs it until Esc
// in the top menu.
void run_menu_tree(std::span<const MenuItem> items);

} // namespace shell

// Runs the main menu until Esc in its top menu.
void main_menu();
