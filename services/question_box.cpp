/*
 * Blocks in wgetchf while the question is shown; the box opens first because the lines and the key
 * position are relative to it.
 */
#include "services/question_box.h"

#include "kit/window_kit.h"
#include "services/window_shadow.h"

namespace services {

int ask_question(const Question& question) {
  open_prompt_box(question.frame);
  showcur();
  DoShadow();
  for (const QuestionLine& line : question.lines) {
    wcenters(line.row, line.attr, line.text.c_str());
  }
  wgotoxy(question.row, question.column);
  const int answer = wgetchf(question.choices, question.fallback);
  wclose();
  hidecur();
  return answer;
}

} // namespace services
