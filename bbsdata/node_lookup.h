// Finding a node of the KESTREL network by name, part of a name or number, and the paged
// listing of all its nodes. Both read BBSDATA.NET (node_list.h) afresh on every call.
#pragma once

namespace bbsdata {

// Lets the user pick a node: with `preset` 0 the search text is asked for in a window;
// otherwise `text` is the search text and no prompt is shown. A node is a candidate when
// its name, in upper case, contains the search text (upper-cased), or else when "@" and its
// number in decimal contain it ("12" finds 12, 312 and 1200; "@12" finds 12 and 1200; "@"
// finds every node). Candidates are offered one by one in file order: Y chooses, N goes on,
// Q or Esc gives up. When every candidate was declined the prompt comes back; with a preset
// text the lookup then ends without a node, since asking the same text again would offer
// the same candidates forever. Nothing matching shows "No Match Found!".
//
// Leaves the chosen node in orb.destination_node and its name in orb.destination_system,
// or 0xFFFF when none was chosen. BBSDATA.NET that cannot be opened prints "Error 1301!"
// on the console: the prompt is asked again, or a preset lookup ends without a node.
// Without a KESTREL network it returns at once, orb.destination_node unchanged.
// F1 runs show_net_listing for the whole lookup, and is unbound at its end.
void search_net_listing(int preset, const char* text);

// The listing of every node of BBSDATA.NET, 18 to a page, in a window over the whole
// screen; returns after the last page or Esc at a page's prompt.
void show_net_listing();

// The main menu's entry: show_net_listing.
void list_nodes();

} // namespace bbsdata

// The program's operations and shared state, at global scope where the layers above call them.
using bbsdata::list_nodes;
using bbsdata::search_net_listing;
using bbsdata::show_net_listing;
