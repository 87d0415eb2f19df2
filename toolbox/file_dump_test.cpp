// The decoders of orb --dump on record images made through the program's own record
// declarations: whole files decode without a problem, torn and malformed ones name the
// offset where they go wrong.
#include "toolbox/file_dump.h"

#include "bbsdata/bbs_records.h"
#include "fdl/fdl_records.h"
#include "fixture/fixture_files.h"
#include "fixture/run_checks.h"
#include "outbound/packet_records.h"
#include "requests/list_records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace toolbox {

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Adds the record's encoded image at the end of bytes. A file of several records is built in file
// order this way, one append for each, and a record's offset is the size bytes had before its
// append.
template <typename Record> void append(ByteVector& bytes, const Record& record) {
  const auto image = record.encode();
  bytes.insert(bytes.end(), image.begin(), image.end());
}

// A file of the one record.
template <typename Record> ByteVector image_of(const Record& record) {
  ByteVector bytes;
  append(bytes, record);
  return bytes;
}

// A whole packet with one file request: a header of 24 bytes, then the record of 208, so 232 bytes
// in all. Two of them joined put the second at offset 232 and the end of the file at 464, the
// offsets the cases below expect.
ByteVector request_packet(std::uint16_t node, const std::string& file_name) {
  outbound::PacketHeader header;
  header.to_node = node;
  header.to_user = 1;
  header.from_node = 1801;
  header.main_type = static_cast<std::uint16_t>(outbound::MainType::file_service);
  // The header must give the length of what follows it, since packets have no fixed size and the
  // next header is found from this number.
  header.payload_length = outbound::RequestRecord::kSize;
  header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::file_request);
  outbound::RequestRecord request;
  request.file_name = file_name;
  request.kind = static_cast<std::uint16_t>(outbound::RequestKind::file_or_key);
  request.to_network = "KESTREL";
  ByteVector bytes = image_of(header);
  append(bytes, request);
  return bytes;
}

// A job for several nodes: the header, then a list of two-byte node numbers, then the request
// record. For {344, 1196} the list takes bytes 24 to 27 and the record starts at offset 28, which
// is where the job cut to 100 bytes is reported as torn.
ByteVector sender_job(std::vector<std::uint16_t> nodes) {
  outbound::PacketHeader header;
  header.from_node = 1801;
  header.main_type = static_cast<std::uint16_t>(outbound::MainType::file_service);
  // This is a count of nodes, not of bytes: 2 for {344, 1196}, though the list takes 4 bytes. It
  // tells a decoder where the record begins.
  header.list_length = static_cast<std::uint16_t>(nodes.size());
  header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::file_sent);
  ByteVector bytes = image_of(header);
  for (const std::uint16_t node : nodes) {
    append(bytes, bbsdata::NodeIndexRecord{node});
  }
  outbound::RequestRecord record;
  record.file_name = "TELIX322.ZIP";
  record.kind = static_cast<std::uint16_t>(outbound::RequestKind::file_send);
  append(bytes, record);
  return bytes;
}

// count goes into the header and entries is how many records really follow. With equal numbers the
// database is whole; 5 against 2 makes a header that promises more than the file holds, and the
// problem is then expected at offset 432, where the second entry ends.
ByteVector dir_database(std::uint32_t count, int entries) {
  requests::DirHeaderRecord header;
  header.entry_count = count;
  ByteVector bytes = image_of(header);
  for (int i = 0; i < entries; ++i) {
    requests::DirEntryRecord entry;
    // The name has the padded DOS form, eight characters, a dot and three more: i = 1 gives "FILE1
    // .ZIP". The three spaces fit a single digit, so more than ten entries would break the
    // padding.
    entry.file_name = "FILE" + std::to_string(i) + "   .ZIP";
    entry.description = "Entry " + std::to_string(i);
    // This is 17 February 1997, 14:05:09 UTC. The plain dump shows local time, so the case looks
    // for "1997-02-1" only: depending on the time zone the day is the 17th or the 18th.
    entry.upload_time = 856188309;
    entry.file_size = 1000;
    append(bytes, entry);
  }
  return bytes;
}

// Record i gets the number 100 + i and the name "Node i", so a case can tell which record was
// decoded. A record has 68 bytes: the third one of nodes_file(3) is at offset 136 and the file
// ends at 204.
ByteVector nodes_file(int count) {
  ByteVector bytes;
  for (int i = 0; i < count; ++i) {
    bbsdata::NodeRecord node;
    node.node = static_cast<std::uint16_t>(100 + i);
    node.system_name = "Node " + std::to_string(i);
    append(bytes, node);
  }
  return bytes;
}

// The names are written in the order given and not sorted here, so that a case can make a table
// that is out of order. A record takes 13 bytes; in {"b.zip", "a.zip"} the second one, at offset
// 13, is the one reported.
ByteVector allow_file(const std::vector<std::string>& names) {
  ByteVector bytes;
  for (const std::string& name : names) {
    append(bytes, requests::AllowRecord{name});
  }
  return bytes;
}

// The first size bytes, as a file looks when its writing stopped early. The parameter is a copy,
// so one image can be cut at several places. A size beyond the end would add zero bytes instead of
// cutting.
ByteVector cut(ByteVector bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// a is taken by value and grown, so the caller's images stay as they were and can be joined again
// in another case.
ByteVector concat(ByteVector a, const ByteVector& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of the table below. An empty problem also means that the dump's problem flag must be
// false; a text there means that the flag must be true and that a line must start with it.
struct DumpCase {
  const char* label;
  std::string name;
  ByteVector bytes;
  std::string format;          // as the dump names it
  std::string problem;         // "" for a whole file, else the start of the problem line
  std::vector<std::string> in; // texts the plain dump holds
};

TEST(FileDump, DecodesWholeFilesAndNamesWhereTornOnesEnd) {
  // 464 bytes, used whole, cut and with zeros after them. Cut to 300, the second packet still has
  // its header and 44 bytes of its record, so its to_node can be shown; cut to 240, only 8 of the
  // 24 header bytes remain. Both are reported at 232, the start of the packet, not where the file
  // ends.
  const ByteVector two_packets =
      concat(request_packet(344, "A.ZIP"), request_packet(1196, "B.ZIP"));
  // Just the fields the case looks for are set. The file is this one record, and cut to 1000 bytes
  // its problem is placed at 1000, where the file ends, unlike that of a torn packet.
  bbsdata::ConfigRecord config;
  config.bbs_name = "Osprey Point BBS";
  config.max_dirs = 64;
  const ByteVector config_bytes = image_of(config);
  bbsdata::NetworkRecord kestrel;
  kestrel.name = "KESTREL";
  // The backslashes are doubled for the C++ literal. The plain dump is expected to show single
  // ones, with the closing quote right after the last: plain lines do not escape them.
  kestrel.directory = "C:\\BBS\\KESTREL\\";
  kestrel.node = 1801;
  const ByteVector networks = image_of(kestrel);
  fdl::FdlDataRecord fdl;
  fdl.name = "Shareware Highlights";
  fdl.number = 110;
  fdl.host = 500;
  const ByteVector fdls = image_of(fdl);
  bbsdata::DirsRecord dir;
  dir.name = "Communications";
  dir.dir_file = "COMM";
  dir.path = "C:\\BBS\\FILES\\COMM\\";
  // A bit set here must come out under a name of its own, as "list_unchecked: yes", and not just
  // as part of a number.
  dir.flags = bbsdata::DirsRecord::kListUnchecked;
  const ByteVector dirs = image_of(dir);

  // Zeros are treated in two ways. Records of a fixed size can be found again after a hole: behind
  // one node record and 136 zero bytes the next is at 204, and it is called nodes[1] because the
  // index counts decoded records. Packets have no fixed size, so after 48 zero bytes at 232 the
  // rest is given up. Names come in small and capital letters, and "saved.bin" and "UPLOADS" tell
  // nothing, so there the content must decide.
  const std::vector<DumpCase> cases = {
      {"two packets",
       "P-ORB-1.NET",
       two_packets,
       "packets",
       "",
       {"packets[1]:", "offset: 232", "file_name: \"B.ZIP\"", "handler_name: \"file request\""}},
      {"a packet torn in its record",
       "P-ORB-1.NET",
       cut(two_packets, 300),
       "packets",
       "problem: at offset 232: torn",
       {"packets[1]:", "to_node: 1196"}},
      {"a packet torn in its header",
       "p-orb-3.003",
       cut(two_packets, 240),
       "packets",
       "problem: at offset 232: torn: a packet header needs 24 bytes, 8 bytes remain",
       {}},
      {"packets under another name", "saved.bin", two_packets, "packets", "", {"to_node: 344"}},
      {"a job for a node list",
       "ORB$$$$$.TMP",
       sender_job({344, 1196}),
       "sender job",
       "",
       {"nodes: [344, 1196]", "file_name: \"TELIX322.ZIP\"", "stale_bytes: 0"}},
      {"a job with an earlier job's tail",
       "orb$$$$$.tmp",
       concat(sender_job({7}), ByteVector(30, 0xAA)),
       "sender job",
       "",
       {"stale_bytes: 30"}},
      {"a job cut in its record",
       "ORB$$$$$.TMP",
       cut(sender_job({344, 1196}), 100),
       "sender job",
       "problem: at offset 28: torn",
       {}},
      {"a node list",
       "BBSDATA.NET",
       nodes_file(3),
       "node list",
       "",
       {"nodes[2]:", "offset: 136", "system_name: \"Node 2\""}},
      {"a node list with a partial record",
       "bbsdata.net",
       cut(nodes_file(3), 150),
       "node list",
       "problem: at offset 136: torn: 14 bytes of a record of 68 bytes",
       {"nodes[1]:"}},
      {"a node index with an odd byte",
       "BBSDATA.IND",
       ByteVector{1, 0, 2, 0, 3},
       "node index",
       "problem: at offset 4: torn",
       {"nodes: [1, 2]"}},
      {"a file database",
       "COMM.DIR",
       dir_database(2, 2),
       "file database",
       "",
       {"entry_count: 2", "file_name: \"FILE1   .ZIP\"", "upload_date: \"1997-02-1"}},
      {"a file database counting more than it holds",
       "COMM.DIR",
       dir_database(5, 2),
       "file database",
       "problem: at offset 432: torn: the header counts 5 entries",
       {}},
      {"a file database by its content", "UPLOADS", dir_database(1, 1), "file database", "", {}},
      {"a sorted ALLOW.DAT",
       "ALLOW.DAT",
       allow_file({"a.zip", "b.zip", "readme."}),
       "file name table",
       "",
       {"name: \"readme.\""}},
      {"an unsorted ALLOW.DAT",
       "ALLOW.DAT",
       allow_file({"b.zip", "a.zip"}),
       "file name table",
       "problem: at offset 13: out of order",
       {}},
      {"CONFIG.DAT",
       "CONFIG.DAT",
       config_bytes,
       "system configuration",
       "",
       {"bbs_name: \"Osprey Point BBS\"", "max_dirs: 64"}},
      {"a short CONFIG.DAT",
       "CONFIG.DAT",
       cut(config_bytes, 1000),
       "system configuration",
       "problem: at offset 1000: torn",
       {}},
      {"NETWORKS.DAT",
       "NETWORKS.DAT",
       networks,
       "network list",
       "",
       {"name: \"KESTREL\"", "directory: \"C:\\BBS\\KESTREL\\\"", "node: 1801"}},
      {"FDLDATA.FDL", "FDLDATA.FDL", fdls, "FDL catalogue", "", {"number: 110", "host: 500"}},
      {"DIRS.DAT", "DIRS.DAT", dirs, "directory list", "", {"list_unchecked: yes"}},
      {"a packet file of zeros after its packets",
       "P-ORB-1.NET",
       concat(two_packets, ByteVector(100, 0)),
       "packets",
       "problem: at offset 464: zeros: 100 bytes of zero bytes where a packet header should be, "
       "to the end of the file",
       {"packets[1]:"}},
      {"a hole of zeros between packets",
       "P-ORB-1.NET",
       concat(concat(request_packet(344, "A.ZIP"), ByteVector(48, 0)), request_packet(5, "B.ZIP")),
       "packets",
       "problem: at offset 232: zeros: 48 bytes of zero bytes where a packet header should be; "
       "the rest of the file is not decoded",
       {"packets[0]:"}},
      {"a node list with a hole of two records",
       "BBSDATA.NET",
       concat(concat(nodes_file(1), ByteVector(2 * bbsdata::NodeRecord::kSize, 0)), nodes_file(2)),
       "node list",
       "problem: at offset 68: zeros: 2 records of zero bytes (a hole in the file, or never "
       "written)",
       {"nodes[1]:\n  offset: 204\n  node: 100", "nodes[2]:\n  offset: 272\n  node: 101"}},
      {"no known format",
       "NOTES.TXT",
       ByteVector{'h', 'i'},
       "unknown",
       "problem: at offset 0: not a format ORB knows",
       {}},
  };
  // Each row is decoded in both forms. The plain text is compared by pieces, so a further field in
  // a record does not break the table; of the JSON only the problem flag and the line shape are
  // compared here.
  for (const DumpCase& c : cases) {
    const FileDumpText dump = dump_file_bytes(c.name, c.bytes, false);
    // The quotes make the whole name match, so a format cannot pass for a longer one that contains
    // it.
    EXPECT_NE(dump.text.find("format: \"" + c.format + "\""), std::string::npos) << c.label << "\n"
                                                                                 << dump.text;
    // Checked for whole files too: a decoder that finds fault with a good file fails here even
    // when all the expected texts are present.
    EXPECT_EQ(dump.problem, !c.problem.empty()) << c.label << "\n" << dump.text;
    if (!c.problem.empty()) {
      // The newline asks for a line that starts with the text. A row may give just the start of
      // the message and leave its tail open.
      EXPECT_NE(dump.text.find("\n" + c.problem), std::string::npos) << c.label << "\n"
                                                                     << dump.text;
    }
    for (const std::string& text : c.in) {
      EXPECT_NE(dump.text.find(text), std::string::npos) << c.label << ": no " << text << "\n"
                                                         << dump.text;
    }
    const FileDumpText json = dump_file_bytes(c.name, c.bytes, true);
    EXPECT_EQ(json.problem, dump.problem) << c.label;
    // The first newline must be the last character, so that a run over several files gives one
    // document per line.
    EXPECT_EQ(json.text.find('\n'), json.text.size() - 1) << c.label << ": one line";
  }
}

// Every other record of zeros: a problem each, the first hundred listed and the rest
// counted, so that the problems of any file take bounded memory.
TEST(FileDump, ProblemsBeyondAHundredAreCounted) {
  // 300 records of 13 bytes: a name, then zeros, 150 times. The zero records are at 13, 39, 65 and
  // so on, 26 apart, each a hole of its own and not part of a longer run. The repeated name is not
  // taken as out of order, or there would be more than 150 problems.
  ByteVector bytes;
  for (int i = 0; i < 150; ++i) {
    bytes =
        concat(concat(bytes, allow_file({"a.zip"})), ByteVector(requests::AllowRecord::kSize, 0));
  }
  const FileDumpText dump = dump_file_bytes("ALLOW.DAT", bytes, false);
  EXPECT_TRUE(dump.problem);
  // A hundred listed problems and the one line that counts the rest.
  EXPECT_EQ(fixture::count(dump.text, "\nproblem: at offset "), 101) << dump.text;
  // The hundredth zero record, the last one listed: 13 + 99 * 26 = 2587.
  EXPECT_NE(dump.text.find("problem: at offset 2587: zeros: 1 record of zero bytes"),
            std::string::npos);
  // 150 problems less the 100 listed leave 50. The line bears the offset of the last listed
  // problem, so it tells where the list stops.
  EXPECT_NE(dump.text.find("problem: at offset 2587: 50 more problems after this one are not "
                           "listed\n"),
            std::string::npos)
      << dump.text;
}

// A mail as it arrives after a trip through the network: the network software put its
// routing line after the date line (skipping the ends of the title, sender and date lines
// as its reader does), and another system's mail ends the date line with CR LF. The text
// is shown once, the routing line as one of its lines where it stands, no empty line for
// the LF.
TEST(FileDump, MailThroughTheNetworkShowsItsTextOnce) {
  // The literal is in two pieces because a hex escape takes in every hex digit after it: "\x037"
  // would be one number. The zero byte that ends the title is added as a character, since a string
  // made from a plain literal stops at a zero.
  const std::string title = std::string("\x03"
                                        "7[Title]") +
                            '\0';
  const std::string routing = "\x04"
                              "0R WWIV-NET 5.7 - 01/01/27 18:30:29 KESTREL ->1801\r\n";
  const std::string body = "First line\r\nSecond line\r\n";
  struct Case {
    const char* label;
    std::string payload;
  };
  // The payloads differ by one byte, the LF after the date. The date ends at the CR in both, so
  // both must give the same lines.
  const Case cases[] = {
      {"a routing line after the date",
       title + "Sysop #1@1801\r\n" + "Fri Jan  1 18:30:29 2027\r" + routing + body},
      {"a date line ended by CR LF",
       title + "Sysop #1@1801\r\n" + "Fri Jan  1 18:30:29 2027\r\n" + routing + body},
  };
  for (const Case& c : cases) {
    outbound::PacketHeader header;
    header.main_type = static_cast<std::uint16_t>(outbound::MainType::email_or_fdl);
    header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::email);
    // The payload has no fixed size, so its length is taken from the string. Too large a number
    // would make the packet torn; too small a one would leave text to be read as the next header.
    header.payload_length = static_cast<std::uint32_t>(c.payload.size());
    ByteVector bytes = image_of(header);
    bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
    const FileDumpText plain = dump_file_bytes("P-ORB-1.NET", bytes, false);
    EXPECT_FALSE(plain.problem) << c.label;
    // The block is compared as a whole, with its indentation, so an empty line between the date
    // and the text fails.
    EXPECT_NE(
        plain.text.find("      date: \"Fri Jan  1 18:30:29 2027\"\n"
                        "      lines:\n"
                        "        \"\\x040R WWIV-NET 5.7 - 01/01/27 18:30:29 KESTREL ->1801\"\n"
                        "        \"First line\"\n"
                        "        \"Second line\"\n"),
        std::string::npos)
        << c.label << "\n"
        << plain.text;
    // The block above could be right and the body still be shown again elsewhere; the count
    // excludes that.
    EXPECT_EQ(fixture::count(plain.text, "First line"), 1) << c.label;
    const FileDumpText json = dump_file_bytes("P-ORB-1.NET", bytes, true);
    EXPECT_NE(json.text.find("\"lines\":[\"\\u00040R WWIV-NET 5.7 - 01/01/27 18:30:29 KESTREL "
                             "->1801\",\"First line\",\"Second line\"]"),
              std::string::npos)
        << c.label << "\n"
        << json.text;
  }
}

// JSON gives times in UTC as RFC 3339; plain lines in local time with the zone's offset,
// across a change of offset.
TEST(FileDump, TimesAreRfc3339InJsonAndLocalInPlainLines) {
  ByteVector bytes;
  // In Berlin summer time begins on 28 March 2027 at 01:00 UTC. The second time is ten minutes
  // after that and the third 3601 seconds before the second, so the local clocks read 03:10:00 and
  // 01:09:59, two hours and a second apart. Zero must be shown as a time, not left out.
  for (const std::uint32_t created : {1798828229u, 1806196200u, 1806192599u, 0u}) {
    outbound::PacketHeader header;
    header.to_node = 1;
    header.main_type = static_cast<std::uint16_t>(outbound::MainType::email_or_fdl);
    header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::email);
    header.created = created;
    bytes = concat(bytes, image_of(header));
  }
  FileDumpText json;
  FileDumpText plain;
  {
    // The zone is meant for this block only. The C library keeps the zone it has read, so tzset is
    // called after the change and once more behind the block.
    fixture::ScopedEnvironment zone;
    zone.set("TZ", "Europe/Berlin");
    ::tzset();
    json = dump_file_bytes("P-ORB-1.NET", bytes, true);
    plain = dump_file_bytes("P-ORB-1.NET", bytes, false);
  }
  ::tzset();
  for (const char* time :
       {"\"created_time\":\"2027-01-01T18:30:29Z\"", "\"created_time\":\"2027-03-28T01:10:00Z\"",
        "\"created_time\":\"2027-03-28T00:09:59Z\"", "\"created_time\":\"1970-01-01T00:00:00Z\""}) {
    EXPECT_NE(json.text.find(time), std::string::npos) << time << "\n" << json.text;
  }
  // One zone with two offsets: the offset belongs to the time shown, not to the moment the dump
  // runs.
  for (const char* time : {"created_time: \"2027-01-01 19:30:29 +0100\"",
                           "created_time: \"2027-03-28 03:10:00 +0200\"",
                           "created_time: \"2027-03-28 01:09:59 +0100\"",
                           "created_time: \"1970-01-01 01:00:00 +0100\""}) {
    EXPECT_NE(plain.text.find(time), std::string::npos) << time << "\n" << plain.text;
  }
}

TEST(FileDump, TextsKeepTheirBytesInBothForms) {
  outbound::PacketHeader header;
  header.main_type = static_cast<std::uint16_t>(outbound::MainType::email_or_fdl);
  header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::email);
  // The text contains a zero byte, so its length is given: 9 for the title, 1 for the zero, 13 for
  // the sender and 2 for CR LF make 25. A smaller number would cut the sender, a larger one would
  // read past the literal.
  const std::string payload = std::string("\x03"
                                          "7[Title]\0Sysop #1@1801\r\n",
                                          25) +
                              "Tue Feb 18 14:05:09 1997\r" + "Caf\x82 \"quoted\"\r\n";
  header.payload_length = static_cast<std::uint32_t>(payload.size());
  ByteVector bytes = image_of(header);
  bytes.insert(bytes.end(), payload.begin(), payload.end());

  const FileDumpText plain = dump_file_bytes("P-ORB-1.NET", bytes, false);
  EXPECT_NE(plain.text.find("title: \"\\x037[Title]\""), std::string::npos) << plain.text;
  EXPECT_NE(plain.text.find("sender: \"Sysop #1@1801\""), std::string::npos) << plain.text;
  EXPECT_NE(plain.text.find("date: \"Tue Feb 18 14:05:09 1997\""), std::string::npos);
  // Byte 0x82 is an e with an acute accent in DOS code page 437 and comes out as UTF-8. Plain
  // lines leave the inner quotes alone; the JSON below has to escape them.
  EXPECT_NE(plain.text.find("\"Caf\u00e9 \"quoted\"\""), std::string::npos) << plain.text;

  const FileDumpText json = dump_file_bytes("P-ORB-1.NET", bytes, true);
  EXPECT_NE(json.text.find("\"title\":\"\\u00037[Title]\""), std::string::npos) << json.text;
  EXPECT_NE(json.text.find("\"Caf\u00e9 \\\"quoted\\\"\""), std::string::npos) << json.text;
  EXPECT_FALSE(json.problem);
}

} // namespace

} // namespace toolbox
