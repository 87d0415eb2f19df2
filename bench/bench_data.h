// The data the benchmarks run on, written by the project's fixture writer under one data
// folder and kept there for later runs: each set lies in a folder of its own with a stamp
// naming its version, and is written again when the stamp is missing or older.
#pragma once

#include "fixture/fixture_bbs.h"

#include <filesystem>
#include <string>

namespace bench {

namespace fs = std::filesystem;

// The text the viewer pages through: 256 MiB of mixed lines (empty ones, file list lines,
// lines of two to five reads), CR LF and LF line ends.
inline constexpr const char* kTextName = "TEXT256.TXT";
fs::path text_file_set(const fs::path& data);

// A BBS of 1,000 directories of 1,000 entries each: nine files in ten on disk, named in
// small letters while the databases name them in capitals. Drive C: is the folder given.
inline constexpr int kDirectories = 1000;
inline constexpr int kEntriesPerDirectory = 1000;
fs::path file_list_set(const fs::path& data);
// BBSs of the same million entries in fewer, larger directories, for the peak memory of
// the list build: 100 directories of 10,000 entries, and 10 of 100,000. DIRLIST.FTS lists
// every directory.
fs::path file_list_set(const fs::path& data, int directories, int entries_per_directory);
// The DIRLIST.FTS lines that list the first `count` directories.
std::vector<std::string> dirlist_of_first(int count);

// A BBS whose network has 32,767 nodes, 2,000 of them with a received list in the list
// directory (C:\BBS\FILES\SYSOP\) and the first 1,000 of those also in C:\BBS\FILES\HALF\;
// MAX_LOG 200 and a network log of 200 lines, kept as KESTREL.ORG to start each run from.
inline constexpr int kNetworkNodes = 32767;
inline constexpr int kReceivedLists = 2000;
inline constexpr const char* kHalfListDir = "C:\\BBS\\FILES\\HALF\\";
fs::path network_set(const fs::path& data);
fixture::BbsPlan network_plan();

// ALLOW.DAT of 10,000,000 sorted records, "f0000000.zip" to "f9999999.zip".
inline constexpr long kAllowRecords = 10'000'000;
fs::path allow_set(const fs::path& data);
std::string allow_name(long index);

// A BBS that hosts FDL 300 on a directory of 65,535 entries, all uploaded before the FDL's
// date mark, so that processing it finds nothing new.
inline constexpr int kFdlEntries = 65535;
fs::path fdl_set(const fs::path& data);

// An outbound packet file P-ORB-1.NET of 107 MB as a busy network directory collects it:
// file and list requests, FDL adds and drops, files sent to node lists of up to 40 nodes,
// and e-mail of one to four KB, some with the routing line the network software inserts.
inline constexpr std::uint64_t kPacketFileBytes = 107'000'000;
fs::path packet_set(const fs::path& data);

// The demo BBS with its directories grown to 1,000.
fs::path demo_set(const fs::path& data);

// A BBS whose network has 1,000 nodes and none of their lists, and which hosts FDL 300 on a
// directory of 100 files newer than its mark; with `extra_files` more files in its network
// directory (packets and lists in either case). The mark is kept as FDL300.ORG too, to start
// each run from.
inline constexpr int kCrowdNodes = 1000;
inline constexpr int kNewFdlFiles = 100;
inline constexpr const char* kCrowdMarkCopy = "FDL300.ORG";
fixture::BbsPlan crowded_plan();
fs::path crowded_set(const fs::path& data, int extra_files);

// The host folders of the FDL and demo sets' BBS, whose drive C: is `root`: the main
// directory C:\BBS\, the data directory C:\BBS\DATA\ and the network's C:\BBS\KESTREL\.
struct BbsFolders {
  fs::path main;
  fs::path data;
  fs::path net;
};
BbsFolders bbs_folders(const fs::path& root);

} // namespace bench
