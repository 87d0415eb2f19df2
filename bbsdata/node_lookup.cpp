#include "bbsdata/node_lookup.h"

#include "bbsdata/node_list.h"
#include "kit/window_kit.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace bbsdata {

namespace {

constexpr const char* kNodeListError = "Error 1301!\r\n";
// destination_system holds 42 bytes with its NUL.
constexpr std::size_t kSystemNameLength = 41;

enum class Offer {
  chosen,       // the user accepted a node
  abandoned,    // Q or Esc at a candidate
  all_declined, // every candidate was declined
  no_match,     // no node matched
  no_file,      // BBSDATA.NET could not be opened
};

std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

bool is_candidate(const NodeRecord& node, const std::string& search) {
  std::string at_number = "@";
  at_number += std::to_string(node.node);
  return upper_ascii(node.system_name).find(search) != std::string::npos ||
         at_number.find(search) != std::string::npos;
}

// The prompt window: the trimmed search text, empty for a blank entry or Esc.
std::string ask_search_text() {
  services::open_prompt_box(services::kPromptFrame);
  DoShadow();
  wcenters(0, 0x1E, "Enter BBS Name, Partial Name, or Node #");
  wmessage(" A Blank Entry Quits - F1 Lists all nodes ", 1, 2, 0x1C);
  showcur();
  wprints(1, 2, 0x9C, "> ");
  wgotoxy(1, 5);
  wtextattr(0x1C);
  std::array<char, 42> entry{};
  winputsf(entry.data(), "*****************************************");
  strtrim(entry.data());
  wtextattr(0x1E);
  hidecur();
  wclose();
  return entry.data();
}

Offer offer_candidates(const std::string& search) {
  auto reader = NodeListReader::open();
  if (!reader) {
    return Offer::no_file;
  }
  wopen(4, 10, 8, 70, kit::kBoxDouble, 0x1F, 0x1E);
  DoShadow();
  bool offered = false;
  NodeRecord node;
  while (reader->next(node)) {
    if (!is_candidate(node, search)) {
      continue;
    }
    offered = true;
    wcclear(0x1E);
    wprints(0, 1, 0x1E, " Node       System Name");
    std::array<char, 64> line{};
    std::snprintf(line.data(), line.size(), "%5u      %-40.40s", static_cast<unsigned>(node.node),
                  node.system_name.c_str());
    wprints(1, 0, 0x1C, line.data());
    wprints(2, 10, 0x1B, "Is This The Node You Want? (Y/N/Q)");
    wgotoxy(2, 45);
    wtextattr(0x1B);
    const int answer = wgetchf("YyNnQq", 'N');
    wtextattr(0x1E);
    if (answer == 'Y' || answer == 'y') {
      orb.destination_node = node.node;
      orb.destination_system = node.system_name.substr(0, kSystemNameLength);
      wclose();
      return Offer::chosen;
    }
    if (answer != 'N' && answer != 'n') {
      orb.destination_node = services::kNoNode;
      wclose();
      return Offer::abandoned;
    }
  }
  wclose();
  return offered ? Offer::all_declined : Offer::no_match;
}

void show_no_match() {
  // The frame is fixed and fits the screen: the box always opens.
  static_cast<void>(services::open_box(services::kNoticeFrame, services::kNoticeColours));
  DoShadow();
  wcenters(0, 0x4E, "No Match Found!");
  wmessage(" Press A Key To Continue ", 1, 2, 0xCE);
  if (orb.quiet == 0) {
    ring_bell();
  }
  waitkey();
  wclose();
}

// Bytes the console would act on (bell, backspace, line feed, carriage return) would let
// another node's texts move the cursor or ring the bell; they are shown as blanks.
std::string console_safe(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == 7 || c == 8 || c == 10 || c == 13; }, ' ');
  return text;
}

void show_listing_heading() {
  wcenters(0, 0x0C, "Network Listing for KESTREL");
  cputs("\n\r");
  textcolor(13);
  cputs(std::string(79, '\xC4').c_str());
  cputs("\r\n\r\n");
}

void show_listing_line(const NodeRecord& node) {
  std::array<char, 8> number{};
  std::snprintf(number.data(), number.size(), "@%-5u", static_cast<unsigned>(node.node));
  textcolor(11);
  cprintf("%-5s  %-13s  %s\r\n", number.data(), console_safe(node.listing_text).c_str(),
          console_safe(node.system_name).c_str());
}

} // namespace

void search_net_listing(int preset, const char* text) {
  // F1 lists the nodes while the lookup runs; afterwards it does again what it did before
  // (the viewer of a received list binds it to the file request that may run this lookup).
  const KitAction previous_f1 = onkey_action(kit::kKeyF1);
  setonkey(kit::kKeyF1, show_net_listing, 0);
  while (select_kestrel_network()) {
    orb.destination_node = services::kNoNode;
    std::string search = preset != 0 ? std::string(text != nullptr ? text : "") : ask_search_text();
    if (preset == 0 && search.empty()) {
      break;
    }
    const Offer offer = offer_candidates(upper_ascii(std::move(search)));
    if (offer == Offer::no_file) {
      cputs_error(kNodeListError);
    } else if (offer == Offer::no_match) {
      show_no_match();
    }
    const bool ask_again = offer == Offer::no_file || offer == Offer::all_declined;
    if (!ask_again || preset != 0) {
      break;
    }
  }
  setonkey(kit::kKeyF1, previous_f1, 0);
}

void show_net_listing() {
  if (!select_kestrel_network()) {
    return;
  }
  auto reader = NodeListReader::open();
  if (!reader) {
    cputs_error(kNodeListError);
    return;
  }
  // The whole screen always fits.
  static_cast<void>(services::open_whole_screen());
  show_listing_heading();
  int lines = 3;
  NodeRecord node;
  bool have = reader->next(node);
  while (have) {
    show_listing_line(node);
    NodeRecord following;
    const bool more = reader->next(following);
    ++lines;
    if (lines > 20 && more) {
      textcolor(12);
      cputs("\n\r\nPress a key to continue! [ESC] Aborts!");
      if (getxch() == kit::kKeyEsc) {
        wclose();
        return;
      }
      wcclear(0);
      show_listing_heading();
      lines = 3;
    }
    node = following;
    have = more;
  }
  textcolor(10);
  cputs("\r\n\r\nPress a key to return to main menu! ");
  getxch();
  wclose();
}

void list_nodes() {
  show_net_listing();
}

} // namespace bbsdata
