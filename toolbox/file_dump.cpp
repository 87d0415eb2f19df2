#include "toolbox/file_dump.h"

#include "bbsdata/bbs_records.h"
#include "fdl/fdl_records.h"
#include "outbound/packet_records.h"
#include "platform/dos_path.h"
#include "platform/process_exit.h"
#include "requests/list_records.h"
#include "toolbox/dump_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace toolbox {

namespace {

using Bytes = std::span<const std::uint8_t>;
using Items = DumpWriter::Items;

// The bytes of the file being dumped, read a window at a time: a file of any size is
// decoded in the same memory. The window holds the largest record (CONFIG.DAT's) whole.
class Source {
public:
  static constexpr std::size_t kWindow = 1 << 20;

  explicit Source(Bytes bytes) : memory_(bytes), size_(bytes.size()) {}
  Source(int fd, std::uint64_t size) : fd_(fd), size_(size), window_(kWindow) {}

  [[nodiscard]] std::uint64_t size() const { return size_; }
  // A read failed or the file came short of the size it had: decoding stops.
  [[nodiscard]] bool failed() const { return failed_; }
  [[nodiscard]] const std::string& failure() const { return failure_; }
  [[nodiscard]] std::uint64_t failed_at() const { return failed_at_; }

  // `count` bytes (at most kWindow) at `offset`, which lie inside the file; valid until the
  // next call. After a failure they are zero bytes.
  Bytes get(std::uint64_t offset, std::size_t count) {
    if (fd_ < 0) {
      return memory_.subspan(offset, count);
    }
    if (offset < window_start_ || offset + count > window_start_ + window_size_) {
      fill(offset);
    }
    if (failed_) {
      std::fill_n(window_.begin(), count, 0);
      return {window_.data(), count};
    }
    return {window_.data() + (offset - window_start_), count};
  }

private:
  void fill(std::uint64_t offset) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size_ - offset));
    std::size_t got = 0;
    while (!failed_ && got < want) {
      const ssize_t n =
          ::pread(fd_, window_.data() + got, want - got, static_cast<off_t>(offset + got));
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        failed_ = true;
        failed_at_ = offset + got;
        failure_ = n < 0 ? std::strerror(errno) : "the file became shorter while it was read";
        window_size_ = 0;
        return;
      }
      got += static_cast<std::size_t>(n);
    }
    window_start_ = offset;
    window_size_ = got;
  }

  Bytes memory_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::vector<std::uint8_t> window_;
  std::uint64_t window_start_ = 0;
  std::size_t window_size_ = 0;
  bool failed_ = false;
  std::uint64_t failed_at_ = 0;
  std::string failure_;
};

// What one file's decoding found besides its records: the problems, each at its offset,
// shown after the document. A file can hold a problem at every record; the first ones are
// kept and the rest counted, so that their memory stays bounded too.
class Problems {
public:
  static constexpr std::size_t kKept = 100;

  void add(std::uint64_t offset, std::string text) {
    if (kept_.size() < kKept) {
      kept_.emplace_back(offset, std::move(text));
    } else {
      ++more_;
    }
  }
  [[nodiscard]] bool any() const { return !kept_.empty(); }
  // The kept problems, and a last line counting the others.
  [[nodiscard]] std::vector<std::pair<std::uint64_t, std::string>> listed() const {
    auto all = kept_;
    if (more_ != 0) {
      all.emplace_back(kept_.back().first,
                       std::to_string(more_) + " more problems after this one are not listed");
    }
    return all;
  }

private:
  std::vector<std::pair<std::uint64_t, std::string>> kept_;
  std::uint64_t more_ = 0;
};

// One file's decoding: its bytes, the document written as they are decoded, its problems.
struct Dump {
  Source& in;
  DumpWriter& out;
  Problems problems;

  void problem(std::uint64_t offset, std::string text) { problems.add(offset, std::move(text)); }
  // Whether decoding goes on: the bytes can still be read and the output written.
  [[nodiscard]] bool going() const { return !in.failed() && out.ok(); }
};

std::string upper(std::string_view name) {
  return platform::fold_dos_name(name);
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Each byte equal to the one after it, and the first zero (memcmp is the fast scan).
bool all_zero(Bytes bytes) {
  return bytes.empty() ||
         (bytes[0] == 0 && std::memcmp(bytes.data(), bytes.data() + 1, bytes.size() - 1) == 0);
}

// The record at `at`, which lies inside the file.
template <typename Record> Record decode_at(Source& in, std::uint64_t at) {
  return Record::decode(in.get(at, Record::kSize).template first<Record::kSize>());
}

std::string bytes_text(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// One field of a record as a member of the current object, and the value its table gives
// beside it.
template <typename Field, typename Value>
void field_value(DumpWriter& w, const Field& field, const Value& value) {
  if constexpr (std::is_same_v<Value, std::string>) {
    w.text(field.name, value);
  } else {
    w.number(field.name, value);
    switch (field.also.as) {
    case record::Also::As::time:
      w.time(field.also.name, value);
      break;
    case record::Also::As::code_name:
      w.text(field.also.name, field.also.code_name(static_cast<std::uint16_t>(value)));
      break;
    case record::Also::As::bit:
      w.boolean(field.also.name, (value & field.also.bit) != 0);
      break;
    case record::Also::As::nothing:
      break;
    }
  }
}

// The fields of a record that are not unused, in the record's order; the field `Lead`, when
// given, first.
template <auto Lead = nullptr, typename Record> void record_fields(DumpWriter& w, const Record& r) {
  if constexpr (Lead != nullptr) {
    field_value(w, record::field<Lead>(), r.*Lead);
  }
  record::for_each_shown(r, [&](const auto& field, const auto& value) {
    if (!record::same_member(field.member, Lead)) {
      field_value(w, field, value);
    }
  });
}

template <typename Record>
void record_object(DumpWriter& w, std::string_view name, const Record& r) {
  w.begin_object(name);
  record_fields(w, r);
  w.end_object();
}

constexpr std::uint64_t kNowhere = ~std::uint64_t{0};

// The offset of the first byte `byte` in [from, end), else kNowhere.
std::uint64_t find_byte(Source& in, std::uint64_t from, std::uint64_t end, std::uint8_t byte) {
  while (from < end && !in.failed()) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(Source::kWindow, end - from));
    const Bytes block = in.get(from, count);
    if (const void* hit = std::memchr(block.data(), byte, block.size())) {
      return from +
             static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - block.data());
    }
    from += count;
  }
  return kNowhere;
}

// The offset of the first CR LF in [from, end), else kNowhere.
std::uint64_t find_cr_lf(Source& in, std::uint64_t from, std::uint64_t end) {
  for (;;) {
    const std::uint64_t cr = find_byte(in, from, end, '\r');
    if (cr == kNowhere || cr + 1 >= end) {
      return kNowhere;
    }
    if (in.get(cr + 1, 1)[0] == '\n') {
      return cr;
    }
    from = cr + 1;
  }
}

// The bytes of [from, end) as the pieces of the text begun.
void text_pieces(Dump& d, std::uint64_t from, std::uint64_t end) {
  while (from < end && d.going()) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(Source::kWindow, end - from));
    d.out.text_piece(d.in.get(from, count));
    from += count;
  }
}

void text_member(Dump& d, std::string_view name, std::uint64_t from, std::uint64_t end) {
  d.out.begin_text(name);
  text_pieces(d, from, end);
  d.out.end_text();
}

// The lines of [from, end), split at CR LF or a lone LF; a last line without its end is
// kept.
void text_lines(Dump& d, std::uint64_t from, std::uint64_t end) {
  d.out.begin_list("lines", Items::texts);
  std::uint64_t at = from;
  while (at < end && d.going()) {
    const std::uint64_t lf = find_byte(d.in, at, end, '\n');
    std::uint64_t line_end = lf == kNowhere ? end : lf;
    if (line_end > at && d.in.get(line_end - 1, 1)[0] == '\r') {
      --line_end;
    }
    d.out.begin_text();
    text_pieces(d, at, line_end);
    d.out.end_text();
    at = lf == kNowhere ? end : lf + 1;
  }
  d.out.end_list();
}

// An e-mail: the title up to its NUL, the sender line up to CR LF, the 24-character date
// line ended by CR (or CR LF, as other WWIV software writes it), then the text with its
// separator and footer; lines the network software put in on the way (a routing line
// after the date line) are lines of the text, shown where they are. A payload that does
// not have this shape is shown as lines.
void email_value(Dump& d, std::uint64_t from, std::uint64_t end) {
  d.out.begin_object("email");
  const std::uint64_t nul = find_byte(d.in, from, end, '\0');
  const std::uint64_t sender_end = nul == kNowhere ? nul : find_cr_lf(d.in, nul + 1, end);
  const std::uint64_t date_end =
      sender_end == kNowhere ? sender_end : find_byte(d.in, sender_end + 2, end, '\r');
  if (date_end == kNowhere) {
    text_lines(d, from, end);
    d.out.end_object();
    return;
  }
  text_member(d, "title", from, nul);
  text_member(d, "sender", nul + 1, sender_end);
  text_member(d, "date", sender_end + 2, date_end);
  std::uint64_t text_start = date_end + 1;
  if (text_start < end && d.in.get(text_start, 1)[0] == '\n') {
    ++text_start;
  }
  text_lines(d, text_start, end);
  d.out.end_object();
}

void numbers(Dump& d, std::string_view name, std::uint64_t from, std::uint64_t count, int width) {
  d.out.begin_list(name, Items::numbers);
  const std::uint64_t per_block = Source::kWindow / static_cast<unsigned>(width);
  while (count != 0 && d.going()) {
    const auto n = static_cast<std::size_t>(std::min(count, per_block));
    const Bytes block = d.in.get(from, n * static_cast<unsigned>(width));
    for (std::size_t i = 0; i < n; ++i) {
      d.out.item_number(
          width == 1 ? block[i]
                     : bbsdata::NodeIndexRecord::decode(block.subspan(2 * i).first<2>()).node);
    }
    from += n * static_cast<unsigned>(width);
    count -= n;
  }
  d.out.end_list();
}

// The payload as its handler reads it: a request record, an e-mail, or raw bytes.
void payload_value(Dump& d, const outbound::PacketHeader& header, std::uint64_t from) {
  const auto handler = static_cast<outbound::HandlerCode>(header.handler);
  d.out.begin_object("payload");
  if (header.payload_length == outbound::RequestRecord::kSize &&
      (handler == outbound::HandlerCode::fdl_request ||
       handler == outbound::HandlerCode::file_request ||
       handler == outbound::HandlerCode::file_sent)) {
    record_object(d.out, "request", decode_at<outbound::RequestRecord>(d.in, from));
  } else if (handler == outbound::HandlerCode::email) {
    email_value(d, from, from + header.payload_length);
  } else {
    numbers(d, "bytes", from, header.payload_length, 1);
  }
  d.out.end_object();
}

// The length of the run of zero bytes at `from`.
std::uint64_t zero_run(Source& in, std::uint64_t from) {
  std::uint64_t at = from;
  while (at < in.size() && !in.failed()) {
    const auto count =
        static_cast<std::size_t>(std::min<std::uint64_t>(Source::kWindow, in.size() - at));
    const Bytes block = in.get(at, count);
    if (all_zero(block)) {
      at += count;
      continue;
    }
    at += static_cast<std::uint64_t>(
        std::find_if(block.begin(), block.end(), [](std::uint8_t b) { return b != 0; }) -
        block.begin());
    break;
  }
  return at - from;
}

void dump_packets(Dump& d) {
  d.out.begin_list("packets", Items::objects);
  const std::uint64_t size = d.in.size();
  std::uint64_t at = 0;
  while (at < size && d.going()) {
    const std::uint64_t left = size - at;
    if (left < outbound::PacketHeader::kSize) {
      d.problem(at, "torn: a packet header needs 24 bytes, " + bytes_text(left) + " remain");
      break;
    }
    const Bytes head = d.in.get(at, outbound::PacketHeader::kSize);
    if (all_zero(head)) {
      // No writer leaves a header of zeros: this is a hole (a file extended without being
      // written, or blocks lost in a crash), and where a packet might begin after it
      // cannot be known.
      const std::uint64_t zeros = zero_run(d.in, at);
      d.problem(at, "zeros: " + bytes_text(zeros) +
                        " of zero bytes where a packet header should be" +
                        (at + zeros == size ? ", to the end of the file"
                                            : "; the rest of the file is not decoded"));
      break;
    }
    const outbound::PacketHeader header =
        outbound::PacketHeader::decode(head.first<outbound::PacketHeader::kSize>());
    d.out.begin_item();
    d.out.number("offset", static_cast<std::int64_t>(at));
    record_object(d.out, "header", header);
    if (header.packet_size() > left) {
      d.problem(at, "torn: the packet's header gives " + bytes_text(header.packet_size()) + ", " +
                        bytes_text(left) + " remain");
      d.out.end_item();
      break;
    }
    numbers(d, "nodes", at + outbound::PacketHeader::kSize, header.list_length, 2);
    payload_value(d, header,
                  at + outbound::PacketHeader::kSize + 2 * std::uint64_t{header.list_length});
    d.out.end_item();
    at += header.packet_size();
  }
  d.out.end_list();
}

// A file that begins with a header record: the header is shown as the object "header" and
// `body` dumps the rest with it; a file too short to hold it is a problem, named by `what`.
template <typename Record>
void after_header(Dump& d, std::string_view what, void (*body)(Dump&, const Record&)) {
  if (d.in.size() < Record::kSize) {
    d.problem(0, "torn: " + std::string(what) + " needs " + bytes_text(Record::kSize) + ", " +
                     bytes_text(d.in.size()) + " remain");
    return;
  }
  const Record header = decode_at<Record>(d.in, 0);
  record_object(d.out, "header", header);
  body(d, header);
}

void dump_sender_job(Dump& d, const outbound::PacketHeader& header) {
  const std::uint64_t size = d.in.size();
  const std::uint64_t list_end =
      outbound::PacketHeader::kSize + 2 * std::uint64_t{header.list_length};
  const std::uint64_t record_end = list_end + outbound::RequestRecord::kSize;
  if (size < record_end) {
    d.problem(std::min(size, list_end),
              "torn: the header's destination list and the request record need " +
                  bytes_text(record_end) + ", the file has " + bytes_text(size));
    return;
  }
  numbers(d, "nodes", outbound::PacketHeader::kSize, header.list_length, 2);
  record_object(d.out, "request", decode_at<outbound::RequestRecord>(d.in, list_end));
  // The job file is rewritten in place without being shortened: what follows the record
  // is left from an earlier, longer job, and the sender does not read it.
  d.out.number("stale_bytes", static_cast<std::int64_t>(size - record_end));
}

// Every whole record of a file of fixed records, each an object of its fields after its
// offset (the field `Lead`, when given, first), each seen by `seen` with its offset; a
// partial record at the end is a problem. Records of all zero bytes are no records: each
// run of them is one problem and not shown.
struct SeeNothing {
  template <typename Record> void operator()(const Record&, std::uint64_t) const {}
};

template <typename Record, auto Lead = nullptr, typename Seen = SeeNothing>
void dump_records(Dump& d, const char* list_name, Seen seen = {}) {
  d.out.begin_list(list_name, Items::objects);
  const std::uint64_t whole = d.in.size() / Record::kSize;
  std::uint64_t zeros_from = 0;
  std::uint64_t zeros = 0;
  const auto end_zeros = [&] {
    if (zeros != 0) {
      d.problem(zeros_from * Record::kSize,
                "zeros: " + std::to_string(zeros) + (zeros == 1 ? " record" : " records") +
                    " of zero bytes (a hole in the file, or never written)");
      zeros = 0;
    }
  };
  for (std::uint64_t i = 0; i < whole && d.going(); ++i) {
    const std::uint64_t at = i * Record::kSize;
    const Bytes bytes = d.in.get(at, Record::kSize);
    if (all_zero(bytes)) {
      zeros_from = zeros == 0 ? i : zeros_from;
      ++zeros;
      continue;
    }
    end_zeros();
    d.out.begin_item();
    d.out.number("offset", static_cast<std::int64_t>(at));
    const Record r = Record::decode(bytes.template first<Record::kSize>());
    record_fields<Lead>(d.out, r);
    seen(r, at);
    d.out.end_item();
  }
  end_zeros();
  d.out.end_list();
  if (const std::uint64_t left = d.in.size() % Record::kSize; left != 0) {
    d.problem(whole * Record::kSize, "torn: " + bytes_text(left) + " of a record of " +
                                         bytes_text(Record::kSize) +
                                         " (ORB ignores a partial record)");
  }
}

void dump_node_index(Dump& d) {
  const std::uint64_t count = d.in.size() / bbsdata::NodeIndexRecord::kSize;
  numbers(d, "nodes", 0, count, 2);
  if (d.in.size() % bbsdata::NodeIndexRecord::kSize != 0) {
    d.problem(count * bbsdata::NodeIndexRecord::kSize, "torn: 1 byte of a 2-byte node number");
  }
}

// The look-up binary-searches the names, so a name below the one before it can hide
// others: the first such record is a problem.
void dump_allow(Dump& d) {
  std::string previous;
  bool first = true;
  std::optional<std::uint64_t> unsorted;
  dump_records<requests::AllowRecord>(d, "names",
                                      [&](const requests::AllowRecord& r, std::uint64_t at) {
                                        if (!first && !unsorted && r.name < previous) {
                                          unsorted = at;
                                        }
                                        previous = r.name;
                                        first = false;
                                      });
  if (unsorted) {
    d.problem(*unsorted, "out of order: the names must ascend in byte order for ORB's look-up");
  }
}

void dump_dir_database(Dump& d, const requests::DirHeaderRecord& header) {
  const std::uint64_t size = d.in.size();
  d.out.begin_list("entries", Items::objects);
  const std::uint64_t whole = size / requests::DirEntryRecord::kSize;
  const std::uint64_t present = whole - 1;
  const std::uint64_t shown = std::min<std::uint64_t>(present, header.entry_count);
  for (std::uint64_t i = 1; i <= shown && d.going(); ++i) {
    const std::uint64_t at = i * requests::DirEntryRecord::kSize;
    const requests::DirEntryRecord r = decode_at<requests::DirEntryRecord>(d.in, at);
    d.out.begin_item();
    d.out.number("offset", static_cast<std::int64_t>(at));
    record_fields(d.out, r);
    d.out.end_item();
  }
  d.out.end_list();
  if (header.entry_count > present) {
    d.problem(whole * requests::DirEntryRecord::kSize,
              "torn: the header counts " + std::to_string(header.entry_count) +
                  " entries, the file holds " + std::to_string(present));
  } else if (present > header.entry_count) {
    d.out.number("uncounted_records", static_cast<std::int64_t>(present - shown));
  }
  if (const std::uint64_t left = size % requests::DirEntryRecord::kSize; left != 0) {
    d.problem(whole * requests::DirEntryRecord::kSize,
              "torn: " + bytes_text(left) + " of a record of 144 bytes");
  }
}

void dump_config(Dump& d) {
  bbsdata::ConfigRecord::Bytes image{};
  const auto read = static_cast<std::size_t>(std::min<std::uint64_t>(d.in.size(), image.size()));
  const Bytes bytes = d.in.get(0, read);
  std::copy(bytes.begin(), bytes.end(), image.begin());
  record_fields(d.out, bbsdata::ConfigRecord::decode(image));
  if (read < bbsdata::ConfigRecord::kSize) {
    d.problem(read, "torn: ORB reads 5660 bytes, the file has " + bytes_text(read) +
                        " (the rest counts as zero)");
  }
}

void dump_unknown(Dump& d) {
  d.problem(0, "not a format ORB knows (name the file as ORB does, e.g. BBSDATA.NET)");
}

// A format: its name in the document, and its decoding.
struct Format {
  const char* name;
  void (*decode)(Dump&);
};

constexpr Format kUnknown{"unknown", dump_unknown};
constexpr Format kPackets{"packets", dump_packets};
constexpr Format kSenderJob{"sender job",
                            [](Dump& d) { after_header(d, "the job's header", dump_sender_job); }};
constexpr Format kDirDatabase{
    "file database", [](Dump& d) { after_header(d, "the header record", dump_dir_database); }};

// The files known by their name (in upper case).
struct Named {
  const char* file;
  Format format;
};

constexpr Named kNamed[] = {
    {"ORB$$$$$.TMP", kSenderJob},
    {"BBSDATA.NET", {"node list", [](Dump& d) { dump_records<bbsdata::NodeRecord>(d, "nodes"); }}},
    {"BBSDATA.IND", {"node index", dump_node_index}},
    {"FDLDATA.FDL",
     {"FDL catalogue",
      [](Dump& d) { dump_records<fdl::FdlDataRecord, &fdl::FdlDataRecord::number>(d, "fdls"); }}},
    {"ALLOW.DAT", {"file name table", dump_allow}},
    {"CONFIG.DAT", {"system configuration", dump_config}},
    {"NETWORKS.DAT",
     {"network list", [](Dump& d) { dump_records<bbsdata::NetworkRecord>(d, "networks"); }}},
    {"DIRS.DAT",
     {"directory list", [](Dump& d) { dump_records<bbsdata::DirsRecord>(d, "directories"); }}},
};

const Format* format_by_name(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  const std::string base = upper(slash == std::string_view::npos ? name : name.substr(slash + 1));
  for (const Named& named : kNamed) {
    if (base == named.file) {
      return &named.format;
    }
  }
  if (base.rfind("P-ORB-", 0) == 0) {
    return &kPackets;
  }
  if (ends_with(base, ".DIR")) {
    return &kDirDatabase;
  }
  return nullptr;
}

bool known_packet_kind(const outbound::PacketHeader& h) {
  const auto handler = static_cast<outbound::HandlerCode>(h.handler);
  const auto main = static_cast<outbound::MainType>(h.main_type);
  return (main == outbound::MainType::email_or_fdl &&
          (handler == outbound::HandlerCode::email ||
           handler == outbound::HandlerCode::fdl_request)) ||
         (main == outbound::MainType::file_service &&
          (handler == outbound::HandlerCode::file_request ||
           handler == outbound::HandlerCode::file_sent));
}

std::optional<outbound::PacketHeader> first_header(Source& in) {
  if (in.size() < outbound::PacketHeader::kSize) {
    return std::nullopt;
  }
  return decode_at<outbound::PacketHeader>(in, 0);
}

// Packets when the file begins with a header of a kind ORB writes (a torn file too).
bool looks_like_packets(Source& in) {
  const auto h = first_header(in);
  return h && known_packet_kind(*h);
}

bool looks_like_sender_job(Source& in) {
  const auto h = first_header(in);
  return h && static_cast<outbound::HandlerCode>(h->handler) == outbound::HandlerCode::file_sent &&
         h->payload_length == 0 &&
         in.size() >= outbound::PacketHeader::kSize + 2 * std::uint64_t{h->list_length} +
                          outbound::RequestRecord::kSize;
}

bool looks_like_dir_database(Source& in) {
  if (in.size() < requests::DirHeaderRecord::kSize ||
      in.size() % requests::DirHeaderRecord::kSize != 0) {
    return false;
  }
  const requests::DirHeaderRecord h = decode_at<requests::DirHeaderRecord>(in, 0);
  return h.entry_count == in.size() / requests::DirHeaderRecord::kSize - 1;
}

const Format& format_of(std::string_view name, Source& in) {
  if (const Format* by_name = format_by_name(name)) {
    return *by_name;
  }
  if (looks_like_sender_job(in)) {
    return kSenderJob;
  }
  if (looks_like_packets(in)) {
    return kPackets;
  }
  if (looks_like_dir_database(in)) {
    return kDirDatabase;
  }
  return kUnknown;
}

// Decodes one file into the writer's document; gives whether it found a problem. A read
// that fails on the way is a problem too, and the document is still ended, so that JSON
// output stays one whole document.
bool dump_one(std::string_view name, Source& in, DumpWriter& out) {
  const Format& format = format_of(name, in);
  Dump d{in, out, {}};
  out.begin_document();
  out.text("file", name);
  out.text("format", format.name);
  out.number("size", static_cast<std::int64_t>(in.size()));
  format.decode(d);
  if (in.failed()) {
    d.problem(in.failed_at(), "unreadable: " + in.failure());
  }
  const auto problems = d.problems.listed();
  if (out.form() == DumpWriter::Form::json) {
    out.begin_list("problems", Items::objects);
    for (const auto& [offset, what] : problems) {
      out.begin_item();
      out.number("offset", static_cast<std::int64_t>(offset));
      out.text("text", what);
      out.end_item();
    }
    out.end_list();
    out.end_document();
  } else {
    out.end_document();
    for (const auto& [offset, what] : problems) {
      out.raw("problem: at offset " + std::to_string(offset) + ": " + what + "\n");
    }
  }
  return d.problems.any();
}

// Opens a regular file for reading, or gives -1 with the reason. The open does not wait
// for a named pipe's writer.
int open_regular(const std::string& path, std::uint64_t& size, std::string& reason) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd == -1) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else {
    size = static_cast<std::uint64_t>(info.st_size);
    return fd;
  }
  ::close(fd);
  return -1;
}

// The decoding keeps its memory bounded, so running out of it means the machine has none
// to give: the exit code of "not enough memory", not an abort.
void out_of_memory() {
  static const char kText[] = "orb: not enough memory\n";
  [[maybe_unused]] const ssize_t wrote = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  platform::end_process(2, platform::ExitKind::abrupt);
}

} // namespace

FileDumpText dump_file_bytes(std::string_view name, Bytes bytes, bool json) {
  Source in(bytes);
  DumpWriter out(json ? DumpWriter::Form::json : DumpWriter::Form::plain, -1);
  FileDumpText dump;
  dump.problem = dump_one(name, in, out);
  dump.text = out.text();
  return dump;
}

int run_dump(const std::vector<std::string>& files, bool json) {
  if (files.empty()) {
    std::fprintf(stderr, "orb: --dump needs at least one file\n");
    return 1;
  }
  std::set_new_handler(out_of_memory);
  DumpWriter out(json ? DumpWriter::Form::json : DumpWriter::Form::plain, STDOUT_FILENO);
  bool unreadable = false;
  bool problem = false;
  bool first = true;
  for (const std::string& file : files) {
    std::uint64_t size = 0;
    std::string reason;
    const int fd = open_regular(file, size, reason);
    if (fd == -1) {
      // The line on standard error follows what was dumped; a failed write shows at the end.
      static_cast<void>(out.flush());
      std::fprintf(stderr, "orb: cannot read %s: %s\n", file.c_str(), reason.c_str());
      unreadable = true;
      continue;
    }
    if (!first && !json) {
      out.raw("\n");
    }
    first = false;
    Source in(fd, size);
    problem = dump_one(file, in, out) || problem;
    ::close(fd);
    if (in.failed()) {
      // As above: the dump so far goes out before the line on standard error.
      static_cast<void>(out.flush());
      std::fprintf(stderr, "orb: cannot read %s: %s\n", file.c_str(), in.failure().c_str());
      unreadable = true;
    }
  }
  const bool written = out.flush();
  if (unreadable || !written) {
    return 1;
  }
  return problem ? 3 : 0;
}

} // namespace toolbox
