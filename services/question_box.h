// A question in a box of the prompts' colours, answered with one key: the lists' and the
// FDLs' yes-or-no and either-or questions.
#pragma once

#include "services/prompt_dialog.h"

#include <string>
#include <vector>

namespace services {

// The attributes of a question's lines, on blue: the question light cyan, what it is about
// light green, the choices spelled out light red.
inline constexpr int kQuestionAttr = 0x1B;
inline constexpr int kQuestionSubjectAttr = kPromptTitleAttr;
inline constexpr int kQuestionChoicesAttr = kPromptHintAttr;

struct QuestionLine {
  int row; // inside the box
  int attr;
  std::string text;
};

struct Question {
  DialogFrame frame;
  std::vector<QuestionLine> lines; // each centred in its row
  int row;                         // where the key is read inside the box
  int column;
  const char* choices; // the keys wgetchf takes
  int fallback;        // what Enter gives
};

// Opens the box (open_prompt_box) with the cursor shown and its shadow, writes the lines,
// reads one of the choices at the row and column, then closes the box and hides the cursor.
// The key pressed.
[[nodiscard]] int ask_question(const Question& question);

} // namespace services
