// Network e-mail to the sysop (user 1) of another node.
//
// email wraps a text file in a title, a sender line, a date line and a footer, and appends
// one packet (main type 2, handler code 0) to P-ORB-1.NET in the network directory, whatever
// the instance number. The packet is assembled first and appended in one write under the
// exclusive lock of the shared file access (with its retries); a write that fails or comes
// up short is cut back, so the network software never meets half a mail.
//
// The texts carry WWIV colour codes (byte 3 and a colour digit). Every failure ends the
// process with exit code 1 through platform::end_process (whose hook writes the end line of
// ORB.LOG): a missing mail file, one over kMaxMailBytes, no memory, a packet file that
// cannot be written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace outbound {

// The largest mail file that may be sent.
inline constexpr long kMaxMailBytes = 30000;

// The outbound file of mail: "<netpath>P-ORB-1.NET".
[[nodiscard]] std::string email_packet_path();

// Mails the file at the DOS path `path` to user 1 of `node`. The title and sender line name
// ORB's e-mail and the sysop (orb.command_line non-zero) or the new-FDL announcement and ORB
// (interactive). With orb.command_line 1 a window says what is sent while it is written.
void email(std::uint16_t node, const char* path, std::uint16_t main_type, std::uint16_t minor_type);

// Reads the whole open mail file into memory (one byte more, a NUL after the text) and sets
// `length` to its size. A file over kMaxMailBytes shows "Mail File Exceeds 30k!" in the
// error box; that, no memory or a failed read ends the process with exit code 1.
[[nodiscard]] std::unique_ptr<char[]> alloc_mem(int handle, long& length);

} // namespace outbound

// The program's operations and shared state, at global scope where the layers above call them.
using outbound::alloc_mem;
using outbound::email;
