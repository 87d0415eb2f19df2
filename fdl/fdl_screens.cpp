/*
 * Draws the prompt and confirmation boxes of the FDL forms and turns what was typed into a checked
 * value, with nullopt or false telling the caller to stop. Each prompt closes its own window
 * before it returns.
 */
#include "fdl/fdl_screens.h"

#include "bbsdata/bbs_config.h"
#include "fdl/fdl_catalogue.h"
#include "handlercfg/directory_access.h"
#include "kit/window_kit.h"
#include "services/prompt_dialog.h"
#include "services/question_box.h"
#include "services/window_shadow.h"

#include <algorithm>
#include <array>

namespace fdl {

std::optional<std::string> ask_fdl_entry(const char* title, const char* message,
                                         const char* picture) {
  std::optional<std::string> entry =
      services::ask_prompt({services::kPromptFrame, message, title, 1, 5, picture});
  if (entry && entry->empty()) {
    return std::nullopt;
  }
  return entry;
}

std::optional<std::size_t> ask_fdl_directory(const char* title, const std::string& summary) {
  // The form underneath may have its own F1 action, so it is kept here and put back once the
  // window is closed.
  const KitAction earlier = onkey_action(kit::kKeyF1);
  setonkey(kit::kKeyF1, show_dir_listing, 0);
  services::open_prompt_box(services::kWidePromptFrame);
  showcur();
  wmessage(" F1 shows Directory List ", 1, 2, 0x1C);
  DoShadow();
  wcenters(0, 0x1E, title);
  wcenters(1, 0x1A, summary.c_str());
  wgotoxy(2, 2);
  // The picture admits four digits, which fit with their terminator.
  std::array<char, 8> entry{};
  winputsf(entry.data(), "'Directory # for FDL : '####");
  wclose();
  setonkey(kit::kKeyF1, earlier, 0);
  hidecur();
  const long number = fdl_number_of(entry.data());
  // Both limits are needed because the configured count and the loaded table may differ in length;
  // the index returned is valid for either.
  if (number < 0 || number >= static_cast<long>(bbsdata::bbs_data.num_dirs) ||
      static_cast<std::size_t>(number) >= bbsdata::bbs_data.directories.size()) {
    wperror("Invalid Directory Number!");
    return std::nullopt;
  }
  return static_cast<std::size_t>(number);
}

bool ask_replace_entry(const char* heading, std::string_view line) {
  services::open_prompt_box(services::kPromptFrame);
  showcur();
  DoShadow();
  wcenters(0, services::kQuestionAttr, heading);
  wcenters(1, services::kPromptHintAttr, std::string(line).c_str());
  wprints(2, 21, services::kPromptTextAttr, "Replace? ");
  wgotoxy(2, 30);
  const int answer = wgetchf("YyNn", 'N');
  hidecur();
  wclose();
  return answer == 'Y' || answer == 'y';
}

void confirm_fdl(const std::string& text) {
  // A text of 40 characters gives columns 19 to 62; a long one is held at the screen's edges.
  const int half = static_cast<int>(text.size() / 2);
  services::confirm_request(text, std::max(0, 39 - half), std::min(kit::kColumns - 1, half + 42));
}

} // namespace fdl
