// The three requests to another KESTREL node: its file list, its public key, or one of its
// files. Each fills the shared request record `file_header` completely, appends the packet
// through send_other, and only when the packet was written logs "? REQ ..." in the network
// log and confirms in a small box; a packet that was not written is reported by the packet
// writer's report_packet_error instead, and nothing is confirmed or logged.
//
// Interactively (orb.command_line 0) the node is chosen with search_net_listing; from the
// command line orb.destination_node (and, for a file, orb.cmd_file) are already set.
// An operation that stops leaves no packet and no log line; orb.destination_node is then
// the chosen node or 0xFFFF.
#pragma once

#include <cstdint>

namespace requests {

// Requests the chosen node's file list ("L", kind 2).
void request_file_list();

// Requests the chosen node's public key ("Public Key", kind 4, key flag 1).
void request_pgp_key();

// Requests one file (kind 4). Interactively the node is orb.disp_node when set (the file
// list last viewed), else chosen by the lookup; the name is asked for and looked up in the
// node's file list L<node>.FTS in settings.alt_path when that file opens. In both modes a
// name that ALLOW.DAT already holds asks "Request Anyway?" first. A name that is no 8.3 DOS
// name (empty, a base over 8 or an extension over 3 characters, a second point) is refused
// with "File Name '<name>' Does Not Fit 8.3!  Nothing Requested." (console or error box,
// and an "!! Error!  " line in ORB.LOG); nothing is sent.
void request_file();

// The file-list request to `node` without any window (orb.destination_node becomes the
// node): fills `file_header`, appends the packet and logs "? REQ  File List  From  @<node> by #1
// (ORB)". False when the packet was not written, after report_packet_error (nothing logged).
[[nodiscard]] bool send_file_list_request(std::uint16_t node);

} // namespace requests

// The program's operations and shared state, at global scope where the layers above call them.
using requests::request_file;
using requests::request_file_list;
using requests::request_pgp_key;
