#include "outbound/packet_records.h"

namespace outbound {

PacketHeader PacketHeader::decode(std::span<const std::uint8_t, kSize> bytes) {
  PacketHeader h;
  h.to_node = record::get_u16<kToNode>(bytes);
  h.to_user = record::get_u16<kToUser>(bytes);
  h.from_node = record::get_u16<kFromNode>(bytes);
  h.from_user = record::get_u16<kFromUser>(bytes);
  h.main_type = record::get_u16<kMainType>(bytes);
  h.minor_type = record::get_u16<kMinorType>(bytes);
  h.list_length = record::get_u16<kListLength>(bytes);
  h.created = record::get_u32<kCreated>(bytes);
  h.payload_length = record::get_u32<kPayloadLength>(bytes);
  h.handler = record::get_u16<kHandler>(bytes);
  return h;
}

PacketHeader::Bytes PacketHeader::encode() const {
  Bytes bytes{};
  record::put_u16<kToNode>(bytes, to_node);
  record::put_u16<kToUser>(bytes, to_user);
  record::put_u16<kFromNode>(bytes, from_node);
  record::put_u16<kFromUser>(bytes, from_user);
  record::put_u16<kMainType>(bytes, main_type);
  record::put_u16<kMinorType>(bytes, minor_type);
  record::put_u16<kListLength>(bytes, list_length);
  record::put_u32<kCreated>(bytes, created);
  record::put_u32<kPayloadLength>(bytes, payload_length);
  record::put_u16<kHandler>(bytes, handler);
  return bytes;
}

RequestRecord RequestRecord::decode(std::span<const std::uint8_t, kSize> bytes) {
  RequestRecord r;
  r.file_name = record::get_text<kFileName>(bytes);
  r.word_13 = record::get_u16<kWord13>(bytes);
  r.word_15 = record::get_u16<kWord15>(bytes);
  r.description = record::get_text<kDescription>(bytes);
  r.word_76 = record::get_u16<kWord76>(bytes);
  r.word_78 = record::get_u16<kWord78>(bytes);
  r.kind = record::get_u16<kKind>(bytes);
  r.fdl = record::get_i16<kFdl>(bytes);
  r.fdl_add = record::get_u16<kFdlAdd>(bytes);
  r.word_86 = record::get_u16<kWord86>(bytes);
  r.bbs_name = record::get_text<kBbsName>(bytes);
  r.to_network = record::get_text<kToNetwork>(bytes);
  r.to_node = record::get_u16<kToNode>(bytes);
  r.to_user = record::get_u16<kToUser>(bytes);
  r.from_network = record::get_text<kFromNetwork>(bytes);
  r.from_node = record::get_u16<kFromNode>(bytes);
  r.from_user = record::get_u16<kFromUser>(bytes);
  r.request_code = record::get_u16<kRequestCode>(bytes);
  r.key_request = record::get_u16<kKeyRequest>(bytes);
  r.extra_text = record::get_text<kExtraText>(bytes);
  return r;
}

RequestRecord::Bytes RequestRecord::encode() const {
  Bytes bytes{};
  record::put_text<kFileName>(bytes, file_name);
  record::put_u16<kWord13>(bytes, word_13);
  record::put_u16<kWord15>(bytes, word_15);
  record::put_text<kDescription>(bytes, description);
  record::put_u16<kWord76>(bytes, word_76);
  record::put_u16<kWord78>(bytes, word_78);
  record::put_u16<kKind>(bytes, kind);
  record::put_i16<kFdl>(bytes, fdl);
  record::put_u16<kFdlAdd>(bytes, fdl_add);
  record::put_u16<kWord86>(bytes, word_86);
  record::put_text<kBbsName>(bytes, bbs_name);
  record::put_text<kToNetwork>(bytes, to_network);
  record::put_u16<kToNode>(bytes, to_node);
  record::put_u16<kToUser>(bytes, to_user);
  record::put_text<kFromNetwork>(bytes, from_network);
  record::put_u16<kFromNode>(bytes, from_node);
  record::put_u16<kFromUser>(bytes, from_user);
  record::put_u16<kRequestCode>(bytes, request_code);
  record::put_u16<kKeyRequest>(bytes, key_request);
  record::put_text<kExtraText>(bytes, extra_text);
  return bytes;
}

} // namespace outbound
