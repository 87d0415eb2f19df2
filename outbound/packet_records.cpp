/*
 * Turns the numeric handler and request-kind codes of packet records into readable names by
 * searching two constant tables, which the record field lists in the header use through the two
 * public functions.
 */
#include "outbound/packet_records.h"

namespace outbound {

namespace {

struct CodeName {
  std::uint16_t code;
  const char* name;
};

// The cast is needed because a scoped enumeration does not convert to its number by itself.
template <typename Code> constexpr CodeName named(Code code, const char* name) {
  return {static_cast<std::uint16_t>(code), name};
}

constexpr CodeName kHandlerNames[] = {
    named(HandlerCode::email, "e-mail"),
    named(HandlerCode::fdl_request, "FDL add or drop"),
    named(HandlerCode::file_sent, "file sent"),
    named(HandlerCode::file_request, "file request"),
};

constexpr CodeName kRequestKindNames[] = {
    named(RequestKind::fdl_add_or_drop, "FDL add or drop"),
    named(RequestKind::fdl_post, "FDL post"),
    named(RequestKind::file_list, "file list"),
    named(RequestKind::file_or_key, "file or public key"),
    named(RequestKind::file_send, "file send"),
};

// Returns a string literal, so callers need not free it; 602 gives "file request" among the
// handlers, and an unlisted 603 gives "unknown", not null.
template <std::size_t N> const char* name_of(const CodeName (&names)[N], std::uint16_t code) {
  for (const CodeName& named : names) {
    if (named.code == code) {
      return named.name;
    }
  }
  return "unknown";
}

} // namespace

const char* handler_name(std::uint16_t handler) {
  return name_of(kHandlerNames, handler);
}

const char* request_kind_name(std::uint16_t kind) {
  return name_of(kRequestKindNames, kind);
}

} // namespace outbound
