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
#include "shell/text_viewer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using shell::ItemKind;
using shell::Menu;
using shell::MenuItem;

// The items whose handlers ran, by their index in the table.
std::vector<std::size_t> calls;

template <std::size_t Index> void record_call() {
  calls.push_back(Index);
}

template <std::size_t... Index>
constexpr std::array<KitAction, sizeof...(Index)> recorders(std::index_sequence<Index...>) {
  return {record_call<Index>...};
}

constexpr auto kRecorders = recorders(std::make_index_sequence<64>());

// The real tree with every operation replaced by a recorder of its own.
std::vector<MenuItem> recording_tree() {
  const auto items = shell::main_menu_items();
  std::vector<MenuItem> tree(items.begin(), items.end());
  for (std::size_t i = 0; i < tree.size(); ++i) {
    if (tree[i].kind == ItemKind::operation) {
      tree[i].handler = kRecorders.at(i);
    }
  }
  return tree;
}

std::vector<int> keys_of(const std::string& letters) {
  std::vector<int> keys;
  for (const char ch : letters) {
    keys.push_back(kit::key_for(static_cast<unsigned char>(ch)));
  }
  return keys;
}

// Runs the recording tree on these keys (the end of input then closes every menu).
void run(const std::vector<int>& keys) {
  kit::use_test_backend();
  calls.clear();
  for (const int key : keys) {
    kit::push_keys({key});
  }
  const std::vector<MenuItem> tree = recording_tree();
  shell::run_menu_tree(tree);
}

const shell::MenuWindow& window_of(Menu menu) {
  return shell::menu_windows()[static_cast<std::size_t>(menu)];
}

// The screen once every key has been read: the wait for the key after the last.
const kit::ScreenShot& after_keys(std::size_t keys) {
  return kit::key_wait_screens().at(keys);
}

// The row of the menu whose first cell carries the bar, or -1.
int bar_row(const kit::ScreenShot& screen, Menu menu) {
  const shell::MenuWindow& w = window_of(menu);
  for (int row = 0; row < w.bottom_row - w.top_row - 1; ++row) {
    if (screen.attr(w.top_row + 1 + row, w.left_column + 1) == shell::kMenuBarAttr) {
      return row;
    }
  }
  return -1;
}

struct MenuLayout {
  Menu menu;
  const char* opened_by; // hot letters from the main menu
  int top, left, bottom, right, border_attr, text_attr;
  std::vector<std::string> rows; // "" for a row without item
  std::string letters;           // hot letter of each row, '-' for a separator
};

const std::string kArrow = "\x10";
const std::string kRule16(16, '\xC4');

std::vector<MenuLayout> layouts() {
  return {
      {Menu::main,
       "",
       10,
       29,
       17,
       50,
       0x1C,
       0x1B,
       {"      FDL Menu     " + kArrow, "    Request Menu   " + kArrow,
        "     Send  Menu    " + kArrow, "  Maintenence Menu " + kArrow, "     About  ORB     ",
        "    Quit Program    "},
       "FRSMAQ"},
      {Menu::fdl,
       "F",
       11,
       35,
       18,
       54,
       0x13,
       0x1F,
       {"     Add  FDL     ", "     Drop FDL     ", " " + kRule16 + " ", "  View  SUBS.FDL  ",
        " " + kRule16 + " ", " FDL Maintenence " + kArrow},
       "AD-V-M"},
      {Menu::fdl_maintenance,
       "FM",
       17,
       40,
       22,
       59,
       0x13,
       0x1F,
       {" Update  FDL Date ", "   Process  FDL   ", " Send File to FDL ", "   Host New FDL   "},
       "UPSH"},
      {Menu::request,
       "R",
       12,
       35,
       17,
       55,
       0x13,
       0x1F,
       {" Request File List" + kArrow, "   Request  File   ", "  Request PGP Key  ",
        "  View  File List  "},
       "LFPV"},
      {Menu::lists,
       "RL",
       13,
       40,
       19,
       60,
       0x13,
       0x1F,
       {" Update  All Lists ", "  Update One List  ", " Request All Lists ", " Request File List ",
        "  Request Missing  "},
       "UOAFM"},
      {Menu::send,
       "S",
       13,
       35,
       17,
       54,
       0x13,
       0x1F,
       {"    Send  File    ", " Send File to FDL ", "  Send File List  "},
       "SDL"},
      {Menu::maintenance,
       "M",
       9,
       35,
       23,
       56,
       0x13,
       0x1F,
       {"   View Subs List   ", "   View  FDL List   ", "      View Log      ",
        " View  Kestrel News ", " List Kestrel Nodes ", "    View  Policy    ",
        " View  Hall Of Fame ", "  View Region News  ", "  " + kRule16 + "  ",
        "  Edit  ZENDAR.CFG  ", "  Edit DIRLIST.FTS  ", "  " + kRule16 + "  ",
        "  Build  File List  "},
       "SFVNLPHR-CD-B"},
  };
}

TEST(MainMenu, EveryMenuShowsItsWindowTextsAndAttributes) {
  for (const MenuLayout& m : layouts()) {
    const std::string name = std::string("menu opened by \"") + m.opened_by + "\"";
    run(keys_of(m.opened_by));
    const kit::ScreenShot& shown = after_keys(std::string(m.opened_by).size());

    EXPECT_EQ(shown.cells[m.top][m.left].ch, 0xC9) << name;
    EXPECT_EQ(shown.cells[m.bottom][m.right].ch, 0xBC) << name;
    EXPECT_EQ(shown.attr(m.top, m.left), m.border_attr) << name;
    EXPECT_EQ(shown.attr(m.bottom, m.right - 1), m.border_attr) << name;
    // The shadow: two columns right of the window and the row below it.
    EXPECT_EQ(shown.attr(m.top + 1, m.right + 1), 0x07) << name;
    EXPECT_EQ(shown.attr(m.bottom + 1, m.right + 2), 0x07) << name;

    const int inner_width = m.right - m.left - 1;
    for (int row = 0; row < m.bottom - m.top - 1; ++row) {
      const std::string expected =
          row < static_cast<int>(m.rows.size()) ? m.rows[static_cast<std::size_t>(row)] : "";
      const std::string on_screen =
          shown.text(m.top + 1 + row)
              .substr(static_cast<std::size_t>(m.left + 1), static_cast<std::size_t>(inner_width));
      EXPECT_EQ(on_screen, expected + std::string(inner_width - expected.size(), ' '))
          << name << ", row " << row;
      if (expected.empty()) {
        continue;
      }
      const char letter = m.letters[static_cast<std::size_t>(row)];
      const std::size_t hot = expected.find(letter);
      for (std::size_t column = 0; column < static_cast<std::size_t>(inner_width); ++column) {
        int attr = m.text_attr;
        if (column < expected.size()) {
          if (letter == '-') {
            attr = shell::kMenuUnselectableAttr;
          } else if (row == 0) {
            attr = shell::kMenuBarAttr;
          } else {
            attr = column == hot ? shell::kMenuHotAttr : shell::kMenuItemAttr;
          }
        }
        EXPECT_EQ(shown.attr(m.top + 1 + row, m.left + 1 + static_cast<int>(column)), attr)
            << name << ", row " << row << ", column " << column;
      }
    }
  }
}

TEST(MainMenu, TheBarSkipsSeparators) {
  struct Case {
    Menu menu;
    std::vector<int> keys;
    int bar;
  };
  const int f = kit::key_for('F');
  const int m = kit::key_for('M');
  const int down = kit::kKeyDown;
  const int up = kit::kKeyUp;
  const Case cases[] = {
      {Menu::fdl, {f, down, down}, 3},
      {Menu::fdl, {f, down, down, down}, 5},
      {Menu::fdl, {f, kit::kKeyEnd, up}, 3},
      {Menu::fdl, {f, kit::kKeyEnd, up, up}, 1},
      {Menu::fdl, {f, kit::kKeyEnd}, 5},
      {Menu::fdl, {f, kit::kKeyEnd, kit::kKeyHome}, 0},
      {Menu::maintenance, {m, down, down, down, down, down, down, down, down}, 9},
      {Menu::maintenance, {m, kit::kKeyEnd, up}, 10},
      {Menu::maintenance, {m, kit::kKeyEnd}, 12},
  };
  for (const Case& c : cases) {
    run(c.keys);
    EXPECT_EQ(bar_row(after_keys(c.keys.size()), c.menu), c.bar)
        << "after " << c.keys.size() << " keys in menu " << static_cast<int>(c.menu);
  }
}

// The hot letters that lead from the main menu to a menu.
std::string path_to(Menu menu) {
  const auto items = shell::main_menu_items();
  for (const MenuItem& item : items) {
    if (item.kind == ItemKind::submenu && item.opens == menu) {
      return path_to(item.menu) + item.hot_letter;
    }
  }
  return "";
}

TEST(MainMenu, EachHotLetterInEitherCaseCallsTheOperationOfItsItem) {
  const auto items = shell::main_menu_items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].kind != ItemKind::operation) {
      continue;
    }
    for (const bool lower : {false, true}) {
      std::string letters = path_to(items[i].menu) + items[i].hot_letter;
      if (lower) {
        letters.back() = static_cast<char>(letters.back() - 'A' + 'a');
      }
      run(keys_of(letters));
      EXPECT_EQ(calls, std::vector<std::size_t>{i}) << items[i].operation << " by " << letters;
    }
  }
}

TEST(MainMenu, AHandlerThatReturnsLeavesTheBarOnItsItem) {
  run({kit::key_for('M'), kit::kKeyDown, kit::kKeyDown, kit::kKeyEnter});
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_STREQ(shell::main_menu_items()[calls[0]].operation, "view_log");
  EXPECT_EQ(bar_row(after_keys(4), Menu::maintenance), 2);
}

TEST(MainMenu, EscClosesOneLevelAndTheTopMenuEndsTheTree) {
  const int esc = kit::kKeyEsc;
  run({kit::key_for('F'), kit::key_for('M'), esc});
  EXPECT_EQ(bar_row(after_keys(3), Menu::fdl), 5);
  EXPECT_FALSE(after_keys(3).contains(" Update  FDL Date "));

  run({kit::key_for('F'), kit::key_for('M'), esc, esc});
  EXPECT_EQ(bar_row(after_keys(4), Menu::main), 0);
  EXPECT_FALSE(after_keys(4).contains("     Add  FDL     "));

  run({kit::key_for('R'), esc, esc, kit::key_for('S')});
  EXPECT_EQ(kit::key_wait_screens().size(), 3U) << "the tree ended at Esc in the top menu";
  EXPECT_EQ(kit::screen().cells, kit::ScreenShot{}.cells);
  EXPECT_TRUE(calls.empty());
}

TEST(MainMenu, EveryMenuReopensOnItsFirstItem) {
  const int esc = kit::kKeyEsc;
  const int down = kit::kKeyDown;
  run({kit::key_for('F'), down, esc, kit::key_for('F')});
  EXPECT_EQ(bar_row(after_keys(4), Menu::fdl), 0);

  run({kit::key_for('R'), kit::key_for('L'), down, down, esc, kit::kKeyEnter});
  EXPECT_EQ(bar_row(after_keys(6), Menu::lists), 0);

  run({kit::key_for('M'), kit::kKeyEnd, kit::kKeyEnter, esc, kit::key_for('M')});
  EXPECT_EQ(bar_row(after_keys(5), Menu::maintenance), 0);
}

TEST(MainMenu, RunsTheRealTreeUntilEsc) {
  kit::use_test_backend();
  kit::push_keys({kit::kKeyEsc});
  main_menu();
  ASSERT_EQ(kit::key_wait_screens().size(), 1U);
  EXPECT_EQ(bar_row(kit::key_wait_screens()[0], Menu::main), 0);
}

TEST(MainMenu, EveryOperationItemCallsTheOperationItNames) {
  const std::map<std::string, KitAction> operations{
      {"about", about},
      {"endprogram", endprogram},
      {"add_fdl", add_fdl},
      {"drop_fdl", drop_fdl},
      {"view_fdl", view_fdl},
      {"update_fdl_date", update_fdl_date},
      {"process_fdl", process_fdl},
      {"send_to_fdl", send_to_fdl},
      {"new_fdl", new_fdl},
      {"request_file", request_file},
      {"request_pgp_key", request_pgp_key},
      {"view_file_list", view_file_list},
      {"update_all_lists", update_all_lists},
      {"update_one_list", update_one_list},
      {"request_all_lists", request_all_lists},
      {"request_file_list", request_file_list},
      {"request_missing", request_missing},
      {"send_file1", send_file1},
      {"send_file_list", send_file_list},
      {"view_lst", view_lst},
      {"view_log", view_log},
      {"view_news", view_news},
      {"list_nodes", list_nodes},
      {"view_policy", view_policy},
      {"view_hall", view_hall},
      {"view_region", view_region},
      {"edit_zendar", edit_zendar},
      {"edit_dirlist2", edit_dirlist2},
      {"build_file_list", build_file_list},
  };
  for (const MenuItem& item : shell::main_menu_items()) {
    if (item.kind != ItemKind::operation) {
      continue;
    }
    const auto expected = operations.find(item.operation);
    ASSERT_NE(expected, operations.end()) << item.text;
    EXPECT_EQ(item.handler, expected->second) << item.text << " should call " << item.operation;
  }
}

} // namespace
