#include "services/prompt_dialog.h"

#include "kit/window_kit.h"
#include "services/program_state.h"
#include "services/window_shadow.h"

#include <cstring>
#include <vector>

namespace services {

void open_prompt_box(const DialogFrame& frame) {
  // Every prompt frame is one of the fixed frames, which fit the screen.
  static_cast<void>(open_box(frame, {kPromptBorderAttr, kPromptTextAttr}));
}

bool open_box(const DialogFrame& frame, const BoxColours& colours) {
  return wopen(frame.top, frame.left, frame.bottom, frame.right, kit::kBoxDouble, colours.border,
               colours.text) != 0;
}

bool open_whole_screen() {
  return wopen(0, 0, kit::kRows - 1, kit::kColumns - 1, kit::kBoxNone, 0, 0) != 0;
}

std::optional<std::string> ask_prompt(const PromptDialog& dialog) {
  open_prompt_box(dialog.frame);
  showcur();
  wmessage(dialog.hint, 1, 2, kPromptHintAttr);
  DoShadow();
  if (dialog.title != nullptr) {
    wcenters(0, kPromptTitleAttr, dialog.title);
  }
  wgotoxy(dialog.row, dialog.column);
  // No entry is longer than its picture.
  std::vector<char> entry(std::strlen(dialog.picture) + 1, '\0');
  const int result = winputsf(entry.data(), dialog.picture);
  wclose();
  hidecur();
  strtrim(entry.data());
  if (result != kit::kEntryDone) {
    return std::nullopt;
  }
  return std::string(entry.data());
}

void confirmation_tune() {
  if (orb.quiet == 0) {
    play_tune();
  }
}

void confirm_request(const std::string& text, int left_column, int right_column) {
  // A box too wide for the screen does not open; then nothing may be drawn or closed, or
  // the caller's own window would be written over and closed.
  const bool opened = wopen(8, left_column, 10, right_column, kit::kBoxDouble, kNoticeBorderAttr,
                            kNoticeTextAttr) != 0;
  if (opened) {
    DoShadow();
    wcenters(0, kNoticeBorderAttr, text.c_str());
  }
  confirmation_tune();
  waitkeyt(30);
  if (opened) {
    wclose();
  }
}

void open_notice(int left_column, int right_column, int attr, const char* text) {
  wopen(8, left_column, 10, right_column, kit::kBoxDouble, kNoticeBorderAttr, kNoticeTextAttr);
  DoShadow();
  wcenters(0, attr, text);
}

} // namespace services
