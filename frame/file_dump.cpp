/*
 * Turns the binary files ORB works with into a readable document, plain or JSON, on standard
 * output. run_dump reads a file whole and passes its bytes to dump_file_bytes, which chooses a
 * format by file name first and by content second, then runs that format's decoder. The decoders
 * share one Dump: they add values to its document and record damage as problems, each with a byte
 * offset. Damage does not discard what was decoded before it; the problems are written after the
 * decoded values and lead to a separate exit status.
 */
#include "file_dump.h"

#include "bbs_records.h"
#include "dos_path.h"
#include "dump_document.h"
#include "fdl_records.h"
#include "list_records.h"
#include "packet_records.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::span<const std::uint8_t>;

// A new kind needs a case in format_name and decode, and a rule in format_by_name or format_of
// that selects it. unknown doubles as format_by_name's "no match", which lets the content checks
// run.
enum class Format {
  unknown,
  packets,
  sender_job,
  node_list,
  node_index,
  fdl_catalogue,
  dir_database,
  allow,
  config,
  networks,
  dirs,
};

// The switch has no default, so a compiler that warns about unhandled enumerators can point at a
// missing name.
const char* format_name(Format format) {
  switch (format) {
  case Format::packets:
    return "packets";
  case Format::sender_job:
    return "sender job";
  case Format::node_list:
    return "node list";
  case Format::node_index:
    return "node index";
  case Format::fdl_catalogue:
    return "FDL catalogue";
  case Format::dir_database:
    return "file database";
  case Format::allow:
    return "file name table";
  case Format::config:
    return "system configuration";
  case Format::networks:
    return "network list";
  case Format::dirs:
    return "directory list";
  case Format::unknown:
    break;
  }
  return "unknown";
}

// What one file's decoding found: the document and the problems, each at its offset.
struct Dump {
  // A view, not a copy: the caller's buffer must outlive the Dump.
  Bytes bytes;
  DumpValue doc = DumpValue::object();
  // Kept in the order found and apart from doc, because they are written after the decoded values.
  // A non-empty list is what sets FileDumpText::problem.
  std::vector<std::pair<std::uint64_t, std::string>> problems;

  void problem(std::uint64_t offset, std::string text) {
    problems.emplace_back(offset, std::move(text));
  }
};

DumpValue number(std::int64_t value) {
  return DumpValue::number(value);
}

DumpValue text(std::string bytes) {
  return DumpValue::text(std::move(bytes));
}

// A time of the files (seconds since 1970) as the sysop reads it: local time and zone.
std::string time_text(std::uint32_t seconds) {
  // The value is unsigned, so where time_t has 64 bits a time after 2038 stays positive:
  // 3000000000 falls in 2065.
  const std::time_t when = seconds;
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) {
    // Empty text loses nothing: the callers also add the raw number of seconds.
    return "";
  }
  char out[40];
  // The result is 25 characters for a four-digit year, as in "2001-09-09 01:46:40 +0000" for
  // 1000000000 in UTC, so 40 bytes leave room. If it did not fit, strftime would return 0 and the
  // text would be empty.
  const std::size_t length = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string(out, length);
}

// Folded names are compared with the upper-case literals in format_by_name, so "bbsdata.net" and
// "BBSDATA.NET" select the same format.
std::string upper(std::string_view name) {
  return platform::fold_dos_name(name);
}

bool ends_with(std::string_view text, std::string_view tail) {
  // The size test must come first: with a shorter text the subtraction would wrap round and substr
  // would throw.
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A code that matches no case ends as "unknown"; header_value writes the number too, so the reader
// can still see which code it was.
const char* handler_name(std::uint16_t handler) {
  switch (static_cast<HandlerCode>(handler)) {
  case HandlerCode::email:
    return "e-mail";
  case HandlerCode::fdl_request:
    return "FDL add or drop";
  case HandlerCode::file_sent:
    return "file sent";
  case HandlerCode::file_request:
    return "file request";
  }
  return "unknown";
}

const char* kind_name(std::uint16_t kind) {
  switch (static_cast<RequestKind>(kind)) {
  case RequestKind::fdl_add_or_drop:
    return "FDL add or drop";
  case RequestKind::fdl_post:
    return "FDL post";
  case RequestKind::file_list:
    return "file list";
  case RequestKind::file_or_key:
    return "file or public key";
  case RequestKind::file_send:
    return "file send";
  }
  return "unknown";
}

// Raw fields are kept beside the texts derived from them, so an unexpected time or handler code
// can be checked against its number.
DumpValue header_value(const PacketHeader& h) {
  DumpValue v = DumpValue::object();
  v.add("to_node", number(h.to_node));
  v.add("to_user", number(h.to_user));
  v.add("from_node", number(h.from_node));
  v.add("from_user", number(h.from_user));
  v.add("main_type", number(h.main_type));
  v.add("minor_type", number(h.minor_type));
  v.add("list_length", number(h.list_length));
  v.add("created", number(h.created));
  v.add("created_time", text(time_text(h.created)));
  v.add("payload_length", number(h.payload_length));
  v.add("handler", number(h.handler));
  v.add("handler_name", text(handler_name(h.handler)));
  return v;
}

// The word_ fields are passed on as plain numbers, without interpretation. As in the header, the
// kind is given both as its number and as its name.
DumpValue request_value(const RequestRecord& r) {
  DumpValue v = DumpValue::object();
  v.add("file_name", text(r.file_name));
  v.add("word_13", number(r.word_13));
  v.add("word_15", number(r.word_15));
  v.add("description", text(r.description));
  v.add("word_76", number(r.word_76));
  v.add("word_78", number(r.word_78));
  v.add("kind", number(r.kind));
  v.add("kind_name", text(kind_name(r.kind)));
  v.add("fdl", number(r.fdl));
  v.add("fdl_add", number(r.fdl_add));
  v.add("word_86", number(r.word_86));
  v.add("bbs_name", text(r.bbs_name));
  v.add("to_network", text(r.to_network));
  v.add("to_node", number(r.to_node));
  v.add("to_user", number(r.to_user));
  v.add("from_network", text(r.from_network));
  v.add("from_node", number(r.from_node));
  v.add("from_user", number(r.from_user));
  v.add("request_code", number(r.request_code));
  v.add("key_request", number(r.key_request));
  v.add("extra_text", text(r.extra_text));
  return v;
}

// The length is passed explicitly, so NUL bytes stay in the string; email_value needs them to find
// the end of the title.
std::string as_text(Bytes bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The lines of a text, split at CR LF or a lone LF; a last line without its end is kept.
DumpValue text_lines(std::string_view body) {
  DumpValue lines = DumpValue::list();
  std::size_t at = 0;
  // "a\r\nb" gives "a" and "b". "a\n" gives just "a", because the position then equals the size
  // and no empty last line is added. An empty body gives an empty list.
  while (at < body.size()) {
    std::size_t end = body.find('\n', at);
    const bool last = end == std::string_view::npos;
    if (last) {
      end = body.size();
    }
    std::string_view line = body.substr(at, end - at);
    // One CR at most is removed, so further CRs before the line end remain visible in the output.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push(text(std::string(line)));
    at = last ? end : end + 1;
  }
  return lines;
}

// An e-mail: the title up to its NUL, the sender line up to CR LF, the 24-character date
// line ended by CR, then the text with its separator and footer. A payload that does not
// have this shape is shown as lines.
DumpValue email_value(Bytes payload) {
  DumpValue v = DumpValue::object();
  const std::string all = as_text(payload);
  // Each search starts behind the previous find and passes npos on, so the single test of date_end
  // covers all three. Without that, npos + 1 would wrap to 0 and the search would restart at the
  // title. For "Hi", NUL, "Ann", CR LF, a 24-character date and CR, the finds are 2, 6 and 32; the
  // sender is then 3 characters from 3 and the date 24 characters from 8.
  const std::size_t nul = all.find('\0');
  const std::size_t sender_end = nul == std::string::npos ? nul : all.find("\r\n", nul + 1);
  const std::size_t date_end =
      sender_end == std::string::npos ? sender_end : all.find('\r', sender_end + 2);
  if (date_end == std::string::npos) {
    v.add("lines", text_lines(all));
    return v;
  }
  v.add("title", text(all.substr(0, nul)));
  v.add("sender", text(all.substr(nul + 1, sender_end - nul - 1)));
  v.add("date", text(all.substr(sender_end + 2, date_end - sender_end - 2)));
  // The text starts right behind the date's CR, so if an LF follows that CR, the first line shown
  // is empty.
  v.add("lines", text_lines(std::string_view(all).substr(date_end + 1)));
  return v;
}

// The payload as its handler reads it: a request record, an e-mail, or raw bytes.
DumpValue payload_value(const PacketHeader& header, Bytes payload) {
  const auto handler = static_cast<HandlerCode>(header.handler);
  // The exact size matters twice: first<kSize>() needs that many bytes, and a payload of another
  // length falls through to the raw bytes, where it is shown in full instead of being cut to a
  // record.
  if (payload.size() == RequestRecord::kSize &&
      (handler == HandlerCode::fdl_request || handler == HandlerCode::file_request ||
       handler == HandlerCode::file_sent)) {
    DumpValue v = DumpValue::object();
    v.add("request", request_value(RequestRecord::decode(payload.first<RequestRecord::kSize>())));
    return v;
  }
  if (handler == HandlerCode::email) {
    DumpValue v = DumpValue::object();
    v.add("email", email_value(payload));
    return v;
  }
  DumpValue v = DumpValue::object();
  DumpValue raw = DumpValue::list();
  for (const std::uint8_t byte : payload) {
    raw.push(number(byte));
  }
  v.add("bytes", std::move(raw));
  return v;
}

// The caller must make sure that bytes holds at least 2 * count bytes; nothing is checked here,
// and a subspan past the end is undefined behaviour. The callers compare lengths first or derive
// count from the size.
DumpValue node_numbers(Bytes bytes, std::size_t count) {
  DumpValue nodes = DumpValue::list();
  for (std::size_t i = 0; i < count; ++i) {
    nodes.push(number(NodeIndexRecord::decode(bytes.subspan(2 * i).first<2>()).node));
  }
  return nodes;
}

std::string bytes_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

void dump_packets(Dump& d) {
  DumpValue& packets = d.doc.add("packets", DumpValue::list());
  std::uint64_t at = 0;
  while (at < d.bytes.size()) {
    const std::uint64_t left = d.bytes.size() - at;
    // Without a whole header the packet's length is unknown, so there is no way to find a later
    // packet and the walk ends here.
    if (left < PacketHeader::kSize) {
      d.problem(at, "torn: a packet header needs 24 bytes, " + bytes_text(left) + " remain");
      return;
    }
    const Bytes rest = d.bytes.subspan(at);
    const PacketHeader header = PacketHeader::decode(rest.first<PacketHeader::kSize>());
    // The packet is added with its offset and header before its length is tested, so a torn one is
    // still shown in part. If the header gives 128 bytes and 90 remain, the output has the header
    // but no nodes or payload.
    DumpValue& packet = packets.push(DumpValue::object());
    packet.add("offset", number(static_cast<std::int64_t>(at)));
    packet.add("header", header_value(header));
    if (header.packet_size() > left) {
      d.problem(at, "torn: the packet's header gives " + bytes_text(header.packet_size()) + ", " +
                        bytes_text(left) + " remain");
      return;
    }
    packet.add("nodes", node_numbers(rest.subspan(PacketHeader::kSize), header.list_length));
    // The payload follows the destination list, which takes two bytes a node: with three nodes it
    // starts at 24 + 6 = 30 from the start of the packet.
    const Bytes payload = rest.subspan(PacketHeader::kSize + 2 * std::size_t{header.list_length},
                                       header.payload_length);
    packet.add("payload", payload_value(header, payload));
    // The size was checked against the bytes left, so the position can reach the end of the file
    // but not pass it, and the subtraction at the top of the loop cannot wrap.
    at += header.packet_size();
  }
}

void dump_sender_job(Dump& d) {
  if (d.bytes.size() < PacketHeader::kSize) {
    d.problem(0,
              "torn: the job's header needs 24 bytes, " + bytes_text(d.bytes.size()) + " remain");
    return;
  }
  const PacketHeader header = PacketHeader::decode(d.bytes.first<PacketHeader::kSize>());
  // Added before the length check, so that a job torn after its header still shows the header.
  d.doc.add("header", header_value(header));
  const std::size_t list_end = PacketHeader::kSize + 2 * std::size_t{header.list_length};
  const std::size_t record_end = list_end + RequestRecord::kSize;
  if (d.bytes.size() < record_end) {
    // The offset is where the missing part begins: the start of the record if the list is whole,
    // otherwise the end of the file. With two nodes the list ends at 28, so a file of 40 bytes
    // reports 28 and one of 26 reports 26.
    d.problem(std::min(d.bytes.size(), list_end),
              "torn: the header's destination list and the request record need " +
                  bytes_text(record_end) + ", the file has " + bytes_text(d.bytes.size()));
    return;
  }
  d.doc.add("nodes", node_numbers(d.bytes.subspan(PacketHeader::kSize), header.list_length));
  d.doc.add("request", request_value(RequestRecord::decode(
                           d.bytes.subspan(list_end).first<RequestRecord::kSize>())));
  // The job file is rewritten in place without being shortened: what follows the record
  // is left from an earlier, longer job, and the sender does not read it.
  d.doc.add("stale_bytes", number(static_cast<std::int64_t>(d.bytes.size() - record_end)));
}

// Every whole record of a file of fixed records, each an object made by `value` with its
// offset first; a partial record at the end is a problem.
template <typename Record, typename ToValue>
DumpValue& dump_records(Dump& d, const char* list_name, ToValue value) {
  DumpValue& records = d.doc.add(list_name, DumpValue::list());
  // Integer division leaves a partial last record out of the loop, so each decode has its full
  // size. An empty file gives an empty list and no problem.
  const std::size_t whole = d.bytes.size() / Record::kSize;
  for (std::size_t i = 0; i < whole; ++i) {
    const std::size_t at = i * Record::kSize;
    DumpValue& item = records.push(DumpValue::object());
    item.add("offset", number(static_cast<std::int64_t>(at)));
    value(item, Record::decode(d.bytes.subspan(at).template first<Record::kSize>()));
  }
  if (const std::size_t left = d.bytes.size() % Record::kSize; left != 0) {
    d.problem(whole * Record::kSize, "torn: " + bytes_text(left) + " of a record of " +
                                         bytes_text(Record::kSize) +
                                         " (ORB ignores a partial record)");
  }
  return records;
}

void dump_node_list(Dump& d) {
  dump_records<NodeRecord>(d, "nodes", [](DumpValue& v, const NodeRecord& r) {
    v.add("node", number(r.node));
    v.add("listing_text", text(r.listing_text));
    v.add("system_name", text(r.system_name));
  });
}

void dump_node_index(Dump& d) {
  // The index is shown as a plain list of numbers without offsets, so it uses node_numbers instead
  // of dump_records and has to test for a torn end itself.
  const std::size_t count = d.bytes.size() / NodeIndexRecord::kSize;
  d.doc.add("nodes", node_numbers(d.bytes, count));
  if (d.bytes.size() % NodeIndexRecord::kSize != 0) {
    d.problem(count * NodeIndexRecord::kSize, "torn: 1 byte of a 2-byte node number");
  }
}

void dump_fdl_catalogue(Dump& d) {
  dump_records<FdlDataRecord>(d, "fdls", [](DumpValue& v, const FdlDataRecord& r) {
    v.add("number", number(r.number));
    v.add("name", text(r.name));
    v.add("host", number(r.host));
  });
}

// The look-up binary-searches the names, so a name below the one before it can hide
// others: the first such record is a problem.
void dump_allow(Dump& d) {
  // The lambda sees one record at a time, so the state needed to compare neighbours lives out here
  // and is captured by reference.
  std::string previous;
  std::size_t index = 0;
  std::optional<std::size_t> unsorted;
  dump_records<AllowRecord>(d, "names", [&](DumpValue& v, const AllowRecord& r) {
    v.add("name", text(r.name));
    // The comparison is strict, so equal neighbours are accepted, and std::string compares as
    // unsigned bytes. Once unsorted is set it stays: for A, C, B, D it holds 2, the index of B.
    if (index > 0 && !unsorted && r.name < previous) {
      unsorted = index;
    }
    previous = r.name;
    ++index;
  });
  // Reported after the walk, so when the file also ends in a partial record, that problem comes
  // first in the list.
  if (unsorted) {
    d.problem(*unsorted * AllowRecord::kSize,
              "out of order: the names must ascend in byte order for ORB's look-up");
  }
}

void dump_dir_database(Dump& d) {
  if (d.bytes.size() < DirHeaderRecord::kSize) {
    d.problem(0,
              "torn: the header record needs 144 bytes, " + bytes_text(d.bytes.size()) + " remain");
    return;
  }
  const DirHeaderRecord header = DirHeaderRecord::decode(d.bytes.first<DirHeaderRecord::kSize>());
  DumpValue& head = d.doc.add("header", DumpValue::object());
  head.add("entry_count", number(header.entry_count));
  DumpValue& entries = d.doc.add("entries", DumpValue::list());
  const std::size_t whole = d.bytes.size() / DirEntryRecord::kSize;
  // The header takes the first record's place, so a file of 720 bytes has 5 whole records and 4
  // entries. The size check above keeps whole at 1 or more; without it, 0 - 1 would wrap to a huge
  // count.
  const std::size_t present = whole - 1;
  // Bounded by both the file and the header's count. With 4 entries present, a count of 3 shows 3,
  // and a count of 6 shows 4 and is reported below.
  const std::size_t shown = std::min<std::size_t>(present, header.entry_count);
  // Starts at 1 to step over the header record.
  for (std::size_t i = 1; i <= shown; ++i) {
    const std::size_t at = i * DirEntryRecord::kSize;
    const DirEntryRecord r =
        DirEntryRecord::decode(d.bytes.subspan(at).first<DirEntryRecord::kSize>());
    DumpValue& v = entries.push(DumpValue::object());
    v.add("offset", number(static_cast<std::int64_t>(at)));
    v.add("file_name", text(r.file_name));
    v.add("description", text(r.description));
    v.add("excluded_node", number(r.excluded_node));
    v.add("upload_time", number(r.upload_time));
    v.add("upload_date", text(time_text(r.upload_time)));
    v.add("file_size", number(r.file_size));
  }
  if (header.entry_count > present) {
    d.problem(whole * DirEntryRecord::kSize,
              "torn: the header counts " + std::to_string(header.entry_count) +
                  " entries, the file holds " + std::to_string(present));
  } else if (present > header.entry_count) {
    // Records beyond the header's count are noted in the document but are not a problem, so they
    // leave the exit status alone.
    d.doc.add("uncounted_records", number(static_cast<std::int64_t>(present - shown)));
  }
  // Tested apart from the count, so a file can report both a count that is too high and a partial
  // last record.
  if (const std::size_t left = d.bytes.size() % DirEntryRecord::kSize; left != 0) {
    d.problem(whole * DirEntryRecord::kSize,
              "torn: " + bytes_text(left) + " of a record of 144 bytes");
  }
}

void dump_config(Dump& d) {
  // Zero-filled first, so a file that is too short, even an empty one, can still be decoded, with
  // the absent fields read from zeros. Bytes beyond the image's size are not looked at.
  ConfigRecord::Bytes image{};
  const std::size_t read = std::min(d.bytes.size(), image.size());
  std::copy_n(d.bytes.begin(), read, image.begin());
  const ConfigRecord r = ConfigRecord::decode(image);
  d.doc.add("data_path", text(r.data_path));
  d.doc.add("sysop_path", text(r.sysop_path));
  d.doc.add("bbs_name", text(r.bbs_name));
  d.doc.add("sysop_name", text(r.sysop_name));
  d.doc.add("wwiv_node", number(r.wwiv_node));
  d.doc.add("max_dirs", number(r.max_dirs));
  if (read < ConfigRecord::kSize) {
    d.problem(read, "torn: ORB reads 5660 bytes, the file has " + bytes_text(read) +
                        " (the rest counts as zero)");
  }
}

void dump_networks(Dump& d) {
  dump_records<NetworkRecord>(d, "networks", [](DumpValue& v, const NetworkRecord& r) {
    v.add("type", number(r.type));
    v.add("name", text(r.name));
    v.add("directory", text(r.directory));
    v.add("node", number(r.node));
  });
}

void dump_dirs(Dump& d) {
  dump_records<DirsRecord>(d, "directories", [](DumpValue& v, const DirsRecord& r) {
    v.add("name", text(r.name));
    v.add("dir_file", text(r.dir_file));
    v.add("path", text(r.path));
    v.add("flags", number(r.flags));
    // One bit of the flags is spelled out; the whole value stays beside it, so the other bits are
    // not lost.
    v.add("list_unchecked", DumpValue::boolean((r.flags & DirsRecord::kListUnchecked) != 0));
  });
}

Format format_by_name(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  // The directory part is cut at the last '/', so that a path to a file matches like its bare
  // name.
  const std::string base = upper(slash == std::string_view::npos ? name : name.substr(slash + 1));
  struct Named {
    const char* name;
    Format format;
  };
  // Compared with the folded name, so an entry added here must be in upper case to match.
  static constexpr Named kNamed[] = {
      {"ORB$$$$$.TMP", Format::sender_job}, {"BBSDATA.NET", Format::node_list},
      {"BBSDATA.IND", Format::node_index},  {"FDLDATA.FDL", Format::fdl_catalogue},
      {"ALLOW.DAT", Format::allow},         {"CONFIG.DAT", Format::config},
      {"NETWORKS.DAT", Format::networks},   {"DIRS.DAT", Format::dirs},
  };
  for (const Named& named : kNamed) {
    if (base == named.name) {
      return named.format;
    }
  }
  // With position 0, rfind tests just the start of the name, which makes this a prefix test.
  if (base.rfind("P-ORB-", 0) == 0) {
    return Format::packets;
  }
  if (ends_with(base, ".DIR")) {
    return Format::dir_database;
  }
  return Format::unknown;
}

// The main type and the handler have to agree. An e-mail handler under file_service is refused
// even though both values are known, which makes it less likely that unrelated bytes pass as a
// packet.
bool known_packet_kind(const PacketHeader& h) {
  const auto handler = static_cast<HandlerCode>(h.handler);
  const auto main = static_cast<MainType>(h.main_type);
  return (main == MainType::email_or_fdl &&
          (handler == HandlerCode::email || handler == HandlerCode::fdl_request)) ||
         (main == MainType::file_service &&
          (handler == HandlerCode::file_request || handler == HandlerCode::file_sent));
}

// Packets when the file begins with a header of a kind ORB writes (a torn file too).
bool looks_like_packets(Bytes bytes) {
  return bytes.size() >= PacketHeader::kSize &&
         known_packet_kind(PacketHeader::decode(bytes.first<PacketHeader::kSize>()));
}

// A job's header gives a payload length of 0 although a request record follows the list. The file
// must hold that whole record, so a torn job is recognised by its name but not by its content.
bool looks_like_sender_job(Bytes bytes) {
  if (bytes.size() < PacketHeader::kSize) {
    return false;
  }
  const PacketHeader h = PacketHeader::decode(bytes.first<PacketHeader::kSize>());
  return static_cast<HandlerCode>(h.handler) == HandlerCode::file_sent && h.payload_length == 0 &&
         bytes.size() >=
             PacketHeader::kSize + 2 * std::size_t{h.list_length} + RequestRecord::kSize;
}

// The count must match the file size exactly: 720 bytes need a count of 4. This is stricter than
// dump_dir_database, which also takes a damaged file once its name has selected it.
bool looks_like_dir_database(Bytes bytes) {
  if (bytes.size() < DirHeaderRecord::kSize || bytes.size() % DirHeaderRecord::kSize != 0) {
    return false;
  }
  const DirHeaderRecord h = DirHeaderRecord::decode(bytes.first<DirHeaderRecord::kSize>());
  return h.entry_count == bytes.size() / DirHeaderRecord::kSize - 1;
}

Format format_of(std::string_view name, Bytes bytes) {
  // A known name settles the format without a look at the content, so a damaged file is still
  // decoded as what it is called and its damage is reported.
  if (const Format by_name = format_by_name(name); by_name != Format::unknown) {
    return by_name;
  }
  // Tested before packets, because a job's header can also pass as a packet's. With its payload
  // length of 0, the packet walk would then take the request record for the next header.
  if (looks_like_sender_job(bytes)) {
    return Format::sender_job;
  }
  if (looks_like_packets(bytes)) {
    return Format::packets;
  }
  if (looks_like_dir_database(bytes)) {
    return Format::dir_database;
  }
  return Format::unknown;
}

void decode(Format format, Dump& d) {
  switch (format) {
  case Format::packets:
    return dump_packets(d);
  case Format::sender_job:
    return dump_sender_job(d);
  case Format::node_list:
    return dump_node_list(d);
  case Format::node_index:
    return dump_node_index(d);
  case Format::fdl_catalogue:
    return dump_fdl_catalogue(d);
  case Format::dir_database:
    return dump_dir_database(d);
  case Format::allow:
    return dump_allow(d);
  case Format::config:
    return dump_config(d);
  case Format::networks:
    return dump_networks(d);
  case Format::dirs:
    return dump_dirs(d);
  case Format::unknown:
    // Recorded as a problem, so an unrecognised file makes run_dump return 3 when nothing worse
    // happened.
    d.problem(0, "not a format ORB knows (name the file as ORB does, e.g. BBSDATA.NET)");
    return;
  }
}

// The whole file, or nullopt with the reason. Only a regular file is read: the open does
// not wait for a named pipe's writer.
std::optional<std::vector<std::uint8_t>> read_whole(const std::string& path, std::string& reason) {
  // O_NOCTTY keeps a terminal named by mistake from becoming the controlling terminal of the
  // process.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd == -1) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> bytes;
  struct stat info {};
  // Asks about the open descriptor and not the path, so the file that is checked is the file that
  // is read, even if the path is replaced in between.
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else {
    // From here on an empty file gives an empty vector, which the caller can tell from nullopt,
    // the sign of a failure.
    bytes.emplace();
    std::uint8_t block[65536];
    for (;;) {
      const ssize_t got = ::read(fd, block, sizeof block);
      // A signal interrupted the read before any data came; this is not a failure of the file, so
      // the read is repeated.
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        reason = std::strerror(errno);
        // Drops the bytes read so far, so that a failed read is not taken for a shorter file and
        // reported as torn.
        bytes.reset();
        break;
      }
      if (got == 0) {
        break;
      }
      bytes->insert(bytes->end(), block, block + got);
    }
  }
  ::close(fd);
  return bytes;
}

// Success here may just mean that stdio has buffered the text; run_dump's fflush finds the errors
// that show up later.
bool write_out(const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

} // namespace

// The name serves both to choose the format and as the "file" value; the file itself is not opened
// here. The bytes have to stay valid for the duration of the call.
FileDumpText dump_file_bytes(std::string_view name, Bytes bytes, bool json) {
  const Format format = format_of(name, bytes);
  Dump d;
  d.bytes = bytes;
  d.doc.add("file", text(std::string(name)));
  d.doc.add("format", text(format_name(format)));
  d.doc.add("size", number(static_cast<std::int64_t>(bytes.size())));
  decode(format, d);

  FileDumpText out;
  out.problem = !d.problems.empty();
  if (json) {
    // The JSON form has this list even when it is empty, so a reader of the output can rely on the
    // key.
    DumpValue& problems = d.doc.add("problems", DumpValue::list());
    for (const auto& [offset, what] : d.problems) {
      DumpValue& p = problems.push(DumpValue::object());
      p.add("offset", number(static_cast<std::int64_t>(offset)));
      p.add("text", text(what));
    }
    out.text = d.doc.json() + "\n";
    return out;
  }
  out.text = d.doc.plain();
  for (const auto& [offset, what] : d.problems) {
    out.text += "problem: at offset " + std::to_string(offset) + ": " + what + "\n";
  }
  return out;
}

// Returns 1 if no file was given, a file could not be read or the output failed, 3 if a dump has a
// problem, and otherwise 0.
int run_dump(const std::vector<std::string>& files, bool json) {
  if (files.empty()) {
    std::fprintf(stderr, "orb: --dump needs at least one file\n");
    return 1;
  }
  bool unreadable = false;
  bool problem = false;
  bool written = true;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string reason;
    const auto bytes = read_whole(files[i], reason);
    if (!bytes) {
      std::fprintf(stderr, "orb: cannot read %s: %s\n", files[i].c_str(), reason.c_str());
      unreadable = true;
      // The remaining files are still dumped; the failure is remembered for the exit status.
      continue;
    }
    const FileDumpText dump = dump_file_bytes(files[i], *bytes, json);
    problem = problem || dump.problem;
    // Plain dumps are set apart by an empty line, while JSON documents each just end in a newline.
    // After a failed write, written stays false and the short circuit skips further output.
    written = written && write_out((i == 0 || json ? "" : "\n") + dump.text);
  }
  // Needed for the status to be right: on a full disk the writes can succeed into the buffer and
  // the error appears at the flush.
  written = written && std::fflush(stdout) == 0;
  // Tested before the problems, so one unreadable file beside a torn one gives 1, not 3.
  if (unreadable || !written) {
    return 1;
  }
  return problem ? 3 : 0;
}
