// The program's dialogs: the one-line prompt (a double-lined box with its shadow that takes one
// entry by a picture, with a hint in its bottom border and a title on its first row), the
// notices of what is under way and the confirmation boxes.
#pragma once

#include <optional>
#include <string>

namespace services {

// Where a prompt box lies: its top and bottom rows, its left and right columns.
struct DialogFrame {
  int top;
  int left;
  int bottom;
  int right;
};

// The two boxes the prompts use, both five rows from row 8: centred, 61 and 71 columns wide.
inline constexpr DialogFrame kPromptFrame{8, 10, 12, 70};
inline constexpr DialogFrame kWidePromptFrame{8, 5, 12, 75};

// The prompts' attributes, on blue: the border yellow, the entry white, the hint light red and
// the title light green.
inline constexpr int kPromptBorderAttr = 0x1E;
inline constexpr int kPromptTextAttr = 0x1F;
inline constexpr int kPromptHintAttr = 0x1C;
inline constexpr int kPromptTitleAttr = 0x1A;

// Opens a double-lined box of the prompts' colours at the frame (wopen).
void open_prompt_box(const DialogFrame& frame);

// A box's attributes: its border's and its text's.
struct BoxColours {
  int border;
  int text;
};

// The notices ("Loading File...", "No Match Found!"): on red, the border yellow and the text
// white, in a box three rows high from row 8 (kNoticeFrame is the small one in the middle).
// The messages the program opens and closes with, and the question to save: on blue, the
// border light cyan and the text yellow.
inline constexpr BoxColours kNoticeColours{0x4E, 0x4F};
inline constexpr BoxColours kMessageColours{0x1B, 0x1E};
inline constexpr DialogFrame kNoticeFrame{8, 26, 10, 54};

// Opens a double-lined box of the colours at the frame; false when it could not be opened (a
// frame that does not fit the screen).
[[nodiscard]] bool open_box(const DialogFrame& frame, const BoxColours& colours);

// Opens a window over the whole screen, without a border, for a listing or a viewer drawn
// over it; false when it could not be opened.
[[nodiscard]] bool open_whole_screen();

struct PromptDialog {
  DialogFrame frame;
  const char* hint;  // in the bottom border from its third column
  const char* title; // centred on the first row; null for none
  int row;           // where the entry begins inside the box
  int column;
  const char* picture; // winputsf's picture, its prompt included
};

// Opens the box with the cursor shown, takes the entry and closes the box again. The entry
// without its surrounding blanks (empty when it was left blank), or nullopt after Esc.
[[nodiscard]] std::optional<std::string> ask_prompt(const PromptDialog& dialog);

// The confirmation tune of every confirmation box: the kit's tune unless orb.quiet.
void confirmation_tune();

// The colours of the notice and confirmation boxes, on red: the border yellow, the text
// white, a text that blinks yellow.
inline constexpr int kNoticeBorderAttr = 0x4E;
inline constexpr int kNoticeTextAttr = 0x4F;
inline constexpr int kNoticeBlinkAttr = 0xCE;

// A confirmation box: the text centred in row 0 of a box at rows 8-10 between the given
// columns (the notice colours, shadow), the tune, a wait of at most 30 ticks.
void confirm_request(const std::string& text, int left_column, int right_column);

// A notice of what is under way: a box at rows 8-10 between the given columns in the
// notice colours with its shadow, the text centred in row 0 in the attribute. It stays
// open until the caller closes it (wclose).
void open_notice(int left_column, int right_column, int attr, const char* text);

} // namespace services
