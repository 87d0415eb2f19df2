#include "packet_writer.h"

#include "dos_file_ops.h"
#include "program_log.h"
#include "program_state.h"
#include "shared_file_access.h"
#include "system_clock.h"
#include "window_kit.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

RequestRecord file_header;

namespace {

constexpr const char* kNetworkName = "KESTREL";
constexpr std::size_t kMaxTitle = 80;

} // namespace

std::string outbound_packet_path() {
  return orb.netpath + "P-ORB-" + std::to_string(orb.instance) + orb.nete;
}

int append_packet(const char* dos_path, std::span<const std::uint8_t> packet) {
  const int handle = sh_open1(dos_path, kOpenReadWrite | kOpenCreate | kOpenBinary);
  if (handle == -1) {
    return 1;
  }
  const long former_length = sh_lseek(handle, 0, SEEK_END);
  if (former_length < 0) {
    sh_close(handle);
    return 1;
  }
  const int written = sh_write(handle, packet.data(), static_cast<unsigned>(packet.size()));
  if (written != static_cast<int>(packet.size())) {
    // Undo what arrived of the packet, so the file holds whole packets only.
    platform::set_file_length(handle, former_length);
    sh_close(handle);
    return 1;
  }
  sh_close(handle);
  return 0;
}

int send_other(std::uint16_t to_user, std::uint16_t to_system, std::uint16_t main_type,
               std::uint16_t minor_type, char* title, std::uint16_t handler) {
  if (to_user == 0 || to_user == 0xFFFF) {
    return 1;
  }
  RequestRecord request = file_header;
  request.bbs_name = orb.bbs_name;
  request.to_network = kNetworkName;
  request.to_node = to_system;
  request.to_user = to_user;
  request.from_network = kNetworkName;
  request.from_node = orb.net_sysnum;
  request.from_user = 1;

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
  return append_packet(outbound_packet_path().c_str(), packet);
}

void report_packet_error() {
  report_packet_error(outbound_packet_path());
}

void report_packet_error(std::string_view packet_path) {
  const std::string message = "Error Writing " + std::string(packet_path) + "!";
  write_log(("!! " + message + "\n").c_str());
  if (orb.command_line == 0) {
    wperror(message.c_str());
  } else {
    cputs((message + "\r\n").c_str());
  }
}
