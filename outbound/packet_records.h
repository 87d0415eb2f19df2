// The binary records of outbound network traffic: the packet header that begins every
// packet (and the sender's job file ORB$$$$$.TMP), and the request record that forms the
// payload of requests and file hand-offs.
//
// A packet is the header, then `list_length` node numbers of 2 bytes each, then
// `payload_length` bytes of payload. Numbers are little-endian; texts end at their first
// NUL or at the end of their field.
#pragma once

#include "platform/record_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <tuple>

namespace outbound {

// Main types of the packets the program writes.
enum class MainType : std::uint16_t {
  email_or_fdl = 2,  // e-mail, and FDL add and drop requests
  file_service = 15, // file-list, key and file requests, files sent through the sender
};

// Which receive-side handler processes a packet.
enum class HandlerCode : std::uint16_t {
  email = 0,
  fdl_request = 600,
  file_sent = 601,
  file_request = 602,
};

// The request kind at offset 80 of the request record.
enum class RequestKind : std::uint16_t {
  fdl_add_or_drop = 0,
  fdl_post = 1,
  file_list = 2,
  file_or_key = 4,
  file_send = 9,
};

// The name of a HandlerCode, and of a RequestKind; "unknown" for a value that is neither.
const char* handler_name(std::uint16_t handler);
const char* request_kind_name(std::uint16_t kind);

struct PacketHeader {
  static constexpr std::size_t kSize = 24;
  using Bytes = std::array<std::uint8_t, kSize>;

  std::uint16_t to_node = 0; // destination node; 0 when the node list names them
  std::uint16_t to_user = 0;
  std::uint16_t from_node = 0;
  std::uint16_t from_user = 0;
  std::uint16_t main_type = 0; // see MainType
  std::uint16_t minor_type = 0;
  std::uint16_t list_length = 0;    // count of node numbers following the header
  std::uint32_t created = 0;        // creation time, seconds since 1 January 1970
  std::uint32_t payload_length = 0; // payload bytes after the node list
  std::uint16_t handler = 0;        // see HandlerCode

  static constexpr std::tuple kFields{
      record::Field{"to_node", 0, 2, record::Kind::number, &PacketHeader::to_node},
      record::Field{"to_user", 2, 2, record::Kind::number, &PacketHeader::to_user},
      record::Field{"from_node", 4, 2, record::Kind::number, &PacketHeader::from_node},
      record::Field{"from_user", 6, 2, record::Kind::number, &PacketHeader::from_user},
      record::Field{"main_type", 8, 2, record::Kind::number, &PacketHeader::main_type},
      record::Field{"minor_type", 10, 2, record::Kind::number, &PacketHeader::minor_type},
      record::Field{"list_length", 12, 2, record::Kind::number, &PacketHeader::list_length},
      record::Field{"created", 14, 4, record::Kind::number, &PacketHeader::created,
                    record::as_time("created_time")},
      record::Field{"payload_length", 18, 4, record::Kind::number, &PacketHeader::payload_length},
      record::Field{"handler", 22, 2, record::Kind::number, &PacketHeader::handler,
                    record::as_code_name("handler_name", handler_name)},
  };

  static PacketHeader decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<PacketHeader>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const PacketHeader&) const = default;

  // The bytes of the packet this header begins: the header, the node list and the payload.
  std::uint64_t packet_size() const {
    return kSize + 2 * std::uint64_t{list_length} + payload_length;
  }
};

static_assert(record::fields_tile<PacketHeader>());

// The request record (the global `file_header` is one), 208 bytes. The words word_13 to
// word_86 are 0.
struct RequestRecord {
  static constexpr std::size_t kSize = 208;
  using Bytes = std::array<std::uint8_t, kSize>;

  // Requested or sent file (8.3), "L" for a file list, "Public Key" for a key; empty for
  // FDL add and drop.
  std::string file_name;
  std::uint16_t word_13 = 0;
  std::uint16_t word_15 = 0;
  std::string description; // sysop's name (FDL add and drop) or the sent file's description
  std::uint16_t word_76 = 0;
  std::uint16_t word_78 = 0;
  std::uint16_t kind = 0;    // see RequestKind
  std::int16_t fdl = 0;      // FDL number; the sender hand-off writes -1
  std::uint16_t fdl_add = 0; // 1 for FDL add, else 0
  std::uint16_t word_86 = 0;
  std::string bbs_name;   // the sending BBS's name
  std::string to_network; // "KESTREL"
  std::uint16_t to_node = 0;
  std::uint16_t to_user = 0;
  std::string from_network; // "KESTREL"
  std::uint16_t from_node = 0;
  std::uint16_t from_user = 0;
  std::uint16_t request_code = 0; // 40 for list, key and file requests, 4 for FDL add and drop
  std::uint16_t key_request = 0;  // 1 for a public-key request, else 0
  std::string extra_text;         // empty text

  static constexpr std::tuple kFields{
      record::Field{"file_name", 0, 13, record::Kind::text, &RequestRecord::file_name},
      record::Field{"word_13", 13, 2, record::Kind::number, &RequestRecord::word_13},
      record::Field{"word_15", 15, 2, record::Kind::number, &RequestRecord::word_15},
      record::Field{"description", 17, 59, record::Kind::text, &RequestRecord::description},
      record::Field{"word_76", 76, 2, record::Kind::number, &RequestRecord::word_76},
      record::Field{"word_78", 78, 2, record::Kind::number, &RequestRecord::word_78},
      record::Field{"kind", 80, 2, record::Kind::number, &RequestRecord::kind,
                    record::as_code_name("kind_name", request_kind_name)},
      record::Field{"fdl", 82, 2, record::Kind::number, &RequestRecord::fdl},
      record::Field{"fdl_add", 84, 2, record::Kind::number, &RequestRecord::fdl_add},
      record::Field{"word_86", 86, 2, record::Kind::number, &RequestRecord::word_86},
      record::Field{"bbs_name", 88, 60, record::Kind::text, &RequestRecord::bbs_name},
      record::Field{"to_network", 148, 16, record::Kind::text, &RequestRecord::to_network},
      record::Field{"to_node", 164, 2, record::Kind::number, &RequestRecord::to_node},
      record::Field{"to_user", 166, 2, record::Kind::number, &RequestRecord::to_user},
      record::Field{"from_network", 168, 16, record::Kind::text, &RequestRecord::from_network},
      record::Field{"from_node", 184, 2, record::Kind::number, &RequestRecord::from_node},
      record::Field{"from_user", 186, 2, record::Kind::number, &RequestRecord::from_user},
      record::Field{"request_code", 188, 2, record::Kind::number, &RequestRecord::request_code},
      record::Field{"key_request", 190, 2, record::Kind::number, &RequestRecord::key_request},
      record::Field{"extra_text", 192, 16, record::Kind::text, &RequestRecord::extra_text},
  };

  static RequestRecord decode(std::span<const std::uint8_t, kSize> bytes) {
    return record::decode<RequestRecord>(bytes);
  }
  Bytes encode() const { return record::encode(*this); }
  bool operator==(const RequestRecord&) const = default;
};

static_assert(record::fields_tile<RequestRecord>());

} // namespace outbound
