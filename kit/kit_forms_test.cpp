/*
 * Feeds queued keys to the kit's input calls and compares the results, the buffers and the screens
 * recorded at each key wait. Keys are queued before the call under test, and an empty queue reads
 * as the end of input. The usual window's inside starts at row 6, column 6, so a position in the
 * window appears on the screen with 6 added to both numbers. Operations run by fields or key
 * bindings are plain functions and report through globals, which a test resets before using them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/window_kit.h"

namespace {

int key(char ch) {
  return kit::key_for(static_cast<unsigned char>(ch));
}

class KitInput : public ::testing::Test {
protected:
  void SetUp() override { start(); }

  // A fresh kit with the window the tests type into.
  static void start() {
    // Resetting the backend comes first, because it also takes away the windows and the remaining
    // keys of an earlier run. The tables call this again between cases.
    kit::use_test_backend();
    wopen(5, 5, 15, 60, kit::kBoxDouble, 0x1E, 0x1F);
  }
};

// One character typed into a picture, and the byte expected in the buffer after Enter.
struct PictureCase {
  const char* picture;
  unsigned char typed;
  char stored; // ' ' when refused
};

TEST_F(KitInput, PictureLettersAcceptAndRefuse) {
  // The pairs mark the borders between the letters: "*" refuses the control byte 0x01 and "?"
  // takes it; "#" takes digits alone and "9" also a sign and a point; "U" takes letters and raises
  // them. In the last two, !U! and the quoted prompt take up no position.
  const std::vector<PictureCase> cases = {
      {"*", 'a', 'a'},  {"*", ' ', ' '},    {"*", 0x82, '\x82'},     {"*", 0x01, ' '},
      {"?", 0x01, 1},   {"?", 'z', 'z'},    {"?", 0x82, '\x82'},     {"U", 'a', 'A'},
      {"U", 'Q', 'Q'},  {"U", '1', ' '},    {"U", '.', ' '},         {"#", '7', '7'},
      {"#", '-', ' '},  {"#", 'a', ' '},    {"9", '7', '7'},         {"9", '-', '-'},
      {"9", '+', '+'},  {"9", '.', '.'},    {"9", 'e', ' '},         {"F", 'a', 'a'},
      {"F", '.', '.'},  {"F", '\\', '\\'},  {"F", '*', ' '},         {"F", '?', ' '},
      {"F", ':', ' '},  {"F", ';', ' '},    {"F", ',', ' '},         {"F", '=', ' '},
      {"F", '+', ' '},  {"F", '<', ' '},    {"F", '>', ' '},         {"F", '|', ' '},
      {"F", '/', ' '},  {"F", '[', ' '},    {"F", ']', ' '},         {"F", '"', ' '},
      {"F", 0x01, ' '}, {"!U!*", 'q', 'Q'}, {"'Name: '*", 'x', 'x'},
  };
  for (const PictureCase& c : cases) {
    // This drops the fixture's window, so these reads run without one.
    kit::use_test_backend();
    char buffer[8] = "old";
    kit::push_keys({kit::key_for(c.typed), kit::kKeyEnter});
    EXPECT_EQ(winputsf(buffer, c.picture), kit::kEntryDone) << c.picture;
    EXPECT_EQ(buffer[0], c.stored) << "picture " << c.picture << ", byte " << int{c.typed};
    // A refused character leaves its position blank, and the blank is stored, so the length is 1
    // either way.
    EXPECT_EQ(std::strlen(buffer), 1u) << c.picture;
  }
}

TEST_F(KitInput, WinputsfShowsThePromptAndEscEmptiesTheBuffer) {
  // Window row 0, column 5 is screen row 6, column 11, where the prompt starts. It has 7
  // characters, so the field begins at column 18, and 7 + 4 positions make the 11 characters
  // compared below.
  wgotoxy(0, 5);
  char buffer[16] = "keep";
  kit::push_text("ab");
  kit::push_keys({kit::kKeyEsc});
  EXPECT_EQ(winputsf(buffer, "'File : '!U!FFFF"), kit::kEntryEscaped);
  EXPECT_STREQ(buffer, "");
  const kit::ScreenShot& last = kit::key_wait_screens().back();
  EXPECT_EQ(last.text(6).substr(11, 11), "File : AB  ");
  EXPECT_EQ(last.attr(6, 18), 0x1F) << "the window's text attribute";
}

TEST_F(KitInput, WinputsfStoresBlankPadded) {
  // Five positions are stored whatever was typed, so two digits are followed by three blanks.
  char buffer[16] = "";
  kit::push_text("12");
  kit::push_keys({kit::kKeyEnter});
  EXPECT_EQ(winputsf(buffer, "99999"), kit::kEntryDone);
  EXPECT_STREQ(buffer, "12   ");
}

// Both fields have 5 positions, so 6 bytes are written at most and both arrays have room to spare.
// The starting texts show whether a form used or changed them.
struct FormBuffers {
  char name[16] = "OLD";
  char node[8] = "42";
};

// Both prompts are 7 characters long and start at window column 2, so they stand at screen column
// 8 and their fields at 15.
void define_form(FormBuffers& b, int mode) {
  winpbeg(0x13, 0x1B);
  winpdef(1, 2, b.name, "'Name : '!U!*****", 0, mode, 0, 0);
  winpdef(2, 2, b.node, "'Node : '#####", 0, mode, 0, 0);
}

// What a form of the two fields stores, by how it starts (mode 2 shows the buffers, mode 0
// starts blank) and how the keys end it.
TEST_F(KitInput, FormsStoreWhatTheirEndingSays) {
  struct Case {
    const char* what;
    int mode;
    int result;
    const char* name;
    const char* node;
    std::vector<int> keys;
  };
  // Completing stores every field, touched or not: an unedited OLD comes back padded as "OLD  ",
  // and in mode 0 untouched fields overwrite the buffers with five blanks. Esc leaves even the
  // edited field's buffer as it was.
  const Case cases[] = {
      {"Esc stores nothing",
       2,
       kit::kEntryEscaped,
       "OLD",
       "42",
       {key('n'), key('e'), key('w'), kit::kKeyTab, key('7'), kit::kKeyEsc}},
      {"Ctrl-Enter completes from the first field",
       2,
       kit::kEntryDone,
       "OLD  ",
       "42   ",
       {kit::kKeyCtrlEnter}},
      {"Enter on the last field completes, !U! upper-cases",
       0,
       kit::kEntryDone,
       "AB   ",
       "9    ",
       {key('a'), key('b'), kit::kKeyEnter, key('9'), kit::kKeyEnter}},
      {"mode 0 starts blank", 0, kit::kEntryDone, "     ", "     ", {kit::kKeyCtrlEnter}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new start for each case, so keys left by one cannot be read by the next.
    start();
    FormBuffers b;
    define_form(b, c.mode);
    for (const int k : c.keys) {
      kit::push_keys({k});
    }
    EXPECT_EQ(winpread(), c.result);
    EXPECT_STREQ(b.name, c.name);
    EXPECT_STREQ(b.node, c.node);
  }
}

TEST_F(KitInput, ModeTwoShowsTheBufferAndTheFirstCharacterReplacesIt) {
  FormBuffers b;
  define_form(b, 2);
  // The x replaces OLD. In the second field End comes first, which keeps 42 and puts the cursor
  // behind it; Backspace then leaves 4, and the 5 makes 45.
  kit::push_keys(
      {key('x'), kit::kKeyDown, kit::kKeyEnd, kit::kKeyBackspace, key('5'), kit::kKeyCtrlEnter});
  EXPECT_EQ(winpread(), kit::kEntryDone);
  // The first screen is taken before any key is read, so it shows the buffers' own texts and the
  // cursor at the start of the first field.
  const kit::ScreenShot& first = kit::key_wait_screens().front();
  EXPECT_EQ(first.text(7).substr(8, 12), "Name : OLD  ");
  EXPECT_EQ(first.text(8).substr(8, 12), "Node : 42   ");
  EXPECT_EQ(first.attr(7, 15), 0x1B) << "the field being edited";
  EXPECT_EQ(first.attr(8, 15), 0x13) << "the other fields";
  EXPECT_EQ(first.attr(7, 8), 0x1F) << "the prompt";
  EXPECT_EQ(first.cursor_row, 7);
  EXPECT_EQ(first.cursor_column, 15);
  EXPECT_STREQ(b.name, "X    ") << "the first character replaced the value";
  EXPECT_STREQ(b.node, "45   ") << "editing keys keep the value";
}

// The order of the entry and exit calls, in one list for both fields.
std::vector<std::string> g_events;

void entry_one() {
  g_events.push_back("in 1");
}
void exit_one() {
  g_events.push_back("out 1");
}
void entry_two() {
  g_events.push_back("in 2");
}
void exit_two() {
  g_events.push_back("out 2");
}

TEST_F(KitInput, FieldsRunTheirEntryAndExitOperationsAsTheCursorMoves) {
  g_events.clear();
  FormBuffers b;
  winpbeg(0x13, 0x1B);
  winpdef(1, 2, b.name, "*****", 'U', 2, 0, 0);
  winpfba(entry_one, exit_one);
  winpdef(2, 2, b.node, "#####", 0, 2, 0, 0);
  winpfba(entry_two, exit_two);
  // Tab goes to field 2 and then wraps to 1, Up wraps back to 2, Down wraps to 1 again, and Esc
  // ends there. Esc runs the exit operation too, which gives the last "out 1".
  kit::push_keys({kit::kKeyTab, kit::kKeyTab, kit::kKeyUp, kit::kKeyDown, kit::kKeyEsc});
  EXPECT_EQ(winpread(), kit::kEntryEscaped);
  const std::vector<std::string> expected = {"in 1",  "out 1", "in 2",  "out 2", "in 1",
                                             "out 1", "in 2",  "out 2", "in 1",  "out 1"};
  EXPECT_EQ(g_events, expected) << "Tab wraps from the last field; Up goes back";
}

TEST_F(KitInput, ConversionUUpperCasesAndArrowsCrossFieldEnds) {
  FormBuffers b;
  winpbeg(0x13, 0x1B);
  winpdef(1, 2, b.name, "**", 'U', 0, 0, 0);
  winpdef(2, 2, b.node, "##", 0, 0, 0, 0);
  // Right behind the typed A crosses into the second field. After the 1, the first Left goes back
  // over it and the second crosses to the end of the first field, so the b lands behind the A.
  kit::push_keys({key('a'), kit::kKeyRight, key('1'), kit::kKeyLeft, kit::kKeyLeft, key('b'),
                  kit::kKeyCtrlEnter});
  EXPECT_EQ(winpread(), kit::kEntryDone);
  EXPECT_STREQ(b.name, "AB");
  EXPECT_STREQ(b.node, "1 ");
}

TEST_F(KitInput, AFieldWiderThanTheWindowShowsThePartAroundTheCursor) {
  wclose();
  wopen(5, 5, 8, 20, kit::kBoxSingle, 0x1E, 0x1F); // 14 columns inside
  char path[40] = "";
  winpbeg(0x13, 0x1B);
  // The prompt takes 5 of the 14 columns and leaves 9 for a field of 30 positions.
  winpdef(0, 0, path, "'Dir: '******************************", 0, 0, 0, 0);
  kit::push_text("C:\\BBS\\KESTREL\\IN\\");
  kit::push_keys({kit::kKeyEnter});
  EXPECT_EQ(winpread(), kit::kEntryDone);
  // The path has 18 characters, and 12 blanks fill the 30 positions; scrolling changes what is
  // shown, not what is stored.
  EXPECT_STREQ(path, "C:\\BBS\\KESTREL\\IN\\            ");
  const kit::ScreenShot& last = kit::key_wait_screens().back();
  // The 9 visible columns hold the last 8 characters and the blank under the cursor, so the cursor
  // stands at 6 + 5 + 8 = 19. The final byte compared is the window's right border.
  EXPECT_EQ(last.text(6).substr(6, 15), "Dir: TREL\\IN\\ \xB3");
  EXPECT_EQ(last.cursor_column, 19);
}

// The keys queued for one question and the value wgetchf must return; an empty list means the end
// of input.
struct QuestionCase {
  const char* name;
  std::vector<int> keys;
  int result;
};

TEST_F(KitInput, WgetchfTakesOnlyItsKeys) {
  const std::vector<QuestionCase> cases = {
      {"listed key", {key('y')}, 'y'},
      {"exact case: Y is not y", {key('Y'), key('n')}, 'n'},
      {"other keys ignored", {key('x'), kit::kKeyF1, kit::kKeyUp, key('N')}, 'N'},
      {"Enter gives the default", {kit::kKeyEnter}, 'q'},
      {"Esc gives 0", {kit::kKeyEsc}, 0},
      {"end of input gives the default", {}, 'q'},
  };
  for (const QuestionCase& c : cases) {
    // No window is open after the reset, so the echo appears in the screen's top left cell.
    kit::use_test_backend();
    for (int k : c.keys) {
      kit::push_keys({k});
    }
    EXPECT_EQ(wgetchf("yNnq", 'q'), c.result) << c.name;
    // Esc returns 0 and echoes nothing, so the cell must still be blank.
    const char echoed = c.result == 0 ? ' ' : static_cast<char>(c.result);
    EXPECT_EQ(kit::screen().cells[0][0].ch, static_cast<unsigned char>(echoed)) << c.name;
  }
}

TEST_F(KitInput, WgetnsEditsAndEscEmpties) {
  char buffer[6] = "xxxxx";
  wgotoxy(1, 2);
  // Two Backspaces cut 1234 to 12, then 9, 8 and 7 fill the five places and the 6 is refused. The
  // buffer's sixth byte takes the terminator.
  kit::push_text("1234");
  kit::push_keys({kit::kKeyBackspace, kit::kKeyBackspace});
  kit::push_text("9876");
  kit::push_keys({kit::kKeyEnter});
  EXPECT_EQ(wgetns(buffer, 5), kit::kEntryDone);
  EXPECT_STREQ(buffer, "12987") << "at most 5 characters";
  EXPECT_EQ(kit::screen().text(7).substr(8, 6), "12987 ");

  // The first call took its keys up to Enter, so this one reads just these. The call after it
  // finds the queue empty and ends as if by Esc.
  kit::push_text("55");
  kit::push_keys({kit::kKeyEsc});
  EXPECT_EQ(wgetns(buffer, 5), kit::kEntryEscaped);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(wgetns(buffer, 5), kit::kEntryEscaped) << "end of input";
}

TEST_F(KitInput, SingleKeyReads) {
  kit::push_keys({kit::kKeyF1, key('k'), kit::kKeyPgDn});
  EXPECT_EQ(wgetc(), 0) << "a key without a character";
  EXPECT_EQ(wgetc(), 'k');
  // F1 has no character and echoed nothing, so the k stands in the window's first cell.
  EXPECT_EQ(kit::screen().cells[6][6].ch, 'k') << "echoed";
  // PgDn is still queued here, yet the result is -1; the next read shows that the key was left in
  // place.
  EXPECT_EQ(waitkeyt(30), -1) << "no wait in the test backend";
  EXPECT_EQ(getxch(), kit::kKeyPgDn) << "waitkeyt took no key";
  EXPECT_EQ(getxch(), kit::kKeyEsc) << "end of input";
  EXPECT_EQ(waitkey(), kit::kKeyEsc);
}

int g_help_runs = 0;

// What F1 runs: a window of its own, a key read inside it, closed again.
void help() {
  ++g_help_runs;
  wopen(0, 0, 4, 30, kit::kBoxSingle, 0x4F, 0x4F);
  wcenters(0, 0x4F, "Help");
  getxch();
  wclose();
}

// run wraps one input call and returns its result as text, so calls with different signatures
// share a table.
struct BindingCase {
  const char* input;
  std::vector<int> keys;
  std::string (*run)();
  std::string result;
};

std::string run_wgetns() {
  char buffer[8];
  wgetns(buffer, 7);
  return buffer;
}

// A one-field form on which Enter completes, because its first field is also its last.
std::string run_winpread() {
  char buffer[8] = "";
  winpbeg(0x13, 0x1B);
  winpdef(0, 0, buffer, "****", 0, 0, 0, 0);
  winpread();
  return buffer;
}

std::string run_winputsf() {
  char buffer[8] = "";
  winputsf(buffer, "****");
  return buffer;
}

std::string run_wgetchf() {
  return std::string(1, static_cast<char>(wgetchf("ab", 'x')));
}

TEST_F(KitInput, F1RunsItsOperationWhileInputWaitsAndTheInputGoesOn) {
  // The x after F1 goes to the read inside the help, and the b to the input that was interrupted.
  // The form and picture fields have 4 positions, so "ab" comes back with two blanks, while wgetns
  // does not pad.
  const std::vector<BindingCase> cases = {
      {"wgetns", {key('a'), kit::kKeyF1, key('x'), key('b'), kit::kKeyEnter}, run_wgetns, "ab"},
      {"winpread",
       {key('a'), kit::kKeyF1, key('x'), key('b'), kit::kKeyEnter},
       run_winpread,
       "ab  "},
      {"winputsf",
       {key('a'), kit::kKeyF1, key('x'), key('b'), kit::kKeyEnter},
       run_winputsf,
       "ab  "},
      {"wgetchf", {kit::kKeyF1, key('x'), key('b')}, run_wgetchf, "b"},
  };
  for (const BindingCase& c : cases) {
    kit::use_test_backend();
    wopen(10, 10, 14, 60, kit::kBoxSingle, 0x1E, 0x1F);
    g_help_runs = 0;
    setonkey(kit::kKeyF1, help, 0);
    for (int k : c.keys) {
      kit::push_keys({k});
    }
    // Row 0 lies outside the input window and under the help window, so comparing it later shows
    // that the screen beneath was put back.
    const kit::ScreenShot before = kit::screen();
    EXPECT_EQ(c.run(), c.result) << c.input << ": the key read inside the help is its own";
    EXPECT_EQ(g_help_runs, 1) << c.input;
    bool help_shown = false;
    // The help is closed before the call returns, so it can be found only in the screens recorded
    // while keys were awaited.
    for (const kit::ScreenShot& shot : kit::key_wait_screens()) {
      help_shown = help_shown || shot.contains("Help");
    }
    EXPECT_TRUE(help_shown) << c.input;
    EXPECT_FALSE(kit::screen().contains("Help")) << c.input << ": the help window is closed";
    EXPECT_EQ(kit::screen().cells[0], before.cells[0]) << c.input;
  }
}

int g_self_runs = 0;

void reads_f1_itself() {
  ++g_self_runs;
  EXPECT_EQ(getxch(), kit::kKeyF1) << "F1 inside its own operation is an ordinary key";
}

TEST_F(KitInput, BindingsDoNotRunInsideThemselvesAndNullRemovesThem) {
  g_self_runs = 0;
  setonkey(kit::kKeyF1, reads_f1_itself, 0);
  // The first F1 starts the operation, whose own read takes the second as an ordinary key; the a
  // is left for the outer read.
  kit::push_keys({kit::kKeyF1, kit::kKeyF1, key('a')});
  EXPECT_EQ(getxch(), key('a'));
  EXPECT_EQ(g_self_runs, 1);

  // A null operation removes the binding, so F1 reaches the reader and the count stays at 1.
  setonkey(kit::kKeyF1, nullptr, 0);
  kit::push_keys({kit::kKeyF1});
  EXPECT_EQ(getxch(), kit::kKeyF1);
  EXPECT_EQ(g_self_runs, 1);
}

TEST_F(KitInput, APassingBindingAlsoGivesTheKey) {
  g_help_runs = 0;
  // With the last argument 1, the key is still handed to the reader after the operation has run.
  // The z is for the read inside the help, so the outer read returns F1.
  setonkey(kit::kKeyF1, help, 1);
  kit::push_keys({kit::kKeyF1, key('z')});
  EXPECT_EQ(getxch(), kit::kKeyF1);
  EXPECT_EQ(g_help_runs, 1);
}

} // namespace
