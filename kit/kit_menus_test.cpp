/*
 * Runs a three-level menu tree through wmenuget with queued keys and checks the screens captured
 * at each key wait. The fixture sets up a new test backend, empties the handler logs and defines
 * the tree, so a test only queues keys and calls wmenuget. Handlers record their names and whether
 * the menus are still on the screen, and the tests find the current item by looking for the bar's
 * attribute. When the queue is empty the menu reads the end of input, which closes one level at a
 * time as Esc does.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/window_kit.h"

namespace {

// bar_row recognises the bar by this attribute alone, so it must differ from every other attribute
// used in the tree.
constexpr int kBar = 0x4F;
constexpr int kItem = 0x1E;
constexpr int kHot = 0x1C;
constexpr int kUnselectable = 0x1B;

int key(char ch) {
  return kit::key_for(static_cast<unsigned char>(ch));
}

// Handlers take no arguments, so what they did can only be passed to the tests through globals.
// Names are kept in the order of the runs.
std::vector<std::string> g_ran;
std::vector<bool> g_menus_visible;

// Looks at the screen from inside the handler, because after wmenuget returns the menus are closed
// and nothing would be left to check.
void beta() {
  g_ran.push_back("beta");
  g_menus_visible.push_back(kit::screen().contains(" Alpha"));
}
void one() {
  g_ran.push_back("one");
}
void deep() {
  g_ran.push_back("deep");
  // Every level stays open while a handler runs.
  g_menus_visible.push_back(kit::screen().contains(" Alpha") && kit::screen().contains(" One") &&
                            kit::screen().contains(" Deep"));
}
void deeper() {
  g_ran.push_back("deeper");
}

// Main (rows 3-6 on the screen, column 11): Alpha opens One/Two, a separator, Beta, Quit.
// One/Two (rows 5-7, column 21): One, a separator, Two opens Deep/Deeper (rows 9-10,
// column 31).
void define_tree() {
  // The call order builds the tree. A wmenubeg inside an open menu attaches to the item defined
  // just before it, so One/Two must follow Alpha directly and Deep/Deeper must follow Two. Each
  // wmenuend closes the innermost open menu, and the last one makes the tree ready for wmenuget.
  wmenubeg(2, 10, 7, 30, kit::kBoxDouble, 0x1C, 0x1B, nullptr);
  wmenuitem(0, 0, " Alpha \x10", 'A', 1, 0, nullptr, 0, 0);
  wmenubeg(4, 20, 8, 35, kit::kBoxDouble, 0x13, 0x1F, nullptr);
  wmenuitem(0, 0, " One ", 'O', 11, 0, one, 0, 0);
  wmenuitem(1, 0, "\xC4\xC4\xC4\xC4\xC4", 0, 12, kit::kMenuUnselectable, nullptr, 0, 0);
  wmenuitem(2, 0, " Two \x10", 'T', 13, 0, nullptr, 0, 0);
  wmenubeg(8, 30, 11, 45, kit::kBoxDouble, 0x13, 0x1F, nullptr);
  wmenuitem(0, 0, " Deep ", 'D', 21, 0, deep, 0, 0);
  wmenuitem(1, 0, " Deeper ", 'e', 22, 0, deeper, 0, 0);
  // The first argument is the tag of the item the bar starts on. A bar width of 0 never exceeds
  // the text length, so the bar is exactly as wide as the item's text.
  wmenuend(21, 2, 0, 0, kItem, kHot, kUnselectable, kBar);
  wmenuend(11, 2, 0, 0, kItem, kHot, kUnselectable, kBar);
  wmenuitem(1, 0, "  ---  ", 0, 2, kit::kMenuUnselectable, nullptr, 0, 0);
  // The lower-case 'b' does not occur in " Beta ", so the hot letter is found by the search that
  // ignores case, on the B at index 1.
  wmenuitem(2, 0, " Beta ", 'b', 3, 0, beta, 0, 0);
  // With neither a handler nor a sub-menu, choosing this item ends wmenuget with tag 4.
  wmenuitem(3, 0, " Quit ", 'Q', 4, 0, nullptr, 0, 0);
  wmenuend(1, 2, 0, 0, kItem, kHot, kUnselectable, kBar);
}

// The row whose cell at `column` carries the bar, among `rows`; -1 when none does.
int bar_row(const kit::ScreenShot& shot, int column, std::initializer_list<int> rows) {
  for (int row : rows) {
    if (shot.attr(row, column) == kBar) {
      return row;
    }
  }
  return -1;
}

// Column 12 is the second cell of an item, as the texts start at column 11. The separator's row 4
// is searched too, so a bar resting there by mistake would be reported.
int main_bar(const kit::ScreenShot& shot) {
  return bar_row(shot, 12, {3, 4, 5, 6});
}
int sub_bar(const kit::ScreenShot& shot) {
  return bar_row(shot, 22, {5, 6, 7});
}

class KitMenus : public ::testing::Test {
protected:
  void SetUp() override {
    kit::use_test_backend();
    g_ran.clear();
    g_menus_visible.clear();
    define_tree();
  }
  // One screen is stored per key wait, so waits()[n] shows the state after n keys have been
  // handled.
  static const std::vector<kit::ScreenShot>& waits() { return kit::key_wait_screens(); }
};

struct MoveCase {
  const char* name;
  std::vector<int> keys;
  int row; // the bar's screen row at the wait after the keys
};

TEST_F(KitMenus, TheBarSkipsSeparators) {
  using namespace kit;
  // Main has indexes 0 Alpha, 1 separator, 2 Beta and 3 Quit, on rows 3 to 6. Three Downs go 0, 2,
  // 3 and then (3 + 1) % 4 = 0, back to row 3; Up from 0 wraps to 3, row 6.
  const std::vector<MoveCase> cases = {
      {"opens on the first item", {}, 3},
      {"Down skips the separator", {kKeyDown}, 5},
      {"Down, Down", {kKeyDown, kKeyDown}, 6},
      {"Down wraps to the first", {kKeyDown, kKeyDown, kKeyDown}, 3},
      {"Up from Beta skips the separator", {kKeyDown, kKeyUp}, 3},
      {"Up wraps to the last", {kKeyUp}, 6},
      {"End", {kKeyEnd}, 6},
      {"Home", {kKeyEnd, kKeyHome}, 3},
  };
  for (const MoveCase& c : cases) {
    // Each case needs its own backend and tree, or the waits of earlier cases would be counted
    // with it.
    SetUp();
    for (int k : c.keys) {
      push_keys({k});
    }
    EXPECT_EQ(wmenuget(), -1) << c.name << ": the end of input reads as Esc";
    // There is one wait per key and a last one that meets the end of input.
    ASSERT_EQ(waits().size(), c.keys.size() + 1) << c.name;
    EXPECT_EQ(main_bar(waits().back()), c.row) << c.name;
  }
}

TEST_F(KitMenus, ItemsShowTheirAttributesAndTheHotLetterAtItsFirstOccurrence) {
  EXPECT_EQ(wmenuget(), -1);
  const kit::ScreenShot& shot = waits().front();
  // The text is 8 cells long, from column 11 to 18, so column 19 is the first cell the bar leaves
  // alone.
  EXPECT_EQ(shot.text(3).substr(11, 8), " Alpha \x10");
  EXPECT_EQ(shot.attr(3, 11), kBar) << "the bar is as wide as the text";
  EXPECT_EQ(shot.attr(3, 18), kBar);
  EXPECT_EQ(shot.attr(3, 19), 0x1B) << "the window's attribute after the text";
  EXPECT_EQ(shot.attr(4, 12), kUnselectable);
  EXPECT_EQ(shot.text(5).substr(11, 6), " Beta ");
  EXPECT_EQ(shot.attr(5, 12), kHot) << "'b' is shown on the B of Beta";
  EXPECT_EQ(shot.attr(5, 13), kItem);
  EXPECT_EQ(shot.attr(6, 12), kHot);
  EXPECT_EQ(shot.attr(6, 13), kItem);
}

TEST_F(KitMenus, HotLettersInEitherCaseChooseAndTheBarStaysOnTheHandlersItem) {
  // The same item is chosen twice, once in each case. The second and third waits come after a
  // handler has returned, and both must show the bar on Beta.
  kit::push_keys({key('B'), key('b'), kit::kKeyEsc});
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(g_ran, (std::vector<std::string>{"beta", "beta"}));
  EXPECT_EQ(g_menus_visible, (std::vector<bool>{true, true})) << "menus open during a handler";
  ASSERT_EQ(waits().size(), 3u);
  EXPECT_EQ(main_bar(waits()[1]), 5) << "after the handler returned";
  EXPECT_EQ(main_bar(waits()[2]), 5);
}

std::vector<KitAction> g_observed;

void observe(KitAction handler) {
  g_observed.push_back(handler);
}

TEST_F(KitMenus, AnObserverIsGivenTheHandlersInsteadOfRunningThem) {
  g_observed.clear();
  kit::observe_menu_handlers(observe);
  // 'b' reports beta, 'a' opens One/Two, Enter reports one and Esc closes the sub-menu. The fifth
  // wait meets the end of input, which closes Main.
  kit::push_keys({key('b'), key('a'), kit::kKeyEnter, kit::kKeyEsc});
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_TRUE(g_ran.empty());
  EXPECT_EQ(g_observed, (std::vector<KitAction>{beta, one}));
  ASSERT_EQ(waits().size(), 5u);
  EXPECT_EQ(main_bar(waits()[1]), 5) << "the menu goes on with the bar on Beta";

  kit::use_test_backend();
  define_tree();
  kit::push_keys({key('b')});
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(g_ran, std::vector<std::string>{"beta"}) << "a new test backend has no observer";
}

TEST_F(KitMenus, EscClimbsOneLevelWithTheBarOnTheOpener) {
  // Enter opens One/Two, Down and Enter open Deep/Deeper, and Down and Enter run deeper. The three
  // Escs then close one level each, so w[5] is the screen after the handler and w[7] is Main
  // alone.
  kit::push_keys({kit::kKeyEnter, kit::kKeyDown, kit::kKeyEnter, kit::kKeyDown, kit::kKeyEnter,
                  kit::kKeyEsc, kit::kKeyEsc, kit::kKeyEsc});
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(g_ran, std::vector<std::string>{"deeper"});
  const auto& w = waits();
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(sub_bar(w[1]), 5) << "the sub-menu opens on its first item";
  EXPECT_EQ(sub_bar(w[2]), 7) << "Down skipped the separator";
  EXPECT_EQ(bar_row(w[5], 32, {9, 10}), 10) << "back on Deeper after its handler";
  EXPECT_FALSE(w[6].contains(" Deep ")) << "the third level is closed";
  EXPECT_EQ(sub_bar(w[6]), 7) << "the bar on Two, which opened it";
  EXPECT_FALSE(w[7].contains(" One ")) << "the second level is closed";
  EXPECT_EQ(main_bar(w[7]), 3) << "the bar on Alpha";
  // Each wclose puts back the cells its window covered, so closing all three must give the blank
  // screen again.
  EXPECT_EQ(kit::screen().cells, kit::ScreenShot{}.cells) << "every menu window is closed";
}

TEST_F(KitMenus, HotLettersOpenSubMenusAndAMenuReopensOnItsFirstItem) {
  // The first five keys run deep and climb back to Main. 'A' then opens One/Two afresh, and w[6]
  // shows the bar on the item with the menu's first tag, not where it was left.
  kit::push_keys({key('a'), key('t'), key('D'), kit::kKeyEsc, kit::kKeyEsc, key('A'), kit::kKeyEsc,
                  kit::kKeyEsc});
  EXPECT_EQ(wmenuget(), -1);
  EXPECT_EQ(g_ran, std::vector<std::string>{"deep"});
  EXPECT_EQ(g_menus_visible, std::vector<bool>{true});
  const auto& w = waits();
  ASSERT_EQ(w.size(), 8u);
  EXPECT_EQ(sub_bar(w[6]), 5) << "reopened on One, not on Two";
}

TEST_F(KitMenus, AHotLetterTakesTheBarOffTheItemItWasOn) {
  kit::push_keys({key('a'), key('t')});
  EXPECT_EQ(wmenuget(), -1);
  const auto& w = waits();
  ASSERT_EQ(w.size(), 5u) << "the end of input closes the three menus";
  // Column 21 is the blank before "One". Column 22 would show the hot letter's attribute instead
  // of the plain item's.
  EXPECT_EQ(w[2].attr(5, 21), kItem) << "One, where the bar was";
  EXPECT_EQ(sub_bar(w[2]), 7) << "the bar on Two while its sub-menu is open";
}

TEST_F(KitMenus, AnItemWithoutHandlerEndsTheMenusWithItsTag) {
  kit::push_keys({key('q')});
  EXPECT_EQ(wmenuget(), 4);
  EXPECT_EQ(kit::screen().cells, kit::ScreenShot{}.cells);
  // wmenuget puts the tree back when it returns, even after an item ended it with a tag, so a
  // second run needs no new definition.
  kit::push_keys({key('a'), kit::kKeyEnd, kit::kKeyEnter, kit::kKeyEsc, kit::kKeyEsc});
  EXPECT_EQ(wmenuget(), -1) << "the tree can run again";
}

TEST_F(KitMenus, ItemsArePrintedForLineMode) {
  EXPECT_EQ(wmenuget(), -1);
  // Only Main is opened, so the sub-menu items are absent, and separators are skipped as
  // unselectable. The test backend prints no bracketed hot letters or prompt.
  const std::vector<std::string> expected = {"Alpha \x10", "Beta", "Quit"};
  EXPECT_EQ(kit::printed_lines(), expected);
}

} // namespace
