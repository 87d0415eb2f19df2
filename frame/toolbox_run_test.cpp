// Whole runs of orb --dump on fixture trees: every binary file of the demo BBS and of a run
// of its commands decodes, the JSON parses, a torn packet file is reported with its
// offset, and nothing of the tree changes.
#include "demo_bbs.h"
#include "fixture_bbs.h"
#include "fixture_files.h"
#include "orb_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every file and directory under root with its permissions and content: equal states
// mean nothing was written, created, removed or changed in mode.
std::map<std::string, std::string> tree_state(const fs::path& root) {
  // Keys are paths relative to the root and values are "mode:content", with the mode in decimal:
  // an empty file of mode 0644 gives "420:". The map sorts its keys, so the order in which the
  // directories are walked does not matter.
  std::map<std::string, std::string> state;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // symlink_status takes the mode of a link itself, not of what it points to.
    const auto mode = static_cast<unsigned>(entry.symlink_status().permissions());
    std::string value = std::to_string(mode) + ":";
    if (entry.is_regular_file()) {
      value += fixture::read_text(entry.path());
    }
    state[fs::relative(entry.path(), root).string()] = value;
  }
  return state;
}

// The names --dump knows a format by.
bool is_binary_file_name(const fs::path& file) {
  std::string name = file.filename().string();
  // Names are compared in upper case, so either case on disk matches. The parameter is an unsigned
  // char because toupper is undefined for negative values.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  static const std::array<std::string, 8> kNames = {"ORB$$$$$.TMP", "BBSDATA.NET", "BBSDATA.IND",
                                                    "FDLDATA.FDL",  "ALLOW.DAT",   "CONFIG.DAT",
                                                    "NETWORKS.DAT", "DIRS.DAT"};
  // rfind with position 0 tests the start of the name only. The length test on the last condition
  // asks for something before ".DIR".
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end() ||
         name.rfind("P-ORB-", 0) == 0 ||
         (name.size() > 4 && name.substr(name.size() - 4) == ".DIR");
}

std::vector<std::string> binary_files(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && is_binary_file_name(entry.path())) {
      files.push_back(entry.path().string());
    }
  }
  // Directory iteration has no fixed order; sorting gives --dump the same order of arguments for
  // the same tree.
  std::sort(files.begin(), files.end());
  return files;
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  // The next search starts one character after the last match, so overlapping matches count: "aa"
  // is found twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// Runs a short Python program on a file of JSON lines (one document per line) and gives
// what it prints, or nullopt when python3 cannot be run.
std::optional<std::string> python_on_json(const fs::path& json_file, const std::string& program) {
  // The program and the path stand in single quotes for the shell, so neither may hold one; the
  // programs here use double quotes. With 2>&1 a Python traceback becomes part of the result and
  // shows up in the failed comparison.
  const std::string command = "python3 -c '" + program + "' '" + json_file.string() + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return std::nullopt;
  }
  std::string out;
  std::array<char, 4096> block{};
  while (std::size_t got = std::fread(block.data(), 1, block.size(), pipe)) {
    out.append(block.data(), got);
  }
  const int status = ::pclose(pipe);
  // popen starts a shell, so it succeeds even without python3; the shell then exits with 127. Any
  // other failure returns the output, so broken JSON fails the test instead of skipping the check.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    return std::nullopt;
  }
  return out;
}

// Each line parsed as one JSON document: the number of documents, of packets and of
// problems.
const std::string kJsonSummary =
    "import json,sys\n"
    "docs=[json.loads(l) for l in open(sys.argv[1], encoding=\"utf-8\")]\n"
    "print(len(docs), sum(len(d.get(\"packets\", [])) for d in docs),"
    " sum(len(d[\"problems\"]) for d in docs))\n";

TEST(DumpRun, EveryFileOfTheDemoAndOfItsCommandsDecodesAndNothingChanges) {
  fixture::TempTree tree;
  const fs::path drive_c = tree.root() / "c";
  fixture::write_demo_bbs(drive_c, std::time(nullptr));
  // The mail text has to exist before the run, since the /M command below sends it.
  fixture::write_lines(drive_c / "BBS" / "MAIL.TXT", {"Hello from the demo", "Second line"});
  const fixture::OrbRun commands = fixture::run_orb(
      drive_c / "BBS", drive_c,
      {"/Q", "/L344", "/K344", "/RFOO.ZIP@344", "/A100", "/D100",
       "/Sc:\\bbs\\files\\comm\\telix322.zip@344",
       "/Sc:\\bbs\\files\\comm\\qmodem5.zip@&friends.lst", "/Mc:\\bbs\\mail.txt@344",
       "/Pc:\\bbs\\files\\comm\\telix322.zip#250", "/F"});
  ASSERT_EQ(commands.exit_code, 0) << commands.output;

  std::vector<std::string> files = binary_files(drive_c);
  for (const auto& entry : fs::directory_iterator(drive_c / "herald-jobs")) {
    if (entry.path().extension() == ".job") {
      // These names are not matched by is_binary_file_name, so they are added by hand.
      files.push_back(entry.path().string()); // known by its content only
    }
  }
  const auto packets = fixture::read_packets(drive_c / "BBS" / "KESTREL" / "P-ORB-1.NET");
  ASSERT_TRUE(packets.has_value());
  // A lower bound on the packets, so that the counts compared below cannot agree on an almost
  // empty file.
  ASSERT_GE(packets->size(), 6u);
  // Taken after the commands, which do change the tree, and before the first dump, so one
  // comparison at the end covers both the plain and the JSON run.
  const auto before = tree_state(drive_c);

  std::vector<std::string> arguments = {"--dump"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  const fixture::OrbRun plain = fixture::run_orb(tree.root(), drive_c, arguments);
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
  EXPECT_EQ(count(plain.output, "problem:"), 0) << plain.output;
  // The first "file: " opens the output with no newline before it, so three files would give two
  // matches.
  EXPECT_EQ(count(plain.output, "\nfile: "), static_cast<int>(files.size()) - 1);
  EXPECT_EQ(count(plain.output, "format: \"unknown\""), 0) << plain.output;
  EXPECT_EQ(count(plain.output, "\npackets["), static_cast<int>(packets->size()));
  // Each format must turn up at least once, which shows that the commands left a file of every
  // kind to decode.
  for (const char* format :
       {"packets", "sender job", "node list", "node index", "FDL catalogue", "file database",
        "file name table", "system configuration", "network list", "directory list"}) {
    EXPECT_GT(count(plain.output, std::string("format: \"") + format + "\""), 0) << format;
  }
  // The doubled backslashes search for the escape as the dump prints it, the characters \x03, and
  // not for the control byte.
  EXPECT_GT(count(plain.output, "title: \"\\x037[\\x031ORB"), 0) << "the mail's title";
  EXPECT_GT(count(plain.output, "\"Hello from the demo\""), 0) << "the mail's text";

  // --json goes in right behind --dump, ahead of the files.
  arguments.insert(arguments.begin() + 1, "--json");
  const fixture::OrbRun json = fixture::run_orb(tree.root(), drive_c, arguments);
  EXPECT_EQ(json.exit_code, 0) << json.output;
  fixture::TempTree out;
  fixture::write_bytes(out.root() / "dump.json", json.output);
  const auto summary = python_on_json(out.root() / "dump.json", kJsonSummary);
  // Without python3 the JSON is not parsed, and the test still passes on its other checks.
  if (summary) {
    // For 12 files and 7 packets the expected text is "12 7 0" and a newline: one document per
    // file, and no problems.
    EXPECT_EQ(*summary,
              std::to_string(files.size()) + " " + std::to_string(packets->size()) + " 0\n");
  }

  EXPECT_EQ(tree_state(drive_c), before) << "--dump writes nothing";
}

TEST(DumpRun, TornPacketFileIsReportedWithItsOffset) {
  fixture::FixtureBbs bbs;
  const fixture::OrbRun requests = fixture::run_orb(bbs.main_dir(), bbs.root(), {"/L5", "/L6"});
  ASSERT_EQ(requests.exit_code, 0) << requests.output;
  const fs::path packet_file = bbs.net_file("P-ORB-1.NET");
  // Two requests make two packets of 232 bytes, 2 x 232 = 464. The offsets below rest on this
  // size, so a different one stops the test.
  ASSERT_EQ(fs::file_size(packet_file), 464u);
  // The cut falls inside the second packet: it starts at 232 and keeps 300 - 232 = 68 of its 232
  // bytes.
  fs::resize_file(packet_file, 300);
  const auto before = tree_state(bbs.root());

  const fixture::OrbRun plain =
      fixture::run_orb(bbs.net_dir(), bbs.root(), {"--dump", "P-ORB-1.NET"});
  EXPECT_EQ(plain.exit_code, 3) << plain.output;
  EXPECT_NE(plain.output.find("problem: at offset 232: torn: the packet's header gives 232 "
                              "bytes, 68 bytes remain"),
            std::string::npos)
      << plain.output;
  // Node 6 comes from /L6, the second request, so the header of the torn packet is still decoded
  // and shown.
  EXPECT_NE(plain.output.find("to_node: 6"), std::string::npos) << "the torn packet's header\n"
                                                                << plain.output;

  const fixture::OrbRun json =
      fixture::run_orb(bbs.net_dir(), bbs.root(), {"--dump", "--json", "P-ORB-1.NET"});
  EXPECT_EQ(json.exit_code, 3) << json.output;
  fixture::TempTree out;
  fixture::write_bytes(out.root() / "dump.json", json.output);
  const auto offset = python_on_json(
      out.root() / "dump.json",
      "import "
      "json,sys\nd=json.loads(open(sys.argv[1]).read())\nprint(d[\"problems\"][0][\"offset\"])");
  if (offset) {
    EXPECT_EQ(*offset, "232\n");
  }

  // The torn file alone gives exit code 3; with a file that cannot be read beside it, the code is
  // 1.
  const fixture::OrbRun missing =
      fixture::run_orb(bbs.net_dir(), bbs.root(), {"--dump", "P-ORB-1.NET", "NO-SUCH.NET"});
  EXPECT_EQ(missing.exit_code, 1) << missing.output;
  EXPECT_NE(missing.output.find("orb: cannot read NO-SUCH.NET"), std::string::npos);
  // The state was taken after the cut, so this covers all three dumps, including the one that
  // failed to read a file.
  EXPECT_EQ(tree_state(bbs.root()), before) << "--dump writes nothing";
}

} // namespace
