// The interactive file send: a form naming the destination BBS, the file (typed, or browsed
// drive by drive), a description and the destination user, after which the file goes to
// the sender program through send_file (sender_handoff.h).
//
// The box, the drive chooser, the browsing and the help line of the file field also serve
// the FDL posting form.
// The drive table they offer is drive_table.h's (make_drive_list, check_drive).
#pragma once

#include <string>

namespace outbound {

// The main menu's "Send  File": the send form. Sets orb.targsys, orb.targuser and
// orb.description for the hand-off; a send that went out is confirmed and logged
// "\xFE SENT <path> To @<node> (ORB)" in the network log. An empty entry, Esc, a node
// search without result or a drive chooser left ends the form with "Aborted" and sends
// nothing. The drive current on entry is current again at the end, and the critical-error
// handler the drive chooser installed is removed.
void send_file1();

// Opens the box of a send form (rows 8-17, columns 3-76, in the prompts' colours, with its
// shadow) headed by the title, and clears the destination (orb.destination_system,
// orb.destination_node) and orb.description of an earlier send.
void open_send_form(const char* title);

// Redraws the send form's title and value lines: the BBS (orb.destination_system), its node
// line when orb.destination_node is a node, the file text, orb.description and the user
// text.
void show_screen(const char* file_text, const char* user_text);

// The drive chooser: a box listing the letters of the drive table and reading one key.
// Gives the drive number of a letter in the table (0 = A:); -1 for a blank, Esc, a key
// without a character, or (after "Invalid Drive!") any other key. Installs the
// critical-error handler (install_24) for the browsing that follows; the form that asked
// removes it with uninstall_24 when its file choice ends.
[[nodiscard]] int change_drive();

// Browses drive by drive until a file is chosen: the drive chooser, then the file picker
// on that drive's root, which becomes the path. False when the drive chooser was left; Esc
// in the picker asks for the drive again.
[[nodiscard]] bool browse_for_file(int entry_drive, std::string& path);

// The help line of a file field, "Enter FULL Path and Filename.  <?> To Browse", centred in
// row 7 of the active window, and its removal; the on-entry and on-exit actions of the
// field (winpfba).
void hline();
void cline();

} // namespace outbound

// The program's operations and shared state, at global scope where the layers above call them.
using outbound::change_drive;
using outbound::cline;
using outbound::hline;
using outbound::send_file1;
using outbound::show_screen;
