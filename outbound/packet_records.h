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

//   offset  size  field
//        0     2  to_node         destination node; 0 when the node list names them
//        2     2  to_user         destination user
//        4     2  from_node       origin node
//        6     2  from_user       origin user
//        8     2  main_type       see MainType
//       10     2  minor_type
//       12     2  list_length     count of node numbers following the header
//       14     4  created         creation time, seconds since 1 January 1970
//       18     4  payload_length  payload bytes after the node list
//       22     2  handler         see HandlerCode
struct PacketHeader {
  static constexpr std::size_t kSize = 24;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kToNode{0, 2};
  static constexpr RecordField kToUser{2, 2};
  static constexpr RecordField kFromNode{4, 2};
  static constexpr RecordField kFromUser{6, 2};
  static constexpr RecordField kMainType{8, 2};
  static constexpr RecordField kMinorType{10, 2};
  static constexpr RecordField kListLength{12, 2};
  static constexpr RecordField kCreated{14, 4};
  static constexpr RecordField kPayloadLength{18, 4};
  static constexpr RecordField kHandler{22, 2};

  std::uint16_t to_node = 0;
  std::uint16_t to_user = 0;
  std::uint16_t from_node = 0;
  std::uint16_t from_user = 0;
  std::uint16_t main_type = 0;
  std::uint16_t minor_type = 0;
  std::uint16_t list_length = 0;
  std::uint32_t created = 0;
  std::uint32_t payload_length = 0;
  std::uint16_t handler = 0;

  static PacketHeader decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const PacketHeader&) const = default;

  // The bytes of the packet this header begins: the header, the node list and the payload.
  std::uint64_t packet_size() const {
    return kSize + 2 * std::uint64_t{list_length} + payload_length;
  }
};

static_assert(fields_tile(PacketHeader::kSize,
                          {PacketHeader::kToNode, PacketHeader::kToUser, PacketHeader::kFromNode,
                           PacketHeader::kFromUser, PacketHeader::kMainType,
                           PacketHeader::kMinorType, PacketHeader::kListLength,
                           PacketHeader::kCreated, PacketHeader::kPayloadLength,
                           PacketHeader::kHandler}));

// The request record (the global `file_header` is one), 208 bytes.
//
//   offset  size  field
//        0    13  file_name     requested or sent file (8.3), "L" for a file list,
//                               "Public Key" for a key; empty for FDL add and drop
//       13     2  word_13       0
//       15     2  word_15       0
//       17    59  description   sysop's name (FDL add and drop) or the sent file's description
//       76     2  word_76       0
//       78     2  word_78       0
//       80     2  kind          see RequestKind
//       82     2  fdl           FDL number (signed); the sender hand-off writes -1
//       84     2  fdl_add       1 for FDL add, else 0
//       86     2  word_86       0
//       88    60  bbs_name      the sending BBS's name
//      148    16  to_network    "KESTREL"
//      164     2  to_node       destination node
//      166     2  to_user       destination user
//      168    16  from_network  "KESTREL"
//      184     2  from_node     origin node
//      186     2  from_user     origin user
//      188     2  request_code  40 for list, key and file requests, 4 for FDL add and drop
//      190     2  key_request   1 for a public-key request, else 0
//      192    16  extra_text    empty text
struct RequestRecord {
  static constexpr std::size_t kSize = 208;
  using Bytes = std::array<std::uint8_t, kSize>;

  static constexpr RecordField kFileName{0, 13};
  static constexpr RecordField kWord13{13, 2};
  static constexpr RecordField kWord15{15, 2};
  static constexpr RecordField kDescription{17, 59};
  static constexpr RecordField kWord76{76, 2};
  static constexpr RecordField kWord78{78, 2};
  static constexpr RecordField kKind{80, 2};
  static constexpr RecordField kFdl{82, 2};
  static constexpr RecordField kFdlAdd{84, 2};
  static constexpr RecordField kWord86{86, 2};
  static constexpr RecordField kBbsName{88, 60};
  static constexpr RecordField kToNetwork{148, 16};
  static constexpr RecordField kToNode{164, 2};
  static constexpr RecordField kToUser{166, 2};
  static constexpr RecordField kFromNetwork{168, 16};
  static constexpr RecordField kFromNode{184, 2};
  static constexpr RecordField kFromUser{186, 2};
  static constexpr RecordField kRequestCode{188, 2};
  static constexpr RecordField kKeyRequest{190, 2};
  static constexpr RecordField kExtraText{192, 16};

  std::string file_name;
  std::uint16_t word_13 = 0;
  std::uint16_t word_15 = 0;
  std::string description;
  std::uint16_t word_76 = 0;
  std::uint16_t word_78 = 0;
  std::uint16_t kind = 0;
  std::int16_t fdl = 0;
  std::uint16_t fdl_add = 0;
  std::uint16_t word_86 = 0;
  std::string bbs_name;
  std::string to_network;
  std::uint16_t to_node = 0;
  std::uint16_t to_user = 0;
  std::string from_network;
  std::uint16_t from_node = 0;
  std::uint16_t from_user = 0;
  std::uint16_t request_code = 0;
  std::uint16_t key_request = 0;
  std::string extra_text;

  static RequestRecord decode(std::span<const std::uint8_t, kSize> bytes);
  Bytes encode() const;
  bool operator==(const RequestRecord&) const = default;
};

static_assert(
    fields_tile(RequestRecord::kSize,
                {RequestRecord::kFileName,    RequestRecord::kWord13,   RequestRecord::kWord15,
                 RequestRecord::kDescription, RequestRecord::kWord76,   RequestRecord::kWord78,
                 RequestRecord::kKind,        RequestRecord::kFdl,      RequestRecord::kFdlAdd,
                 RequestRecord::kWord86,      RequestRecord::kBbsName,  RequestRecord::kToNetwork,
                 RequestRecord::kToNode,      RequestRecord::kToUser,   RequestRecord::kFromNetwork,
                 RequestRecord::kFromNode,    RequestRecord::kFromUser, RequestRecord::kRequestCode,
                 RequestRecord::kKeyRequest,  RequestRecord::kExtraText}));

} // namespace outbound
