#include "shell/text_viewer.h"

#include "platform/dos_path.h"
#include "platform/shared_file_access.h"
#include "requests/list_ages.h"
#include "requests/requests.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <string>

namespace shell {

namespace {

// The operation F1 runs while a received file list is on the screen.
constexpr KitAction kListFileRequest = request_file;

} // namespace

std::uint16_t list_node_number(std::string_view dos_path) {
  return requests::list_node(platform::split_dos_path(dos_path).name);
}

void view_received_list(KitAction request) {
  const std::string pattern = settings.alt_path + "L*.FTS";
  if (exist(pattern.c_str()) == 0) {
    wperror("No File Lists Availible!");
    return;
  }
  const char* chosen =
      wpickfile(10, 10, 20, 65, kit::kBoxSingle, 0x1B, 0x13, 0x71, 1, pattern.c_str(), DoShadow);
  if (chosen == nullptr) {
    return;
  }
  const std::string path = chosen;
  const std::uint16_t node = list_node_number(path);
  orb.destination_node = node;
  orb.disp_node = node;
  setonkey(kit::kKeyF1, request, 0);
  if (services::open_box({8, 17, 10, 63}, services::kNoticeColours)) {
    wshadow(7);
    wcenters(0, 0x4E, "Press 'F1' At Any Time To Request A File!");
    waitkeyt(91);
    wclose();
  }
  view_file(path.c_str());
  // disp_node stays: later file requests from the menu go to this list's node unasked.
  setonkey(kit::kKeyF1, nullptr, 0);
}

} // namespace shell

void view_file_list() {
  shell::view_received_list(shell::kListFileRequest);
}
