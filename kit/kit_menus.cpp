// Menu trees: definition by nested begin-end blocks, and the bar that runs them.
#include <cctype>
#include <optional>
#include <string>

#include "kit/key_decoder.h"
#include "kit/kit_core.h"

using kit::DefinedItem;
using kit::DefinedMenu;
using kit::kit_state;

int wmenubeg(int top_row, int left_column, int bottom_row, int right_column, int box,
             int border_attr, int text_attr, KitAction on_open) {
  kit::KitState& s = kit_state();
  auto menu = std::make_unique<DefinedMenu>(DefinedMenu{
      top_row, left_column, bottom_row, right_column, box, border_attr, text_attr, on_open});
  DefinedMenu* raw = menu.get();
  if (s.menus_being_defined.empty()) {
    s.menu_root_pending = std::move(menu);
  } else {
    DefinedMenu* parent = s.menus_being_defined.back();
    if (parent->items.empty() || parent->items.back().sub_menu) {
      return 1; // a sub-menu belongs to the item defined just before it
    }
    parent->items.back().sub_menu = std::move(menu);
  }
  s.menus_being_defined.push_back(raw);
  return 0;
}

int wmenuitem(int row, int column, const char* text, int hot_letter, int tag, int flags,
              KitAction handler, int, int) {
  kit::KitState& s = kit_state();
  if (s.menus_being_defined.empty() || text == nullptr) {
    return 1;
  }
  s.menus_being_defined.back()->items.push_back(
      DefinedItem{row, column, text, hot_letter & 0xFF, tag, flags, handler});
  return 0;
}

int wmenuend(int first_tag, int, int bar_width, int, int item_attr, int hot_attr,
             int unselectable_attr, int bar_attr) {
  kit::KitState& s = kit_state();
  if (s.menus_being_defined.empty()) {
    return 1;
  }
  DefinedMenu* menu = s.menus_being_defined.back();
  menu->first_tag = first_tag;
  menu->bar_width = bar_width;
  menu->item_attr = item_attr;
  menu->hot_attr = hot_attr;
  menu->unselectable_attr = unselectable_attr;
  menu->bar_attr = bar_attr;
  s.menus_being_defined.pop_back();
  if (s.menus_being_defined.empty()) {
    s.menu_tree = std::move(s.menu_root_pending);
  }
  return 0;
}

namespace {

bool selectable(const DefinedItem& item) {
  return (item.flags & kit::kMenuUnselectable) == 0;
}

// Codes from 0x80 up are compared as they are, so case is ignored only for ASCII.
int fold(int ch) {
  return ch < 0x80 ? std::toupper(ch) : ch;
}

// Where the hot letter is shown: its first occurrence in the text, in its own case if it
// occurs so, else in either case.
std::size_t hot_position(const DefinedItem& item) {
  if (item.hot_letter == 0) {
    return std::string::npos;
  }
  const auto exact = item.text.find(static_cast<char>(item.hot_letter));
  if (exact != std::string::npos) {
    return exact;
  }
  for (std::size_t i = 0; i < item.text.size(); ++i) {
    if (fold(static_cast<unsigned char>(item.text[i])) == fold(item.hot_letter)) {
      return i;
    }
  }
  return std::string::npos;
}

void draw_item(const DefinedMenu& menu, const DefinedItem& item, bool bar) {
  if (!selectable(item)) {
    kit::draw_in_window(item.row, item.column, menu.unselectable_attr, item.text);
    return;
  }
  std::string text = item.text;
  if (bar && menu.bar_width > static_cast<int>(text.size())) {
    text.resize(static_cast<std::size_t>(menu.bar_width), ' ');
  }
  kit::draw_in_window(item.row, item.column, bar ? menu.bar_attr : menu.item_attr, text);
  const std::size_t hot = hot_position(item);
  if (!bar && hot != std::string::npos) {
    kit::draw_in_window(item.row, item.column + static_cast<int>(hot), menu.hot_attr,
                        std::string(1, item.text[hot]));
  }
}

// Line mode prints a menu's selectable items as it opens. At a terminal each item shows its
// hot letter in brackets, and a prompt follows.
void print_menu(const DefinedMenu& menu) {
  const bool interactive = kit_state().backend->is_interactive_lines();
  for (const DefinedItem& item : menu.items) {
    if (!selectable(item)) {
      continue;
    }
    const std::size_t hot = hot_position(item);
    if (interactive && hot != std::string::npos) {
      kit::print_window_text(item.text.substr(0, hot) + '[' + item.text[hot] + ']' +
                             item.text.substr(hot + 1));
    } else {
      kit::print_window_text(item.text);
    }
  }
  if (interactive) {
    kit::print_window_text("Type a letter (Esc leaves this menu):");
  }
}

// At a terminal in line mode the menu is printed again when an operation or a sub-menu
// returns to it, so that its letters are in sight.
void print_menu_again(const DefinedMenu& menu) {
  if (kit_state().backend->is_interactive_lines()) {
    print_menu(menu);
  }
}

// The index of the next selectable item from `from` in a direction, wrapping around; the
// same index when no other is selectable.
std::size_t step(const DefinedMenu& menu, std::size_t from, int direction) {
  const std::size_t count = menu.items.size();
  std::size_t i = from;
  for (std::size_t tried = 0; tried < count; ++tried) {
    i = (i + count + static_cast<std::size_t>(direction)) % count;
    if (selectable(menu.items[i])) {
      return i;
    }
  }
  return from;
}

std::optional<std::size_t> first_selectable(const DefinedMenu& menu) {
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    if (selectable(menu.items[i])) {
      return i;
    }
  }
  return std::nullopt;
}

// Runs one menu: nullopt when it was left with Esc, else the tag that ends wmenuget.
std::optional<int> run_menu(const DefinedMenu& menu) {
  if (wopen(menu.top, menu.left, menu.bottom, menu.right, menu.box, menu.border_attr,
            menu.text_attr) == 0) {
    return std::nullopt;
  }
  if (menu.on_open != nullptr) {
    menu.on_open();
  }
  print_menu(menu);
  const std::optional<std::size_t> first = first_selectable(menu);
  std::size_t current = first.value_or(0);
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    if (menu.items[i].tag == menu.first_tag && selectable(menu.items[i])) {
      current = i;
      break;
    }
  }
  for (;;) {
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
      draw_item(menu, menu.items[i], first.has_value() && i == current);
    }
    if (first.has_value()) {
      kit::place_cursor(menu.items[current].row, menu.items[current].column);
    }
    kit::screen_changed();
    const int key = kit::read_key(-1);
    if (key < 0 || key == kit::kKeyEsc) {
      wclose();
      return std::nullopt;
    }
    if (!first.has_value()) {
      continue;
    }
    std::optional<std::size_t> chosen;
    switch (key) {
    case kit::kKeyUp:
      current = step(menu, current, -1);
      break;
    case kit::kKeyDown:
      current = step(menu, current, 1);
      break;
    case kit::kKeyHome:
      current = *first;
      break;
    case kit::kKeyEnd:
      current = step(menu, *first, -1);
      break;
    case kit::kKeyEnter:
      chosen = current;
      break;
    default:
      for (std::size_t i = 0; i < menu.items.size() && (key & 0xFF) != 0; ++i) {
        const DefinedItem& item = menu.items[i];
        if (selectable(item) && item.hot_letter != 0 && fold(item.hot_letter) == fold(key & 0xFF)) {
          chosen = i;
          break;
        }
      }
      break;
    }
    if (!chosen.has_value()) {
      continue;
    }
    if (*chosen != current) {
      // A hot letter moves the bar: off the item it was on before the chosen one opens.
      draw_item(menu, menu.items[current], false);
      current = *chosen;
    }
    const DefinedItem& item = menu.items[current];
    if (item.sub_menu) {
      draw_item(menu, item, true);
      if (const std::optional<int> tag = run_menu(*item.sub_menu)) {
        wclose();
        return tag;
      }
      print_menu_again(menu);
    } else if (item.handler != nullptr) {
      draw_item(menu, item, true);
      kit::screen_changed();
      if (kit_state().menu_handler_observer != nullptr) {
        kit_state().menu_handler_observer(item.handler);
      } else {
        item.handler();
      }
      kit::hold_console_message();
      print_menu_again(menu);
    } else {
      wclose();
      return item.tag;
    }
  }
}

} // namespace

int wmenuget() {
  kit::KitState& s = kit_state();
  if (!s.menu_tree || !s.menus_being_defined.empty()) {
    return -1;
  }
  // The tree is held here while it runs, so a handler that defines menus of its own cannot
  // pull it away.
  std::unique_ptr<DefinedMenu> tree = std::move(s.menu_tree);
  const int result = run_menu(*tree).value_or(-1);
  if (!s.menu_tree && s.menus_being_defined.empty()) {
    s.menu_tree = std::move(tree);
  }
  return result;
}
