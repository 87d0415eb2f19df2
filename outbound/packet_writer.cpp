#include "outbound/packet_writer.h"

#include "kit/window_kit.h"
#include "platform/dos_file_ops.h"
#include "platform/shared_handles.h"
#include "platform/system_clock.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace outbound {

RequestRecord file_header;

namespace {

constexpr std::size_t kMaxTitle = 80;

// A write killed between two pages of the file it extends leaves what it wrote up to the
// page boundary: the first part of a packet at the end of the file, at a multiple of the
// page size (4096 bytes, or a multiple of 4096 on machines with larger pages), and the
// process is gone before it can cut the file back. An append to a file of such a length
// therefore first makes sure the file ends with a whole packet.
constexpr long kTearBoundary = 4096;

// The length of the whole packets at the start of an open packet file of `length` bytes
// (`length` itself when the file ends with a whole packet); -1 when it cannot be read.
long whole_packets_length(int handle, long length) {
  std::vector<std::uint8_t> block(64 * 1024);
  long block_start = 0;
  long block_bytes = 0;
  long packet = 0;
  while (packet < length) {
    if (length - packet < static_cast<long>(PacketHeader::kSize)) {
      return packet;
    }
    if (packet + static_cast<long>(PacketHeader::kSize) > block_start + block_bytes) {
      if (sh_lseek(handle, packet, SEEK_SET) != packet) {
        return -1;
      }
      const int got = sh_read(handle, block.data(), static_cast<unsigned>(block.size()));
      if (got < static_cast<int>(PacketHeader::kSize)) {
        return -1;
      }
      block_start = packet;
      block_bytes = got;
    }
    const PacketHeader header =
        PacketHeader::decode(std::span<const std::uint8_t, PacketHeader::kSize>(
            block.data() + (packet - block_start), PacketHeader::kSize));
    const long next = packet + static_cast<long>(header.packet_size());
    if (next > length) {
      return packet;
    }
    packet = next;
  }
  return packet;
}

// Cuts a part packet left by a killed append off the end of the file and leaves the position
// at the end; the file's length afterwards, or -1 when it could not be read or cut.
long cut_part_packet(int handle, const char* dos_path, long length) {
  if (length == 0 || length % kTearBoundary != 0) {
    return length;
  }
  const long whole = whole_packets_length(handle, length);
  if (whole < 0) {
    return -1;
  }
  // The walk has moved the position: the packet goes after the whole packets, wherever the
  // walk's last read ended.
  if (whole == length) {
    return sh_lseek(handle, whole, SEEK_SET) == whole ? whole : -1;
  }
  if (platform::set_file_length(handle, whole) != 0 || sh_lseek(handle, whole, SEEK_SET) != whole) {
    return -1;
  }
  services::tell_error_line("Part of a packet cut off the end of " + std::string(dos_path));
  return whole;
}

} // namespace

std::string outbound_packet_path() {
  return orb.netpath + "P-ORB-" + std::to_string(orb.instance) + orb.nete;
}

bool append_packet(const char* dos_path, std::span<const std::uint8_t> packet) {
  const platform::OpenedFile file =
      platform::open_file(dos_path, kOpenReadWrite | kOpenCreate | kOpenBinary);
  if (!file.ok()) {
    return false;
  }
  const int handle = file.get();
  const long end = sh_lseek(handle, 0, SEEK_END);
  const long former_length = end < 0 ? -1 : cut_part_packet(handle, dos_path, end);
  if (former_length < 0) {
    return false;
  }
  const int written = sh_write(handle, packet.data(), static_cast<unsigned>(packet.size()));
  if (written != static_cast<int>(packet.size())) {
    // Undo what arrived of the packet, so the file holds whole packets only.
    // A cut that fails leaves the part packet, which the next append cuts off.
    static_cast<void>(platform::set_file_length(handle, former_length));
    return false;
  }
  return true;
}

void fill_origin(RequestRecord& record, std::uint16_t from_node) {
  record.bbs_name = orb.bbs_name;
  record.to_network = services::kNetworkName;
  record.from_network = services::kNetworkName;
  record.from_node = from_node;
  record.from_user = 1;
}

int send_other(std::uint16_t to_user, std::uint16_t to_system, std::uint16_t main_type,
               std::uint16_t minor_type, char* title, std::uint16_t handler) {
  if (to_user == 0 || to_user == 0xFFFF) {
    return 1;
  }
  RequestRecord request = file_header;
  fill_origin(request, orb.net_sysnum);
  request.to_node = to_system;
  request.to_user = to_user;

  PacketHeader header;
  header.to_node = to_system;
  header.to_user = to_user;
  header.from_node = orb.net_sysnum;
  header.from_user = 1;
  header.main_type = main_type;
  header.minor_type = minor_type;
  header.list_length = 0;
  header.created = static_cast<std::uint32_t>(platform::seconds_since_1970());
  header.payload_length = RequestRecord::kSize;
  header.handler = handler;

  if (title != nullptr && std::strlen(title) > kMaxTitle) {
    title[kMaxTitle] = '\0';
  }

  std::array<std::uint8_t, PacketHeader::kSize + RequestRecord::kSize> packet{};
  const auto header_bytes = header.encode();
  const auto request_bytes = request.encode();
  std::copy(header_bytes.begin(), header_bytes.end(), packet.begin());
  std::copy(request_bytes.begin(), request_bytes.end(), packet.begin() + PacketHeader::kSize);
  return append_packet(outbound_packet_path().c_str(), packet) ? 0 : 1;
}

void report_packet_error() {
  report_packet_error(outbound_packet_path());
}

void report_packet_error(std::string_view packet_path) {
  const std::string message = "Error Writing " + std::string(packet_path) + "!";
  services::note_failure();
  services::log_file_failure(message);
  if (orb.command_line == 0) {
    services::error_box_with_reason(message);
  } else {
    cputs_error(services::with_reason(message + "\r\n").c_str());
  }
}

} // namespace outbound
