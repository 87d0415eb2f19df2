// The outbound packet file and the request packets appended to it.
//
// A packet is the 24-byte header, the node list (empty here) and the payload. Request
// packets carry the 208-byte request record `file_header`, which every requesting
// operation fills completely before it calls send_other. Packets are only ever appended:
// each one is written in a single write under the exclusive lock of the shared file
// access, and a write that fails or comes up short is undone (the file is cut back to its
// former length), so the network software never meets half a packet; what a process
// killed inside its write left is cut off by the next append.
#pragma once

#include "outbound/packet_records.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace outbound {

// The shared request record, all zero at start.
extern RequestRecord file_header;

// The outbound packet file: "%sP-ORB-%d%s" with orb.netpath, orb.instance and orb.nete.
[[nodiscard]] std::string outbound_packet_path();

// Appends bytes to a packet file (created when absent) in one write under the exclusive
// lock, cutting the file back when the write is short or fails. A part packet that an
// append killed midway left at the end of the file is cut off first (and noted in ORB.LOG
// with "!! "). False when the packet could not be written whole.
[[nodiscard]] bool append_packet(const char* dos_path, std::span<const std::uint8_t> packet);

// Fills the origin of a request record: this BBS's name, the network's name as both the
// destination's and the origin's network, `from_node` and the sysop (user 1) as its sender.
void fill_origin(RequestRecord& record, std::uint16_t from_node);

// Appends one request packet to the outbound packet file: the header (origin
// orb.net_sysnum, user 1, list length 0, created now, payload 208, the given types and
// handler code) and a copy of `file_header` with the BBS name, both network names
// "KESTREL", the destination and the origin filled in. A title longer than 80 characters
// is cut to 80 in the caller's buffer; it is not written. Returns 0 when the packet was
// written, 1 when not (also when to_user is 0 or 0xFFFF, which writes nothing).
[[nodiscard]] int send_other(std::uint16_t to_user, std::uint16_t to_system,
                             std::uint16_t main_type, std::uint16_t minor_type, char* title,
                             std::uint16_t handler);

// Reports a packet that was not written: "!! Error Writing <path>!" in ORB.LOG, and
// "Error Writing <path>!" in the kit's error box (interactive) or on the console (command
// line). Without a path it names the outbound packet file.
void report_packet_error();
void report_packet_error(std::string_view packet_path);

} // namespace outbound

// The program's operations and shared state, at global scope where the layers above call them.
using outbound::file_header;
using outbound::send_other;
