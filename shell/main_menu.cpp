#include "shell/main_menu.h"

#include "bbsdata/node_lookup.h"
#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_hosting.h"
#include "fdl/fdl_posting.h"
#include "fdl/fdl_processing.h"
#include "handlercfg/config_editor.h"
#include "handlercfg/directory_access.h"
#include "kit/window_kit.h"
#include "outbound/interactive_send.h"
#include "requests/file_list_builder.h"
#include "requests/list_ages.h"
#include "requests/requests.h"
#include "services/about_box.h"
#include "services/end_program.h"
#include "services/window_shadow.h"
#include "shell/text_viewer.h"

#include <array>
#include <cstddef>
#include <span>

namespace {

// The tree is data: the window of each menu and one table of items, each naming its menu,
// row, text, hot letter and either the operation it calls or the menu it opens.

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

constexpr int kMenuCount = 7;

// Attributes shared by all seven menus.
constexpr int kMenuItemAttr = 0x1E;
constexpr int kMenuHotAttr = 0x1C;
constexpr int kMenuUnselectableAttr = 0x1B;
constexpr int kMenuBarAttr = 0x4F;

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
  KitAction handler; // the operation of an operation item
  Menu opens;        // the menu a sub-menu item opens
};

constexpr MenuItem operation(Menu menu, int row, const char* text, char hot_letter,
                             KitAction handler) {
  return {menu, row, text, hot_letter, ItemKind::operation, handler, Menu::none};
}

constexpr MenuItem submenu(Menu menu, int row, const char* text, char hot_letter, Menu opens) {
  return {menu, row, text, hot_letter, ItemKind::submenu, nullptr, opens};
}

constexpr MenuItem separator(Menu menu, int row, const char* text) {
  return {menu, row, text, 0, ItemKind::separator, nullptr, Menu::none};
}

// A sub-menu item ends in byte 0x10, a right-pointing triangle; separators are drawn with
// byte 0xC4, a horizontal line.
constexpr const char* kFdlSeparator =
    " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 ";
constexpr const char* kMaintenanceSeparator =
    "  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  ";

constexpr std::array<MenuWindow, kMenuCount> kMenuWindows{{
    {10, 29, 17, 50, 0x1C, 0x1B}, // main
    {11, 35, 18, 54, 0x13, 0x1F}, // fdl
    {17, 40, 22, 59, 0x13, 0x1F}, // fdl_maintenance
    {12, 35, 17, 55, 0x13, 0x1F}, // request
    {13, 40, 19, 60, 0x13, 0x1F}, // lists
    {13, 35, 17, 54, 0x13, 0x1F}, // send
    {9, 35, 23, 56, 0x13, 0x1F},  // maintenance
}};

constexpr MenuItem kItems[] = {
    submenu(Menu::main, 0, "      FDL Menu     \x10", 'F', Menu::fdl),
    submenu(Menu::main, 1, "    Request Menu   \x10", 'R', Menu::request),
    submenu(Menu::main, 2, "     Send  Menu    \x10", 'S', Menu::send),
    submenu(Menu::main, 3, "  Maintenence Menu \x10", 'M', Menu::maintenance),
    operation(Menu::main, 4, "     About  ORB     ", 'A', about),
    operation(Menu::main, 5, "    Quit Program    ", 'Q', endprogram),

    operation(Menu::fdl, 0, "     Add  FDL     ", 'A', add_fdl),
    operation(Menu::fdl, 1, "     Drop FDL     ", 'D', drop_fdl),
    separator(Menu::fdl, 2, kFdlSeparator),
    operation(Menu::fdl, 3, "  View  SUBS.FDL  ", 'V', view_fdl),
    separator(Menu::fdl, 4, kFdlSeparator),
    submenu(Menu::fdl, 5, " FDL Maintenence \x10", 'M', Menu::fdl_maintenance),

    operation(Menu::fdl_maintenance, 0, " Update  FDL Date ", 'U', update_fdl_date),
    operation(Menu::fdl_maintenance, 1, "   Process  FDL   ", 'P', process_fdl),
    operation(Menu::fdl_maintenance, 2, " Send File to FDL ", 'S', send_to_fdl),
    operation(Menu::fdl_maintenance, 3, "   Host New FDL   ", 'H', new_fdl),

    submenu(Menu::request, 0, " Request File List\x10", 'L', Menu::lists),
    operation(Menu::request, 1, "   Request  File   ", 'F', request_file),
    operation(Menu::request, 2, "  Request PGP Key  ", 'P', request_pgp_key),
    operation(Menu::request, 3, "  View  File List  ", 'V', view_file_list),

    operation(Menu::lists, 0, " Update  All Lists ", 'U', update_all_lists),
    operation(Menu::lists, 1, "  Update One List  ", 'O', update_one_list),
    operation(Menu::lists, 2, " Request All Lists ", 'A', request_all_lists),
    operation(Menu::lists, 3, " Request File List ", 'F', request_file_list),
    operation(Menu::lists, 4, "  Request Missing  ", 'M', request_missing),

    operation(Menu::send, 0, "    Send  File    ", 'S', send_file1),
    operation(Menu::send, 1, " Send File to FDL ", 'D', send_to_fdl),
    operation(Menu::send, 2, "  Send File List  ", 'L', send_file_list),

    operation(Menu::maintenance, 0, "   View Subs List   ", 'S', view_lst),
    operation(Menu::maintenance, 1, "   View  FDL List   ", 'F', view_fdl),
    operation(Menu::maintenance, 2, "      View Log      ", 'V', view_log),
    operation(Menu::maintenance, 3, " View  Kestrel News ", 'N', view_news),
    operation(Menu::maintenance, 4, " List Kestrel Nodes ", 'L', list_nodes),
    operation(Menu::maintenance, 5, "    View  Policy    ", 'P', view_policy),
    operation(Menu::maintenance, 6, " View  Hall Of Fame ", 'H', view_hall),
    operation(Menu::maintenance, 7, "  View Region News  ", 'R', view_region),
    separator(Menu::maintenance, 8, kMaintenanceSeparator),
    operation(Menu::maintenance, 9, "  Edit  ZENDAR.CFG  ", 'C', edit_zendar),
    operation(Menu::maintenance, 10, "  Edit DIRLIST.FTS  ", 'D', edit_dirlist2),
    separator(Menu::maintenance, 11, kMaintenanceSeparator),
    operation(Menu::maintenance, 12, "  Build  File List  ", 'B', build_file_list),
};

// wmenuend type of a vertical menu.
constexpr int kVertical = 2;

// Begins the menu, adds its items (defining each sub-menu right after the item that opens
// it) and ends it. Tags are the items' positions in the table plus one, so every item of the
// tree has its own.
void define_menu(std::span<const MenuItem> items, Menu menu) {
  const MenuWindow& window = kMenuWindows[static_cast<std::size_t>(menu)];
  wmenubeg(window.top_row, window.left_column, window.bottom_row, window.right_column,
           kit::kBoxDouble, window.border_attr, window.text_attr, DoShadow);
  int first_tag = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (item.menu != menu) {
      continue;
    }
    const int tag = static_cast<int>(i) + 1;
    if (first_tag == 0 && item.kind != ItemKind::separator) {
      first_tag = tag;
    }
    wmenuitem(item.row, 0, item.text, item.hot_letter, tag,
              item.kind == ItemKind::separator ? kit::kMenuUnselectable : 0,
              item.kind == ItemKind::operation ? item.handler : nullptr, 0, 0);
    if (item.kind == ItemKind::submenu) {
      define_menu(items, item.opens);
    }
  }
  wmenuend(first_tag, kVertical, 0, 0, kMenuItemAttr, kMenuHotAttr, kMenuUnselectableAttr,
           kMenuBarAttr);
}

} // namespace

void main_menu() {
  define_menu(kItems, Menu::main);
  wmenuget();
}
