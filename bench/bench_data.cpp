/*
 * Builds the benchmark data sets on disk, each in a folder of its own under the data folder. The
 * set functions pass a writer to ensure_set, which runs it when the folder's stamp does not match
 * kVersion; a change to what a writer produces therefore reaches existing folders only with a new
 * kVersion. The BBS sets start from a fixture plan, change its directories, nodes or FDLs and hand
 * it to write_bbs, while the text, allow and packet sets write a single file directly. Random
 * choices come from generators with fixed seeds, so their order of calls is part of the data.
 */
#include "bench/bench_data.h"

#include "bbsdata/bbs_records.h"
#include "fixture/demo_bbs.h"
#include "fixture/fixture_files.h"
#include "outbound/packet_records.h"
#include "requests/list_records.h"

#include <cstdio>
#include <ctime>
#include <fstream>

namespace bench {

namespace {

// Written into each set's stamp; a set with another stamp is written again.
constexpr const char* kVersion = "orb-bench-data 1";

// Gives the set's folder, writing the set first when it is not there in this version.
template <typename Writer> fs::path ensure_set(const fs::path& folder, Writer write) {
  const fs::path stamp = folder / "complete";
  {
    std::ifstream in(stamp);
    std::string line;
    // The whole first line must equal kVersion. A missing or empty stamp fails the read and counts
    // as no set.
    if (std::getline(in, line) && line == kVersion) {
      return folder;
    }
  }
  std::printf("Writing %s ...\n", folder.c_str());
  std::fflush(stdout);
  // Clears what an interrupted write or an earlier version left, so the writer starts on an empty
  // folder.
  fs::remove_all(folder);
  fs::create_directories(folder);
  write(folder);
  // The stamp comes last: if the writer throws or the run is stopped, no stamp exists and the next
  // run starts the set afresh.
  std::ofstream(stamp) << kVersion << "\n";
  return folder;
}

// A small deterministic generator, so that every run measures the same data.
class Numbers {
public:
  explicit Numbers(unsigned seed) : state_(seed) {}
  unsigned below(unsigned limit) {
    // A linear congruential step that relies on unsigned wrap-around. The low bits of such a
    // generator repeat after short periods, so the result is taken from the bits above bit 32. It
    // lies in 0 to limit - 1, and limit must not be zero.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<unsigned>((state_ >> 33) % limit);
  }

private:
  unsigned long long state_;
};

// Zero-padded to four digits, so 7 gives "D0007". The same name serves as database name, folder
// name and DIRLIST line, which is why they all take it from here.
std::string directory_name(int dir) {
  return fixture::printf_text("D%04d", dir);
}

} // namespace

fs::path text_file_set(const fs::path& data) {
  return ensure_set(data / "text", [](const fs::path& folder) {
    constexpr std::size_t kSize = std::size_t{256} << 20;
    const char* const words[] = {"file", "list", "KESTREL", "utility", "DOS",   "archive",
                                 "door", "game", "mail",    "node",    "sysop", "update"};
    Numbers numbers(256);
    std::string text;
    // The loop stops after the first line that reaches kSize, and a line takes at most 400
    // characters plus CR LF, so the extra 512 bytes spare a reallocation of the whole text.
    text.reserve(kSize + 512);
    std::string line;
    while (text.size() < kSize) {
      const unsigned kind = numbers.below(100);
      // In 100 lines, about 4 are empty, 76 have 20 to 77 characters, 15 have 78 to 160 and 5 have
      // 161 to 400.
      const unsigned length = kind < 4    ? 0
                              : kind < 80 ? 20 + numbers.below(58)
                              : kind < 95 ? 78 + numbers.below(83)
                                          : 161 + numbers.below(240);
      line.clear();
      while (line.size() < length) {
        line += words[numbers.below(12)];
        line += ' ';
      }
      // The words run up to or past the length, so the last one may be cut short here.
      line.resize(length);
      // A full stop in place of a trailing space keeps the length while making the line end in a
      // visible character. The empty test comes first because back() must not be called on an
      // empty string.
      if (!line.empty() && line.back() == ' ') {
        line.back() = '.';
      }
      text += line;
      text += numbers.below(4) == 0 ? "\n" : "\r\n";
    }
    fixture::write_bytes(folder / kTextName, text);
  });
}

// The heading line comes on top of the count: 2 gives "!REGULAR", "D0000", "D0001", and 0 gives
// the heading alone.
std::vector<std::string> dirlist_of_first(int count) {
  std::vector<std::string> lines{"!REGULAR"};
  for (int dir = 0; dir < count; ++dir) {
    lines.push_back(directory_name(dir));
  }
  return lines;
}

namespace {

// Nine files in ten on disk, named in small letters while the databases name them in
// capitals.
void write_file_list_set(const fs::path& folder, int directories, int entries) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // The plan's field has 16 bits, so at most 65,535 directories fit.
  plan.max_dirs = static_cast<std::uint16_t>(directories);
  plan.directories.clear();
  plan.fdls.clear();
  plan.allow = std::vector<std::string>{};
  for (int dir = 0; dir < directories; ++dir) {
    fixture::DirectoryPlan directory;
    directory.name = "Directory " + std::to_string(dir);
    directory.dir_file = directory_name(dir);
    directory.path = "C:\\BBS\\FILES\\" + directory_name(dir) + "\\";
    for (int entry = 0; entry < entries; ++entry) {
      fixture::FilePlan file;
      // Both patterns stay within the eight characters of a DOS name: up to 10,000 entries run
      // from file0000.zip to file9999.zip, more take six digits, as in f099999.zip. The numbering
      // restarts in each directory, so the same names recur in all of them.
      file.name = fixture::printf_text(entries > 10000 ? "f%06d.zip" : "file%04d.zip", entry);
      file.description = "File " + std::to_string(entry) + " of directory " + std::to_string(dir) +
                         ", a description of typical length";
      file.size = static_cast<std::uint32_t>(1000 + 37 * entry);
      // Entries 9, 19, 29 and so on are in the database only.
      file.on_disk = entry % 10 != 9;
      directory.files.push_back(std::move(file));
    }
    plan.directories.push_back(std::move(directory));
  }
  fixture::write_bbs(plan, folder);
}

} // namespace

fs::path file_list_set(const fs::path& data) {
  return ensure_set(data / "file-list", [](const fs::path& folder) {
    write_file_list_set(folder, kDirectories, kEntriesPerDirectory);
  });
}

fs::path file_list_set(const fs::path& data, int directories, int entries_per_directory) {
  // The shape is part of the folder name, such as file-list-100x10000, so sets of different shapes
  // are kept side by side.
  return ensure_set(data /
                        fixture::printf_text("file-list-%dx%d", directories, entries_per_directory),
                    [&](const fs::path& folder) {
                      write_file_list_set(folder, directories, entries_per_directory);
                    });
}

fs::path fdl_set(const fs::path& data) {
  return ensure_set(data / "fdl", [](const fs::path& folder) {
    fixture::BbsPlan plan = fixture::standard_bbs();
    fixture::DirectoryPlan& shelf = plan.directories.at(2); // KESTFILE, FDL 300's directory
    shelf.files.clear();
    for (int entry = 0; entry < kFdlEntries; ++entry) {
      fixture::FilePlan file;
      file.name = fixture::printf_text("R%06d.ZIP", entry);
      file.description = "Release " + std::to_string(entry) + ", a description of typical length";
      file.size = static_cast<std::uint32_t>(1000 + entry);
      file.on_disk = false;
      // The times run from 855,000,000 to 855,065,534, all below the mark of 900,000,000 set
      // further down. Raising them past the mark would make entries count as new.
      file.upload_time = 855'000'000U + static_cast<std::uint32_t>(entry);
      shelf.files.push_back(std::move(file));
    }
    for (fixture::FdlPlan& fdl : plan.fdls) {
      if (fdl.hosted) {
        fdl.mark = 900'000'000U;
      }
    }
    fixture::write_bbs(plan, folder);
  });
}

fixture::BbsPlan network_plan() {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.nodes.clear();
  plan.received_lists.clear();
  for (int node = 1; node <= kNetworkNodes; ++node) {
    // The system's own node is left out of the list of others.
    if (node != plan.node) {
      plan.nodes.push_back({static_cast<std::uint16_t>(node),
                            fixture::printf_text("555-%03d-%04d", node % 1000, node),
                            "Kestrel System " + std::to_string(node)});
    }
  }
  for (int i = 0; i < kReceivedLists; ++i) {
    // Spreads the lists over the node range: nodes 1, 17, 33 and so on up to 31,985 for the last,
    // still within kNetworkNodes. Their ages run through 0 to 39 days.
    const int node = 1 + 16 * i;
    plan.received_lists.push_back(
        {fixture::printf_text("L%d.FTS", node), i % 40, {"KESTREL", "", "\xFE Files"}});
  }
  plan.max_log = 200;
  return plan;
}

fs::path network_set(const fs::path& data) {
  return ensure_set(data / "network", [](const fs::path& folder) {
    const fixture::BbsPlan plan = network_plan();
    fixture::write_bbs(plan, folder);
    const fs::path half = fixture::host_path(folder, kHalfListDir);
    // Writes the first half of the lists a second time, with the same names, lines and ages as in
    // the plan.
    for (int i = 0; i < kReceivedLists / 2; ++i) {
      const auto& list = plan.received_lists[static_cast<std::size_t>(i)];
      fixture::write_lines(half / list.name, list.lines);
      fixture::set_age_days(half / list.name, list.age_days);
    }
    std::vector<std::string> log;
    // Fills the log exactly to max_log. The time advances a second per line, so the last of 200
    // lines reads 14:03:19 and @200.
    for (int line = 0; line < plan.max_log; ++line) {
      log.push_back(fixture::printf_text("02/18/97 - 14:%02d:%02d  ? REQ  File List  From  @%d "
                                         "by #1 (ORB)",
                                         line / 60 % 60, line % 60, line + 1));
    }
    fixture::write_lines(fixture::host_path(folder, plan.net_dir) / "KESTREL.ORG", log);
  });
}

std::string allow_name(long index) {
  // Seven padded digits make alphabetical order the same as numeric order, so writing by rising
  // index gives a sorted file. The last index, 9,999,999, just fits; a larger one would add a
  // digit and break the order.
  return fixture::printf_text("f%07ld.zip", index);
}

fs::path allow_set(const fs::path& data) {
  return ensure_set(data / "allow", [](const fs::path& folder) {
    std::vector<requests::AllowRecord> records;
    records.reserve(static_cast<std::size_t>(kAllowRecords));
    for (long i = 0; i < kAllowRecords; ++i) {
      records.push_back(requests::AllowRecord{allow_name(i)});
    }
    fixture::write_records(folder / "ALLOW.DAT", records);
  });
}

fs::path packet_set(const fs::path& data) {
  return ensure_set(data / "packets", [](const fs::path& folder) {
    Numbers numbers(107);
    std::vector<std::uint8_t> bytes;
    // The spare room takes the overshoot of the last packet, whose mail text stays under 4,200
    // bytes.
    bytes.reserve(kPacketFileBytes + 8192);
    const auto append = [&](const auto& image) {
      bytes.insert(bytes.end(), image.begin(), image.end());
    };
    std::uint32_t created = 1798833029; // 2027-01-01 18:30:29 UTC
    const std::string body_words[] = {"the",     "file", "list",    "arrived",
                                      "from",    "node", "sysop",   "KESTREL",
                                      "Caf\x82", "door", "archive", "update"};
    // The size is tested between packets only, so the file ends with a whole packet, a little past
    // the limit.
    while (bytes.size() < kPacketFileBytes) {
      const unsigned kind = numbers.below(100);
      // Times never go back from one packet to the next, but two packets may share one.
      created += numbers.below(40);
      outbound::PacketHeader header;
      header.to_node = static_cast<std::uint16_t>(1 + numbers.below(32767));
      header.to_user = 1;
      header.from_node = 1801;
      header.from_user = 1;
      header.created = created;
      outbound::RequestRecord request;
      request.bbs_name = "Osprey Point BBS";
      request.to_network = "KESTREL";
      request.from_network = "KESTREL";
      request.to_node = header.to_node;
      request.to_user = 1;
      request.from_node = 1801;
      request.from_user = 1;
      std::vector<std::uint16_t> nodes;
      std::string mail;
      // The shares are about 80 in 100 file and list requests, 8 FDL requests, 7 files sent and 5
      // e-mails. A third of the first group asks for a list.
      if (kind < 80) {
        header.main_type = static_cast<std::uint16_t>(outbound::MainType::file_service);
        header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::file_request);
        const bool list = numbers.below(3) == 0;
        request.file_name = list ? "L" : fixture::printf_text("FILE%04u.ZIP", numbers.below(10000));
        request.kind = static_cast<std::uint16_t>(list ? outbound::RequestKind::file_list
                                                       : outbound::RequestKind::file_or_key);
        request.request_code = 40;
      } else if (kind < 88) {
        header.main_type = static_cast<std::uint16_t>(outbound::MainType::email_or_fdl);
        header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::fdl_request);
        request.description = "Alex Marsh";
        request.fdl = static_cast<std::int16_t>(100 + numbers.below(300));
        request.fdl_add = static_cast<std::uint16_t>(numbers.below(2));
        request.request_code = 4;
      } else if (kind < 95) {
        // The addressees stand in the node list after the header instead. The request record keeps
        // the node drawn earlier, as it was copied before this line.
        header.to_node = 0;
        header.main_type = static_cast<std::uint16_t>(outbound::MainType::file_service);
        header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::file_sent);
        const unsigned count = 1 + numbers.below(40);
        for (unsigned i = 0; i < count; ++i) {
          nodes.push_back(static_cast<std::uint16_t>(1 + numbers.below(32767)));
        }
        request.file_name = fixture::printf_text("TELIX%03u.ZIP", numbers.below(1000));
        request.description = "A terminal program for DOS, with scripts";
        request.kind = static_cast<std::uint16_t>(outbound::RequestKind::file_send);
        request.fdl = -1;
      } else {
        header.main_type = static_cast<std::uint16_t>(outbound::MainType::email_or_fdl);
        header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::email);
        // The literals are split after \x03 because a hex escape takes in all hex digits that
        // follow; "\x037" would be one character. The NUL that ends the title is added as a char,
        // since a literal converted to a string would stop at it.
        mail = std::string("\x03"
                           "7[\x03"
                           "1ORB \x03"
                           "2v.\x03"
                           "11.28-2 \x03"
                           "2E-Mail!\x03"
                           "7]") +
               '\0' + "Alex Marsh #1@1801\r\n" + "Fri Jan  1 18:30:29 2027\r";
        if (numbers.below(2) == 0) {
          mail += "\x04"
                  "0R WWIV-NET 5.7 - 01/01/27 18:31:02 KESTREL ->344\r\n";
        }
        const unsigned length = 1000 + numbers.below(3000);
        std::string line;
        // The mail grows only when a full line is added, so the loop cannot end with words left
        // over in the unfinished line. The target is 1,000 to 3,999 bytes, passed by less than one
        // line before the closing rule is added.
        while (mail.size() < length) {
          line += body_words[numbers.below(12)];
          if (line.size() > 60) {
            mail += line + "\r\n";
            line.clear();
          } else {
            line += ' ';
          }
        }
        mail += std::string("\x03"
                            "6") +
                std::string(77, '-') + "\r\n\n";
      }
      // Counts nodes, not bytes, and is 0 for packets without a list.
      header.list_length = static_cast<std::uint16_t>(nodes.size());
      // An empty mail text marks the packets whose payload is the request record. The node list is
      // not part of this length.
      header.payload_length =
          static_cast<std::uint32_t>(mail.empty() ? outbound::RequestRecord::kSize : mail.size());
      // The order is header, node list, payload. It must agree with the two lengths above, or
      // every later packet would be read from the wrong place.
      append(header.encode());
      for (const std::uint16_t node : nodes) {
        append(bbsdata::NodeIndexRecord{node}.encode());
      }
      if (mail.empty()) {
        append(request.encode());
      } else {
        bytes.insert(bytes.end(), mail.begin(), mail.end());
      }
    }
    fixture::write_bytes(folder / "P-ORB-1.NET", bytes);
  });
}

fs::path demo_set(const fs::path& data) {
  return ensure_set(data / "demo", [](const fs::path& folder) {
    // The time is that of the writing; a set that is kept is not brought up to date on later runs.
    fixture::BbsPlan plan = fixture::demo_bbs(std::time(nullptr));
    plan.max_dirs = 1000;
    // Adds shelves after the demo's own directories, numbered by their index, until there are
    // 1,000.
    for (int dir = static_cast<int>(plan.directories.size()); dir < 1000; ++dir) {
      fixture::DirectoryPlan directory;
      directory.name = "Shelf " + std::to_string(dir);
      directory.dir_file = directory_name(dir);
      directory.path = "C:\\BBS\\FILES\\" + directory_name(dir) + "\\";
      fixture::FilePlan file;
      file.name = fixture::printf_text("SHELF%03d.ZIP", dir % 1000);
      file.description = "A file on shelf " + std::to_string(dir);
      file.size = 1000;
      directory.files.push_back(file);
      plan.directories.push_back(std::move(directory));
    }
    fixture::write_bbs(plan, folder);
    // Makes sure that the other networks' directories exist; create_directories accepts those
    // already there.
    for (const bbsdata::NetworkRecord& other : plan.other_networks) {
      fs::create_directories(fixture::host_path(folder, other.directory));
    }
  });
}

fixture::BbsPlan crowded_plan() {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.nodes.clear();
  plan.received_lists.clear();
  for (int node = 1; node <= kCrowdNodes; ++node) {
    plan.nodes.push_back({static_cast<std::uint16_t>(node),
                          fixture::printf_text("555-%03d-%04d", node % 1000, node),
                          "Kestrel System " + std::to_string(node)});
  }
  plan.max_log = 200;
  fixture::DirectoryPlan& shelf = plan.directories.at(2); // KESTFILE, FDL 300's directory
  shelf.files.clear();
  for (int entry = 0; entry < kNewFdlFiles; ++entry) {
    fixture::FilePlan file;
    file.name = fixture::printf_text("NEW%05d.ZIP", entry);
    file.description = "New release " + std::to_string(entry);
    file.size = 100;
    // From 950,000,000 to 950,000,099, all above the mark of 900,000,000, so every file is new to
    // the FDL, the reverse of fdl_set.
    file.upload_time = 950'000'000U + static_cast<std::uint32_t>(entry);
    shelf.files.push_back(std::move(file));
  }
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.hosted) {
      fdl.mark = 900'000'000U;
    }
  }
  return plan;
}

fs::path crowded_set(const fs::path& data, int extra_files) {
  return ensure_set(
      data / fixture::printf_text("crowded-%d", extra_files),
      [extra_files](const fs::path& folder) {
        const fixture::BbsPlan plan = crowded_plan();
        fixture::write_bbs(plan, folder);
        const fs::path net = fixture::host_path(folder, plan.net_dir);
        for (int i = 0; i < extra_files; ++i) {
          // Even numbers give packets such as s00002.net, odd ones lists such as L10003.FTS. The
          // list numbers start above kCrowdNodes, so none belongs to a node of the plan.
          const std::string name = i % 2 == 0 ? fixture::printf_text("s%05d.net", i)
                                              : fixture::printf_text("L%d.FTS", 10000 + i);
          fixture::write_bytes(net / name, std::string_view("x"));
        }
        // Needs the mark file that write_bbs has put there; copy_file throws when it is missing.
        fs::copy_file(net / "FDL300.MRK", net / kCrowdMarkCopy);
        // The fixture's sender looks through its directory for the job file;
        // this one takes it by the name the program gives it, so that the
        // sender's own work does not grow with the directory either.
        const fs::path jobs = folder / "herald-jobs";
        fs::create_directories(jobs);
        // The script takes the first number without an .args file, so after jobs 1 and 2 it writes
        // 3.args, 3.cwd and 3.job. It must be started in the directory that holds the job file, as
        // it copies that by bare name; the single quotes stop the shell from expanding the dollar
        // signs. The jobs path is quoted the same way and so must not contain a single quote.
        fixture::write_bytes(
            net / "HERALD.EXE",
            "#!/bin/sh\n"
            "jobs='" +
                jobs.string() +
                "'\n"
                "n=1\n"
                "while [ -e \"$jobs/$n.args\" ]; do n=$((n + 1)); done\n"
                "for arg in \"$@\"; do printf '%s\\n' \"$arg\"; done > \"$jobs/$n.args\"\n"
                "pwd -P > \"$jobs/$n.cwd\"\n"
                "cp 'ORB$$$$$.TMP' \"$jobs/$n.job\"\n");
        // Adds the owner's rights, execution included, to those the file already has, so that the
        // script can be started.
        fs::permissions(net / "HERALD.EXE", fs::perms::owner_all, fs::perm_options::add);
      });
}

BbsFolders bbs_folders(const fs::path& root) {
  // The DOS paths are fixed here rather than read from a plan, so the plans behind these sets must
  // keep to them.
  return {fixture::host_path(root, "C:\\BBS\\"), fixture::host_path(root, "C:\\BBS\\DATA\\"),
          fixture::host_path(root, "C:\\BBS\\KESTREL\\")};
}

} // namespace bench
