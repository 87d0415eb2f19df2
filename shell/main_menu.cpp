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

#include <cstddef>
#include <iterator>
#include <span>

namespace {

// The tree is data: each menu is its window and its items from row 0 down, each item its
// text, hot letter and either the operation it calls or the menu it opens.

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
  const char* text;
  char hot_letter;
  ItemKind kind;
  KitAction handler; // the operation of an operation item
  Menu opens;        // the menu a sub-menu item opens
};

constexpr MenuItem operation(const char* text, char hot_letter, KitAction handler) {
  return {text, hot_letter, ItemKind::operation, handler, Menu::none};
}

constexpr MenuItem submenu(const char* text, char hot_letter, Menu opens) {
  return {text, hot_letter, ItemKind::submenu, nullptr, opens};
}

constexpr MenuItem separator(const char* text) {
  return {text, 0, ItemKind::separator, nullptr, Menu::none};
}

// A sub-menu item ends in byte 0x10, a right-pointing triangle; separators are drawn with
// byte 0xC4, a horizontal line.
constexpr MenuItem kFdlSeparator =
    separator(" \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 ");
constexpr MenuItem kMaintenanceSeparator =
    separator("  \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4  ");

constexpr MenuItem kMainItems[] = {
    submenu("      FDL Menu     \x10", 'F', Menu::fdl),
    submenu("    Request Menu   \x10", 'R', Menu::request),
    submenu("     Send  Menu    \x10", 'S', Menu::send),
    submenu("  Maintenence Menu \x10", 'M', Menu::maintenance),
    operation("     About  ORB     ", 'A', about),
    operation("    Quit Program    ", 'Q', endprogram),
};

constexpr MenuItem kFdlItems[] = {
    operation("     Add  FDL     ", 'A', add_fdl),
    operation("     Drop FDL     ", 'D', drop_fdl),
    kFdlSeparator,
    operation("  View  SUBS.FDL  ", 'V', view_fdl),
    kFdlSeparator,
    submenu(" FDL Maintenence \x10", 'M', Menu::fdl_maintenance),
};

constexpr MenuItem kFdlMaintenanceItems[] = {
    operation(" Update  FDL Date ", 'U', update_fdl_date),
    operation("   Process  FDL   ", 'P', process_fdl),
    operation(" Send File to FDL ", 'S', send_to_fdl),
    operation("   Host New FDL   ", 'H', new_fdl),
};

constexpr MenuItem kRequestItems[] = {
    submenu(" Request File List\x10", 'L', Menu::lists),
    operation("   Request  File   ", 'F', request_file),
    operation("  Request PGP Key  ", 'P', request_pgp_key),
    operation("  View  File List  ", 'V', view_file_list),
};

constexpr MenuItem kListsItems[] = {
    operation(" Update  All Lists ", 'U', update_all_lists),
    operation("  Update One List  ", 'O', update_one_list),
    operation(" Request All Lists ", 'A', request_all_lists),
    operation(" Request File List ", 'F', request_file_list),
    operation("  Request Missing  ", 'M', request_missing),
};

constexpr MenuItem kSendItems[] = {
    operation("    Send  File    ", 'S', send_file1),
    operation(" Send File to FDL ", 'D', send_to_fdl),
    operation("  Send File List  ", 'L', send_file_list),
};

constexpr MenuItem kMaintenanceItems[] = {
    operation("   View Subs List   ", 'S', view_lst),
    operation("   View  FDL List   ", 'F', view_fdl),
    operation("      View Log      ", 'V', view_log),
    operation(" View  Kestrel News ", 'N', view_news),
    operation(" List Kestrel Nodes ", 'L', list_nodes),
    operation("    View  Policy    ", 'P', view_policy),
    operation(" View  Hall Of Fame ", 'H', view_hall),
    operation("  View Region News  ", 'R', view_region),
    kMaintenanceSeparator,
    operation("  Edit  ZENDAR.CFG  ", 'C', edit_zendar),
    operation("  Edit DIRLIST.FTS  ", 'D', edit_dirlist2),
    kMaintenanceSeparator,
    operation("  Build  File List  ", 'B', build_file_list),
};

struct MenuDefinition {
  MenuWindow window;
  std::span<const MenuItem> items;
};

// Indexed by Menu.
constexpr MenuDefinition kMenus[] = {
    {{10, 29, 17, 50, 0x1C, 0x1B}, kMainItems},           // main
    {{11, 35, 18, 54, 0x13, 0x1F}, kFdlItems},            // fdl
    {{17, 40, 22, 59, 0x13, 0x1F}, kFdlMaintenanceItems}, // fdl_maintenance
    {{12, 35, 17, 55, 0x13, 0x1F}, kRequestItems},        // request
    {{13, 40, 19, 60, 0x13, 0x1F}, kListsItems},          // lists
    {{13, 35, 17, 54, 0x13, 0x1F}, kSendItems},           // send
    {{9, 35, 23, 56, 0x13, 0x1F}, kMaintenanceItems},     // maintenance
};
static_assert(std::size(kMenus) == static_cast<std::size_t>(Menu::none));

// wmenuend type of a vertical menu.
constexpr int kVertical = 2;

// The tag of a menu's first item: tags number the items of all menus one after another in
// the order of Menu, from 1, so every item of the tree has its own.
int first_tag_of(Menu menu) {
  int tag = 1;
  for (std::size_t m = 0; m < static_cast<std::size_t>(menu); ++m) {
    tag += static_cast<int>(kMenus[m].items.size());
  }
  return tag;
}

// Begins the menu, adds its items (defining each sub-menu right after the item that opens
// it) and ends it.
void define_menu(Menu menu) {
  const MenuDefinition& definition = kMenus[static_cast<std::size_t>(menu)];
  const MenuWindow& window = definition.window;
  wmenubeg(window.top_row, window.left_column, window.bottom_row, window.right_column,
           kit::kBoxDouble, window.border_attr, window.text_attr, DoShadow);
  int first_tag = 0;
  int tag = first_tag_of(menu);
  for (std::size_t row = 0; row < definition.items.size(); ++row, ++tag) {
    const MenuItem& item = definition.items[row];
    if (first_tag == 0 && item.kind != ItemKind::separator) {
      first_tag = tag;
    }
    wmenuitem(static_cast<int>(row), 0, item.text, item.hot_letter, tag,
              item.kind == ItemKind::separator ? kit::kMenuUnselectable : 0,
              item.kind == ItemKind::operation ? item.handler : nullptr, 0, 0);
    if (item.kind == ItemKind::submenu) {
      define_menu(item.opens);
    }
  }
  wmenuend(first_tag, kVertical, 0, 0, kMenuItemAttr, kMenuHotAttr, kMenuUnselectableAttr,
           kMenuBarAttr);
}

} // namespace

void main_menu() {
  define_menu(Menu::main);
  wmenuget();
}
