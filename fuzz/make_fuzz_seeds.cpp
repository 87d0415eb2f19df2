// Writes the seed corpora of the fuzz targets: the files of the standard fixture BBS and of
// the demo BBS, as the fixture writer makes them, one folder per target.
//
//   make_fuzz_seeds <corpus folder>
//
// The corpora are committed; run this again when the fixture writer changes what it writes.
#include "fixture/demo_bbs.h"
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "outbound/packet_records.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One BBS tree the seeds are taken from.
struct SeedBbs {
  std::string label;
  fixture::BbsPlan plan;
  fs::path root;
};

// A target's corpus folder and the files of a tree that seed it.
struct SeedSource {
  const char* target;
  fs::path (*folder)(const SeedBbs&);
  std::vector<std::string> names; // file names, or "*.EXT" for every file with that extension
};

fs::path main_dir(const SeedBbs& bbs) {
  return fixture::host_path(bbs.root, bbs.plan.main_dir);
}
fs::path data_dir(const SeedBbs& bbs) {
  return fixture::host_path(bbs.root, bbs.plan.data_dir);
}
fs::path net_dir(const SeedBbs& bbs) {
  return fixture::host_path(bbs.root, bbs.plan.net_dir);
}
fs::path alt_dir(const SeedBbs& bbs) {
  return fixture::host_path(bbs.root, fixture::alt_path_of(bbs.plan));
}

const std::vector<SeedSource> kSources = {
    {"config_dat", main_dir, {"CONFIG.DAT"}},
    {"networks_dat", data_dir, {"NETWORKS.DAT"}},
    {"dirs_dat", data_dir, {"DIRS.DAT"}},
    {"dir_database", data_dir, {"*.DIR"}},
    {"allow_dat", data_dir, {"ALLOW.DAT"}},
    {"dirlist_fts", net_dir, {"DIRLIST.FTS"}},
    {"zendar_cfg", net_dir, {"ZENDAR.CFG"}},
    {"fbackhdr_net", net_dir, {"FBACKHDR.NET"}},
    {"bbsdata_net", net_dir, {"BBSDATA.NET"}},
    {"bbsdata_ind", net_dir, {"BBSDATA.IND"}},
    {"received_list", alt_dir, {"*.FTS"}},
    {"text_viewer", net_dir, {"*.NWS", "SUBS.LST", "SUBS.FDL", "KESTREL.LOG"}},
    {"save_config", net_dir, {"ZENDAR.CFG"}},
    {"fdldata_fdl", net_dir, {"FDLDATA.FDL"}},
};

bool wanted(const fs::path& file, const std::vector<std::string>& names) {
  const std::string name = file.filename().string();
  for (const std::string& pattern : names) {
    if (pattern.starts_with("*") ? name.ends_with(pattern.substr(1)) : name == pattern) {
      return true;
    }
  }
  return false;
}

void copy_seeds(const SeedBbs& bbs, const fs::path& corpus) {
  for (const SeedSource& source : kSources) {
    const fs::path folder = source.folder(bbs);
    if (!fs::is_directory(folder)) {
      continue;
    }
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file() && wanted(entry.path(), source.names)) {
        files.insert(entry.path());
      }
    }
    fs::create_directories(corpus / source.target);
    for (const fs::path& file : files) {
      fixture::write_bytes(corpus / source.target / (bbs.label + "-" + file.filename().string()),
                           fixture::read_bytes(file));
    }
  }
}

// Names as the command line, the request form and the databases give them.
void write_name_seeds(const std::vector<SeedBbs>& trees, const fs::path& corpus) {
  std::set<std::string> names = {"README", "*.ZIP", "C:\\FILES\\A.ZIP", ".PROFILE", "A:B"};
  for (const SeedBbs& bbs : trees) {
    for (const fixture::DirectoryPlan& directory : bbs.plan.directories) {
      for (const fixture::FilePlan& file : directory.files) {
        names.insert(file.name);
        names.insert(fixture::padded_name(file.name));
      }
    }
  }
  fs::create_directories(corpus / "file_names");
  int index = 0;
  for (const std::string& name : names) {
    fixture::write_bytes(corpus / "file_names" / fixture::printf_text("name-%03d", index++), name);
  }
}

// Command lines of a nightly event, the arguments separated by NUL bytes.
void write_command_line_seeds(const fs::path& corpus) {
  const std::vector<std::vector<std::string>> lines = {
      {"/L12"},
      {"-k312", "/Q"},
      {"/RFOO.ZIP@12", "/RREADME@1200"},
      {"/SC:\\FILES\\A.ZIP@12", "/Sc:\\files\\a.zip@&nodes.lst"},
      {"/PC:\\FILES\\A.ZIP#300", "/Pc:\\files\\a.zip##3"},
      {"/A100", "/D200", "/F", "/F300"},
      {"/MC:\\MAIL.TXT@12", "/MC:\\MAIL.TXT@&FRIENDS.LST", "/~C:\\MAIL.TXT"},
      {"/Q", "/L5", "/X", "/Sc:\\my-file.zip@5"},
  };
  fs::create_directories(corpus / "command_line");
  int index = 0;
  for (const std::vector<std::string>& arguments : lines) {
    std::string joined;
    for (const std::string& argument : arguments) {
      joined += (joined.empty() ? "" : std::string(1, '\0')) + argument;
    }
    fixture::write_bytes(corpus / "command_line" / fixture::printf_text("line-%02d", index++),
                         joined);
  }
}

// FDL.CFG, the date mark and the subscriber list of the hosted FDL 300, as three parts of
// one length.
void write_fdl_processing_seeds(const SeedBbs& bbs, const fs::path& corpus) {
  std::vector<std::string> parts;
  std::size_t longest = 0;
  for (const char* name : {"FDL.CFG", "FDL300.MRK", "F300.NET"}) {
    parts.push_back(fixture::text_if_there(net_dir(bbs) / name));
    longest = std::max(longest, parts.back().size());
  }
  if (parts[0].empty()) {
    return;
  }
  // The mark keeps its number first; blanks after it end the number. Without a mark of its
  // own the seed gets one from before every upload, so that its files are sent.
  if (parts[1].empty()) {
    parts[1] = "0";
  }
  std::string seed;
  for (std::string& part : parts) {
    part.resize(longest, part.ends_with("\n") ? '\n' : ' ');
    seed += part;
  }
  fs::create_directories(corpus / "fdl_processing");
  fixture::write_bytes(corpus / "fdl_processing" / (bbs.label + "-FDL300"), seed);
}

// The names of the received lists after their "L", separated by NUL bytes.
void write_list_name_seeds(const SeedBbs& bbs, const fs::path& corpus) {
  std::string seed;
  if (fs::is_directory(alt_dir(bbs))) {
    for (const auto& entry : fs::directory_iterator(alt_dir(bbs))) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("L") && name.ends_with(".FTS")) {
        seed += (seed.empty() ? "" : std::string(1, '\0')) + name.substr(1, name.size() - 5);
      }
    }
  }
  fs::create_directories(corpus / "list_ages");
  fixture::write_bytes(corpus / "list_ages" / (bbs.label + "-lists"), seed);
}

// ZENDAR.CFG and FDL.CFG of a tree as one input, both halves of one length.
void write_fdl_line_seeds(const SeedBbs& bbs, const fs::path& corpus) {
  const fs::path zendar = net_dir(bbs) / "ZENDAR.CFG";
  const fs::path hosted = net_dir(bbs) / "FDL.CFG";
  if (!fs::exists(zendar) || !fs::exists(hosted)) {
    return;
  }
  std::string first = fixture::read_text(zendar);
  std::string second = fixture::read_text(hosted);
  while (first.size() < second.size()) {
    first += "\r\n";
  }
  while (second.size() < first.size()) {
    second += '\n';
  }
  fs::create_directories(corpus / "fdl_lines");
  fixture::write_bytes(corpus / "fdl_lines" / (bbs.label + "-ZENDAR-FDL"), first + second);
}

// Inputs of the dump: a byte that picks the file's name (its place in the target's list of
// names), then the file. The tree's binary files, a file-request packet and a sender job.
void write_dump_seeds(const SeedBbs& bbs, const fs::path& corpus) {
  struct DumpSeed {
    std::uint8_t name;
    fs::path (*folder)(const SeedBbs&);
    const char* file;
  };
  const DumpSeed seeds[] = {
      {2, net_dir, "BBSDATA.NET"}, {3, net_dir, "BBSDATA.IND"}, {4, net_dir, "FDLDATA.FDL"},
      {5, data_dir, "ALLOW.DAT"},  {6, main_dir, "CONFIG.DAT"}, {7, data_dir, "NETWORKS.DAT"},
      {8, data_dir, "DIRS.DAT"},
  };
  fs::create_directories(corpus / "file_dump");
  const auto write = [&](std::uint8_t name, const std::string& label,
                         const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> seed{name};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    fixture::write_bytes(corpus / "file_dump" / (bbs.label + "-" + label), seed);
  };
  for (const DumpSeed& seed : seeds) {
    const fs::path file = seed.folder(bbs) / seed.file;
    if (fs::exists(file)) {
      write(seed.name, seed.file, fixture::read_bytes(file));
    }
  }
  for (const auto& entry : fs::directory_iterator(data_dir(bbs))) {
    if (entry.path().extension() == ".DIR") {
      write(9, entry.path().filename().string(), fixture::read_bytes(entry.path()));
    }
  }
  outbound::RequestRecord request;
  request.file_name = "FILES.ZIP";
  request.kind = static_cast<std::uint16_t>(outbound::RequestKind::file_or_key);
  request.bbs_name = bbs.plan.bbs_name;
  request.to_network = "KESTREL";
  request.from_network = "KESTREL";
  request.to_node = 12;
  request.to_user = 1;
  request.from_node = bbs.plan.node;
  request.from_user = 1;
  request.request_code = 40;
  outbound::PacketHeader header;
  header.to_node = 12;
  header.to_user = 1;
  header.from_node = bbs.plan.node;
  header.from_user = 1;
  header.main_type = static_cast<std::uint16_t>(outbound::MainType::file_service);
  header.created = 1'700'000'000;
  header.payload_length = outbound::RequestRecord::kSize;
  header.handler = static_cast<std::uint16_t>(outbound::HandlerCode::file_request);
  const auto append = [](std::vector<std::uint8_t>& bytes, const auto& encoded) {
    bytes.insert(bytes.end(), encoded.begin(), encoded.end());
  };
  std::vector<std::uint8_t> packet;
  append(packet, header.encode());
  append(packet, request.encode());
  write(0, "P-ORB-1.NET", packet);
  // The job: the header with a list of two nodes (12 and 34), then the request record.
  header.list_length = 2;
  std::vector<std::uint8_t> job;
  append(job, header.encode());
  append(job, std::vector<std::uint8_t>{12, 0, 34, 0});
  append(job, request.encode());
  write(1, "ORB-JOB", job);
}

} // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds <corpus folder>\n");
    return 2;
  }
  try {
    const fs::path corpus = argv[1];
    // The demo dates its files back from a fixed moment, so the seeds do not change from
    // one run to the next.
    constexpr std::time_t kDemoNow = 1'700'000'000;
    std::vector<SeedBbs> trees = {{"standard", fixture::standard_bbs(), {}},
                                  {"demo", fixture::demo_bbs(kDemoNow), {}}};
    std::vector<fixture::TempTree> roots(trees.size());
    for (std::size_t i = 0; i < trees.size(); ++i) {
      trees[i].root = roots[i].root();
      fixture::write_bbs(trees[i].plan, trees[i].root);
      copy_seeds(trees[i], corpus);
      write_fdl_line_seeds(trees[i], corpus);
      write_fdl_processing_seeds(trees[i], corpus);
      write_list_name_seeds(trees[i], corpus);
      write_dump_seeds(trees[i], corpus);
    }
    write_name_seeds(trees, corpus);
    write_command_line_seeds(corpus);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.what());
    return 1;
  }
  return 0;
}
