// The text viewer: a full-screen pager for text files of any size, and the menu entries that
// show the network's texts and the file lists received from other nodes.
//
// Every byte of a file is drawn as its code-page-437 glyph, control bytes included (ESC, BEL,
// CR, BS, NUL...): a received list is another node's data and never reaches the terminal
// raw, never rings the bell and never moves the cursor. Only the line end ends a row; a row
// longer than the screen goes on in the next one.
#pragma once

#include "kit/window_kit.h"

#include <cstdint>
#include <string_view>

// Shows the text file `path` page by page until the user leaves. A file that cannot be
// opened gives the error box "Error!  Couldn't Open <path>!".
void view_file(const char* path);

// The same headed by a title instead of the path (a report in a temporary file); a null
// title gives the path.
void view_titled_file(const char* path, const char* title);

// SUBS.LST, KESTREL.NWS, POLICY.NWS, FAME.NWS, REGION.NWS and KESTREL.LOG of the network
// directory (orb.netpath).
void view_lst();
void view_news();
void view_policy();
void view_hall();
void view_region();
void view_log();

// Lets the user pick a received file list L<node>.FTS in settings.alt_path and shows it with
// F1 bound to the file request for that node.
void view_file_list();

namespace shell {

// view_file_list with `request` bound to F1 while the list is shown. orb.destination_node and
// orb.disp_node name the list's node; disp_node stays afterwards, so that later file requests
// from the menu go to that node without asking for it.
void view_received_list(KitAction request);

// The node of a received list's DOS path: the decimal number at the start of its name after
// the first character ("C:\IN\L1234.FTS" gives 1234); 0 when there is none or it does not fit
// a node number.
[[nodiscard]] std::uint16_t list_node_number(std::string_view dos_path);

} // namespace shell
