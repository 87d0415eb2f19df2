/*
 * Diagnoses an ORB installation and prints one report to standard output. run_check leads:
 * discover finds the main BBS directory from the start directory, read_system loads CONFIG.DAT and
 * NETWORKS.DAT, and the later steps test the files and directories these name. Report text goes
 * into one Check object passed by reference, while paths, the node number and settings go into the
 * globals orb, settings and bbsdata::bbs_data. The order of the steps matters, because later ones
 * read globals that earlier ones filled. A problem is noted and the run goes on, unless the main
 * BBS directory or CONFIG.DAT cannot be had.
 */
#include "toolbox/config_check.h"

#include "bbsdata/bbs_config.h"
#include "bbsdata/bbs_records.h"
#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_line_file.h"
#include "fdl/fdl_records.h"
#include "handlercfg/handler_config.h"
#include "kit/cp437_glyphs.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_find.h"
#include "platform/dos_path.h"
#include "platform/drive_hint.h"
#include "platform/environment_lookup.h"
#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "platform/text_lines.h"
#include "requests/list_ages.h"
#include "services/program_state.h"
#include "services/start_values.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace toolbox {

namespace {

// ZENDAR.CFG is read in pieces of at most this many characters, as chk_cfg reads it.
constexpr std::size_t kCfgPiece = 80;

// Gathers the report in memory; run_check writes it out in one go at the end. Only problem()
// raises the count, and that count decides between exit status 0 and 3, so a finding that should
// not fail the run goes through line().
class Check {
public:
  void line(const std::string& text) { out_ += text + "\n"; }
  // Joins the two parts as "problem: <what>; <hint>", so neither text should bring its own closing
  // punctuation or line break.
  void problem(const std::string& what, const std::string& hint) {
    out_ += "problem: " + what + "; " + hint + "\n";
    ++problems_;
  }
  [[nodiscard]] int problems() const { return problems_; }
  [[nodiscard]] const std::string& text() const { return out_; }

private:
  std::string out_;
  int problems_ = 0;
};

// Texts of the BBS's files are code page 437; the glyphs keep control bytes off the
// terminal.
std::string shown(const std::string& cp437) {
  return kit::cp437_to_utf8(cp437);
}

// Host paths as they are on disk, but a name holding control bytes does not reach the
// terminal with them.
std::string host_shown(std::string path) {
  // Each control byte becomes one '?', so the length stays the same. The cast to unsigned char
  // matters: with a signed char, the bytes of a UTF-8 name from 0x80 up would be negative, compare
  // below 0x20 and be replaced too.
  for (char& ch : path) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte < 0x20 || byte == 0x7F) {
      ch = '?';
    }
  }
  return path;
}

std::string drive_letter(int drive) {
  // Counts from zero: 0 gives "A" and 2 gives "C".
  return std::string(1, static_cast<char>('A' + drive));
}

std::string without_trailing_slash(std::string path) {
  // The size test keeps the root directory "/" from shrinking to an empty string.
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

// Gives the host path for a DOS path, or nullopt when it cannot be resolved. The trailing slash is
// taken off so that "C:\BBS\" shows as a plain directory name in the report.
std::optional<std::string> host_of(const std::string& dos) {
  const auto host = platform::resolve_dos_path(dos);
  if (!host) {
    return std::nullopt;
  }
  return without_trailing_slash(*host);
}

// stat follows links, so a link to a directory counts as one. A failed stat, for whatever reason,
// gives false.
bool is_directory(const std::string& host) {
  struct stat info {};
  return ::stat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular_file(const std::string& host) {
  struct stat info {};
  return ::stat(host.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Whether two host paths name the same directory (links and spellings followed).
bool fs_same(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// AT_EACCESS asks with the effective user and group, which decide real opens; plain access() would
// ask with the real ones.
bool may(const std::string& host, int mode) {
  return ::faccessat(AT_FDCWD, host.c_str(), mode, AT_EACCESS) == 0;
}

// Whether a file begins with the signature "MZ" of a DOS program.
bool starts_as_dos_program(const std::string& host) {
  // O_NONBLOCK keeps the open from waiting for a writer if the name turns out to be a FIFO.
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    return false;
  }
  // A file shorter than two bytes fails the read count and so is not taken for a DOS program.
  char signature[2] = {};
  const bool dos =
      ::read(fd, signature, sizeof signature) == 2 && signature[0] == 'M' && signature[1] == 'Z';
  ::close(fd);
  return dos;
}

// "C:\BBS\ (/srv/bbs/BBS)"
std::string with_host(const std::string& dos, const std::optional<std::string>& host) {
  return shown(dos) + " (" + (host ? host_shown(*host) : "on no mapped drive") + ")";
}

// The hint with the drive map's part in it, when the path's drive is not mapped or its root
// lies one level off the directory that holds the path.
std::string with_drive_hint(const std::string& hint, const std::string& dos) {
  // An empty string from drive_hint means there is nothing to add, and the hint goes out
  // unchanged.
  const std::string drive = platform::drive_hint(dos);
  return drive.empty() ? hint : hint + "; " + shown(drive);
}

// A directory a setting or a record names: one line when it exists, else a problem.
bool check_directory(Check& check, const std::string& label, const std::string& dos,
                     const std::string& hint) {
  // An unmapped drive and a missing directory end in the same problem; with_host tells them apart
  // by showing either "on no mapped drive" or the host path that was tried.
  const auto host = host_of(dos);
  if (host && is_directory(*host)) {
    check.line(label + ": " + with_host(dos, host));
    return true;
  }
  check.problem(label + " " + with_host(dos, host) + " is not a directory that exists",
                with_drive_hint(hint, dos));
  return false;
}

// A whole file through the shared access ORB reads with (read-only, deny-write).
std::optional<std::vector<std::uint8_t>> read_dos_file(const std::string& dos) {
  // nullopt means only that the open failed. An empty file gives an engaged, empty vector, so
  // callers must test the optional and not the size.
  const platform::OpenedFile file = platform::open_file(dos.c_str(), kOpenReadOnly | kOpenBinary);
  if (!file.ok()) {
    return std::nullopt;
  }
  const long length = platform::file_length(file.get());
  // A length of zero or below gives an empty buffer, which keeps a negative value from turning
  // into a huge size_t.
  std::vector<std::uint8_t> bytes(length > 0 ? static_cast<std::size_t>(length) : 0);
  std::size_t got = 0;
  // One read may return less than was asked, so the loop goes on from where the last one stopped.
  // With full reads, a file of 100000 bytes takes two: 61440, then 38560.
  while (got < bytes.size()) {
    const int read =
        sh_read(file.get(), bytes.data() + got,
                static_cast<unsigned>(std::min<std::size_t>(bytes.size() - got, 61440)));
    if (read <= 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  // Cuts the buffer to what was really read. Without it, a file that ended early would seem to go
  // on with zero bytes, and these would be decoded as records.
  bytes.resize(got);
  return bytes;
}

// Why read_dos_file gave nothing: a file that is there but cannot be opened is locked by
// another program (beyond the retries of the shared access) or not readable for this user.
std::string why_unread(const std::string& dos) {
  return exist(dos.c_str()) != 0 ? "cannot be read (another program holds it, or no permission)"
                                 : "does not exist";
}

// The whole file of that name in a DOS directory; nullopt after the problem is told: the
// file's name, where it lies and why it gave nothing.
std::optional<std::vector<std::uint8_t>> read_checked(Check& check, const std::string& directory,
                                                      const std::string& name,
                                                      const std::string& hint) {
  // The two parts are joined without a separator, so the directory must already end in one:
  // "C:\BBS\" and "CONFIG.DAT" give "C:\BBS\CONFIG.DAT". The other paths built from orb.netpath
  // and orb.data_path rely on the same rule.
  const std::string dos = directory + name;
  auto bytes = read_dos_file(dos);
  if (!bytes) {
    check.problem(name + " " + with_host(dos, host_of(dos)) + " " + why_unread(dos),
                  with_drive_hint(hint, dos));
  }
  return bytes;
}

// The lines of a text file as ORB's line readers take them; nullopt when it cannot be
// opened.
std::optional<std::vector<std::string>> read_lines(const std::string& dos, std::size_t limit) {
  const platform::OpenedStream stream = platform::open_stream(dos.c_str(), "r");
  if (!stream.ok()) {
    return std::nullopt;
  }
  // An empty file gives an engaged, empty list, which callers tell apart from nullopt, a file that
  // could not be opened.
  std::vector<std::string> lines;
  std::string line;
  while (platform::read_text_line(stream.get(), line, limit)) {
    // Takes off both characters of a DOS line end. A blank line stays in the list as an empty
    // string, so the parsers must accept one.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.pop_back();
    }
    lines.push_back(line);
  }
  return lines;
}

// Reads ZENDAR.CFG into the settings as chk_cfg does, every setting reset first (ALLOW_SSM
// keeps its value, as in the program); false when it cannot be opened.
bool read_zendar(const std::string& dos) {
  // The file is read before anything is reset, so when it cannot be opened the settings of an
  // earlier read stay in force.
  const auto lines = read_lines(dos, kCfgPiece);
  if (!lines) {
    return false;
  }
  const std::int16_t allow_ssm = settings.ALLOW_SSM;
  // run_check can come here twice, first for the start directory's file and then for the network
  // directory's. Without the reset, a setting found only in the first file would pass for one of
  // the second.
  settings = services::HandlerSettings{};
  settings.ALLOW_SSM = allow_ssm;
  for (const std::string& piece : *lines) {
    handlercfg::apply_cfg_line(piece);
  }
  return true;
}

// Looks at the drives from two sides: first the map as the platform built it, then the raw
// ORB_DRIVE_ variables, whose values may be unusable.
void check_drives(Check& check) {
  const platform::DriveMap& map = platform::drive_map();
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    if (!map.mapped(drive)) {
      continue;
    }
    const std::string letter = drive_letter(drive);
    if (platform::drive_ready(drive)) {
      check.line("drive " + letter + ": " + host_shown(map.root(drive)) + " (ready)");
    } else {
      check.problem("drive " + letter + ": " + host_shown(map.root(drive)) + " is not ready",
                    "ORB_DRIVE_" + letter + " must name the directory that was the drive's root");
    }
  }
  // Goes through every drive letter again and not just the mapped ones, since a bad value need not
  // show up in the map. ORB_DRIVE_C=/srv/bbs passes, ORB_DRIVE_C=bbs is a problem, and an unset
  // variable is skipped.
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    const std::string variable = "ORB_DRIVE_" + drive_letter(drive);
    const auto value = platform::env_value(variable.c_str());
    // The empty test must come first, because front() on an empty string is undefined.
    if (value && (value->empty() || value->front() != '/')) {
      check.problem(value->empty() ? variable + " is empty: ORB will not start"
                                   : variable + "=" + host_shown(*value) +
                                         " is not an absolute path: ORB will not start",
                    "give it the host directory that was the drive's root, or unset it");
    }
  }
}

// Start-up's discovery in the start directory; false when there is no configuration.
bool discover(Check& check) {
  // Sets orb.HOME_DIR for the whole program state, not just for this check; an empty result means
  // the current directory has no DOS path.
  orb.HOME_DIR = services::make_home_dir();
  char cwd[4096];
  // The host path is only for display. If getcwd fails, for instance because the path does not fit
  // the buffer, the report shows "?" and the check goes on.
  const std::string here = ::getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?";
  if (orb.HOME_DIR.empty()) {
    check.problem("the start directory " + host_shown(here) + " lies on no mapped drive",
                  "map the drive that holds the BBS with ORB_DRIVE_<letter>");
    return false;
  }
  check.line("start directory: " + shown(orb.HOME_DIR) + " (" + host_shown(here) + ")");
  // ZENDAR.CFG wins when both files are there. If it exists but cannot be read, discovery stops
  // instead of falling back to CONFIG.DAT, as the main directory it names would stay unknown.
  if (exist("ZENDAR.CFG") != 0) {
    if (!read_zendar("ZENDAR.CFG")) {
      check.problem("ZENDAR.CFG in the start directory " + why_unread("ZENDAR.CFG"),
                    "ORB reads its MAIN_BBS line to find the main BBS directory");
      return false;
    }
    check.line("configuration: ZENDAR.CFG in the start directory, whose MAIN_BBS names the "
               "main BBS directory");
  } else if (exist("CONFIG.DAT") != 0) {
    // CONFIG.DAT marks the main BBS directory itself, so the start directory serves as both.
    orb.MAIN_DIR = orb.HOME_DIR;
    check.line("configuration: CONFIG.DAT in the start directory, the main BBS directory");
  } else {
    check.problem("neither ZENDAR.CFG nor CONFIG.DAT in the start directory",
                  "start ORB in the main BBS directory or in the KESTREL directory");
    return false;
  }
  // Only the ZENDAR.CFG branch can get here with an empty MAIN_DIR: the other one copies HOME_DIR,
  // which was found not empty above.
  if (orb.MAIN_DIR.empty()) {
    check.problem("ZENDAR.CFG names no main BBS directory", "give it a line MAIN_BBS <directory>");
    return false;
  }
  return true;
}

// CONFIG.DAT, NETWORKS.DAT and the KESTREL record; false when CONFIG.DAT cannot be read.
bool read_system(Check& check) {
  const auto config_bytes =
      read_checked(check, orb.MAIN_DIR, "CONFIG.DAT",
                   "MAIN_BBS or the start directory must be the main BBS directory");
  if (!config_bytes) {
    return false;
  }
  // Copies no more than the smaller of the file and the syscfg buffer, so a longer file is cut off
  // and a shorter one leaves the rest of the buffer as it was.
  std::copy_n(config_bytes->begin(),
              std::min(config_bytes->size(), bbsdata::bbs_data.syscfg.size()),
              bbsdata::bbs_data.syscfg.begin());
  const bbsdata::ConfigRecord config = bbsdata::ConfigRecord::decode(bbsdata::bbs_data.syscfg);
  check.line("main BBS directory: " + with_host(orb.MAIN_DIR, host_of(orb.MAIN_DIR)));
  // A short file is a problem but does not end the run. The fields are used as decoded, so the
  // directory lines that follow may be wrong as a result of this one fault.
  if (config_bytes->size() < bbsdata::ConfigRecord::kSize) {
    check.problem("CONFIG.DAT holds " + std::to_string(config_bytes->size()) + " of 5660 bytes",
                  "it is not the BBS's CONFIG.DAT, or it was cut short");
  }
  // data_path must be set before NETWORKS.DAT is read below, and check_directories later looks for
  // DIRS.DAT in it.
  orb.bbs_name = config.bbs_name;
  orb.data_path = config.data_path;
  orb.sysop_path = config.sysop_path;
  check.line("BBS name: " + shown(orb.bbs_name));
  check.line("sysop: " + shown(config.sysop_name));
  check_directory(check, "data directory", orb.data_path,
                  "CONFIG.DAT names it; map its drive or copy it");
  check_directory(check, "download directory", orb.sysop_path,
                  "CONFIG.DAT names it; map its drive or copy it");
  // Kept for check_directories, which uses no more records of DIRS.DAT than this.
  bbsdata::bbs_data.max_dirs = config.max_dirs;

  const auto networks = read_checked(check, orb.data_path, "NETWORKS.DAT",
                                     "ORB needs the BBS's list of networks to find KESTREL");
  // Still true, because CONFIG.DAT was read: run_check then goes on with the directories and the
  // program log, and skips the network steps as long as orb.kestrel is 0.
  if (!networks) {
    return true;
  }
  bbsdata::bbs_data.net_networks = record::decode_all<bbsdata::NetworkRecord>(*networks);
  for (bbsdata::NetworkRecord& network : bbsdata::bbs_data.net_networks) {
    // Cuts the name at its first space, so "KESTREL  " becomes "KESTREL" and can match. Without a
    // space, find gives npos and the name stays whole. The loop variable is a reference, so the
    // stored list keeps the shortened name.
    network.name = network.name.substr(0, network.name.find(' '));
    const bool kestrel = platform::equal_ignoring_case(network.name, services::kNetworkName);
    check.line("network " + shown(network.name) + ": node " + std::to_string(network.node) +
               ", directory " + shown(network.directory) + (kestrel ? " (KESTREL)" : ""));
    // This is where the node number and network directory used by the later steps come from. The
    // loop does not stop at a match, so with two such entries the last one counts.
    if (kestrel) {
      orb.kestrel = 1;
      orb.thisnode = network.node;
      orb.net_sysnum = network.node;
      orb.netpath = network.directory;
    }
  }
  if (orb.kestrel == 0) {
    check.problem("NETWORKS.DAT names no network KESTREL", "ORB works only on KESTREL members");
  }
  return true;
}

// "N/A" marks a setting that is not in use and is matched exactly, capitals included. Any other
// value, even an empty one, must name a directory that exists.
void check_setting_dir(Check& check, const char* key, const std::string& value) {
  if (value == "N/A") {
    check.line(std::string("setting ") + key + ": N/A");
    return;
  }
  check_directory(check, std::string("setting ") + key, value,
                  "edit ZENDAR.CFG (Maintenence Menu, Edit ZENDAR.CFG)");
}

void check_setting_dir_file(Check& check, const char* key, const std::string& value) {
  if (value == "N/A") {
    check.line(std::string("setting ") + key + ": N/A");
    return;
  }
  // The setting holds a bare file name. With data_path "C:\BBS\DATA\" and the value "UPLOADS", the
  // file looked for is "C:\BBS\DATA\UPLOADS.DIR".
  const std::string database = orb.data_path + value + ".DIR";
  if (exist(database.c_str()) != 0) {
    check.line(std::string("setting ") + key + ": " + shown(value) + " (" + shown(database) + ")");
  } else {
    check.problem(std::string("setting ") + key + " " + shown(value) + ": no " + shown(database),
                  "name the .DIR file of the directory, without extension");
  }
}

// The network directory's ZENDAR.CFG, FBACKHDR.NET and HERALD.EXE, as chk_cfg reads them.
void check_handler_config(Check& check, const std::string& main_dir_read) {
  check_directory(check, "network directory", orb.netpath,
                  "NETWORKS.DAT names it; map its drive or copy it");
  check.line("node number: " + std::to_string(orb.thisnode));
  const std::string zendar = orb.netpath + "ZENDAR.CFG";
  // The call is needed for its effect too: on success, settings holds this file's values, and
  // MAIN_BBS may replace orb.MAIN_DIR. On failure the lines below report the values already held.
  // The exist test then separates a file that cannot be read from one that is not there.
  if (!read_zendar(zendar) && exist(zendar.c_str()) != 0) {
    check.problem("ZENDAR.CFG in the network directory " + why_unread(zendar),
                  "ORB would write a default one over it at its next start");
  } else if (exist(zendar.c_str()) == 0) {
    check.problem("no ZENDAR.CFG in the network directory",
                  "ORB writes a default one at its next start; check it afterwards");
  } else {
    check.line("ZENDAR.CFG: " + with_host(zendar, host_of(zendar)));
  }
  // One directory may be spelt two ways (a DOS path and a host path without a drive map):
  // what counts is the host directory each leads to.
  const auto main_host = host_of(orb.MAIN_DIR);
  const auto read_host = host_of(main_dir_read);
  // Device and inode decide when the directory exists. If it does not, or either path cannot be
  // resolved, there is nothing to stat and the DOS spellings are compared instead, ignoring case.
  const bool same_directory = main_host && read_host && is_directory(*main_host)
                                  ? fs_same(*main_host, *read_host)
                                  : platform::equal_ignoring_case(orb.MAIN_DIR, main_dir_read);
  if (!same_directory) {
    check.problem("MAIN_BBS of the network directory's ZENDAR.CFG is " + shown(orb.MAIN_DIR) +
                      ", but CONFIG.DAT was read from " + shown(main_dir_read),
                  "both must name the main BBS directory");
  }
  check_setting_dir(check, "MAIN_BBS", orb.MAIN_DIR);
  check.line("setting MAX_LOG: " + std::to_string(settings.MAX_LOG));
  if (settings.LOG_PATH.empty()) {
    check.line("setting LOG_PATH: empty (KESTREL.LOG in the current directory)");
  } else {
    check_setting_dir(check, "LOG_PATH", settings.LOG_PATH);
  }
  check.line("setting VERBOSE: " + std::to_string(settings.vb));
  check.line("setting LIST_FILE: " + shown(settings.list_file));
  check_setting_dir(check, "LIST_PATH", settings.list_path);
  // The list's path needs both halves, so it is looked for only when neither setting is "N/A".
  if (settings.list_file != "N/A" && settings.list_path != "N/A") {
    const std::string list = settings.list_path + settings.list_file;
    if (exist(list.c_str()) == 0) {
      check.problem("the pre-built list " + with_host(list, host_of(list)) + " does not exist",
                    "build it (Build File List) or comment out LIST_FILE and LIST_PATH");
    }
  }
  check_setting_dir(check, "ALT_PATH", settings.alt_path);
  check_setting_dir_file(check, "ALT_DIR", settings.alt_filename);
  check_setting_dir(check, "REQUEST_PATH", settings.req_path);
  check_setting_dir_file(check, "REQUEST_DIR", settings.req_filename);
  check_setting_dir(check, "NOREQUEST_PATH", settings.nreq_path);
  check_setting_dir_file(check, "NOREQUEST_DIR", settings.nreq_filename);
  check.line(std::string("setting DO_ALLOW: ") + (settings.DO_ALLOW != 0 ? "YES" : "NO"));
  check.line(std::string("setting ALLOW_SSM: ") + (settings.ALLOW_SSM != 0 ? "YES" : "NO"));

  const std::string fbackhdr = orb.netpath + "FBACKHDR.NET";
  if (const auto lines = read_lines(fbackhdr, kCfgPiece)) {
    // Node 1 stands unless a line names another, so a FBACKHDR.NET without such a line also
    // reports node 1. If several lines name one, the last counts.
    std::uint16_t coordinator = 1;
    for (const std::string& line : *lines) {
      if (const auto node = handlercfg::fdl_coordinator_of(line)) {
        coordinator = *node;
      }
    }
    check.line("FDL coordinator: node " + std::to_string(coordinator) + " (FBACKHDR.NET)");
  } else {
    check.line("FDL coordinator: node 1 (no FBACKHDR.NET)");
  }

  const std::string herald = orb.netpath + "HERALD.EXE";
  const auto herald_host = host_of(herald);
  // This test has to come first, since the branches below dereference herald_host.
  if (!herald_host || exist(herald.c_str()) == 0) {
    // The signature is tested before the execute permission. The other way round, a DOS program
    // without that permission would get the advice to chmod it, which would not make it run on
    // Linux.
    check.problem("no HERALD.EXE in the network directory " + shown(orb.netpath),
                  "ORB stops at start-up without its sender; install it there");
  } else if (starts_as_dos_program(*herald_host)) {
    check.problem("HERALD.EXE " + host_shown(*herald_host) +
                      " is a DOS program (it starts with \"MZ\"): Linux cannot run it",
                  "put the wrapper herald-dosbox (the package's examples; README, \"The sender "
                  "on Linux\") at its name and keep the DOS program beside it under another name");
  } else if (!is_regular_file(*herald_host) || !may(*herald_host, X_OK)) {
    check.problem("HERALD.EXE " + host_shown(*herald_host) + " is not executable",
                  "chmod +x it: ORB runs it directly, without a shell");
  } else {
    check.line("HERALD.EXE: " + host_shown(*herald_host) + " (executable)");
  }
}

// BBSDATA.NET and BBSDATA.IND: counts, partial records and whether they name the same
// nodes in the same order.
void check_node_lists(Check& check) {
  const std::string list_path = orb.netpath + "BBSDATA.NET";
  const std::string index_path = orb.netpath + "BBSDATA.IND";
  const auto list = read_dos_file(list_path);
  const auto index = read_dos_file(index_path);
  if (!list) {
    check.problem("BBSDATA.NET in the network directory " + why_unread(list_path),
                  "the network software writes it; node listings and bulk requests need it");
  }
  // A missing index is normal and gets a plain line, while one that is there but cannot be read is
  // a problem. Both are reported before the early return for a missing list, so neither hides the
  // other.
  if (!index && exist(index_path.c_str()) != 0) {
    check.problem("BBSDATA.IND in the network directory " + why_unread(index_path),
                  "ORB then counts no nodes; let the network software finish with it");
  } else if (!index) {
    check.line("BBSDATA.IND: none (ORB counts the nodes from BBSDATA.NET)");
  }
  if (!list) {
    return;
  }
  const auto nodes = record::decode_all<bbsdata::NodeRecord>(*list);
  check.line("BBSDATA.NET: " + std::to_string(nodes.size()) + " nodes");
  // A remainder means that the file stops in the middle of a record.
  if (list->size() % bbsdata::NodeRecord::kSize != 0) {
    check.problem("BBSDATA.NET ends in a partial record",
                  "the network software should write it anew");
  }
  // A list without this node is only noted and does not count as a problem.
  if (std::none_of(nodes.begin(), nodes.end(),
                   [](const bbsdata::NodeRecord& node) { return node.node == orb.thisnode; })) {
    check.line("this node " + std::to_string(orb.thisnode) + " is not in BBSDATA.NET");
  }
  if (!index) {
    return;
  }
  const auto numbers = record::decode_all<bbsdata::NodeIndexRecord>(*index);
  check.line("BBSDATA.IND: " + std::to_string(numbers.size()) + " nodes");
  // The network software writes 0 in the index for a node it has no route to.
  std::size_t differ = 0;
  std::size_t unrouted = 0;
  // Walks both files side by side and stops at the first real mismatch, so differ ends as the
  // length of the agreeing start. List 1, 5, 9 with index 1, 0, 9 gives differ 3 and unrouted 1,
  // which counts as agreement.
  while (differ < nodes.size() && differ < numbers.size() &&
         (nodes[differ].node == numbers[differ].node || numbers[differ].node == 0)) {
    // Inside the loop, unequal numbers can only mean a 0 in the index, so this counts the nodes
    // without a route.
    unrouted += nodes[differ].node != numbers[differ].node ? 1 : 0;
    ++differ;
  }
  if (nodes.size() != numbers.size() || differ != nodes.size()) {
    std::string what = "BBSDATA.IND and BBSDATA.NET disagree: ";
    // With list 1, 5, 9 and index 1, 5, 7, differ stops at 2 and the text names entry 2, counted
    // from zero, with node 7 in the index and node 9 in the list. With index 1, 5 there is no
    // entry to compare, so the two counts are given instead.
    if (differ < nodes.size() && differ < numbers.size()) {
      what += "entry " + std::to_string(differ) + " is node " +
              std::to_string(numbers[differ].node) + " in the index and node " +
              std::to_string(nodes[differ].node) + " in the list";
    } else {
      what += std::to_string(numbers.size()) + " nodes in the index, " +
              std::to_string(nodes.size()) + " in the list";
    }
    check.problem(what, "ORB counts the nodes from the index; the network software should "
                        "write both anew");
  } else {
    check.line("BBSDATA.IND and BBSDATA.NET agree");
  }
  // Counts only up to the first mismatch, so when the files disagree the number covers just their
  // agreeing start.
  if (unrouted > 0) {
    check.line("BBSDATA.IND: " + std::to_string(unrouted) + (unrouted == 1 ? " node" : " nodes") +
               " without a route (0 in the index, as the network software writes them)");
  }
}

// The catalogue, the FDLs hosted here (FDL.CFG) and those subscribed (ZENDAR.CFG).
void check_fdls(Check& check) {
  const std::string catalogue_path = orb.netpath + "FDLDATA.FDL";
  const auto catalogue_bytes = read_dos_file(catalogue_path);
  // Stays empty when FDLDATA.FDL cannot be read. The steps below still run: name_of then answers
  // "not in FDLDATA.FDL", and no FDL is found to be hosted here.
  std::map<std::int16_t, fdl::FdlDataRecord> catalogue;
  if (!catalogue_bytes) {
    check.problem("FDLDATA.FDL in the network directory " + why_unread(catalogue_path),
                  "the network software keeps it; FDL commands need it");
  } else {
    const auto records = record::decode_all<fdl::FdlDataRecord>(*catalogue_bytes);
    for (const fdl::FdlDataRecord& record : records) {
      // emplace keeps the first record when a number occurs twice, while the count reported below
      // takes in both.
      catalogue.emplace(record.number, record);
    }
    check.line("FDLDATA.FDL: " + std::to_string(records.size()) + " FDLs");
    if (catalogue_bytes->size() % fdl::FdlDataRecord::kSize != 0) {
      check.problem("FDLDATA.FDL ends in a partial record",
                    "the network software should write it anew");
    }
  }
  const auto name_of = [&](std::int16_t number) {
    const auto found = catalogue.find(number);
    return found == catalogue.end() ? std::string("not in FDLDATA.FDL")
                                    : "\"" + shown(found->second.name) + "\"";
  };
  const auto hint = "ORB sends its files to and from that directory";

  // Remembers which FDLs have a line in FDL.CFG, for the comparison with the catalogue below.
  std::vector<std::int16_t> hosted_lines;
  // Read with no piece limit, unlike the settings, so that a long line reaches the parser whole,
  // directory path included.
  if (const auto lines = read_lines(orb.netpath + "FDL.CFG", std::string::npos)) {
    for (const std::string& line : *lines) {
      if (const auto fdl = fdl::parse_hosted_line(line)) {
        hosted_lines.push_back(fdl->number);
        check_directory(check,
                        "hosted FDL " + std::to_string(fdl->number) + " " + name_of(fdl->number) +
                            ", directory " + shown(fdl->dir_file),
                        fdl->dir_path, hint);
      }
    }
  }
  // Tests one direction only: an FDL the catalogue gives to this node must have a line in FDL.CFG.
  // If that file cannot be opened, hosted_lines is empty and every such FDL is reported here.
  for (const auto& [number, record] : catalogue) {
    if (record.host == orb.thisnode &&
        std::find(hosted_lines.begin(), hosted_lines.end(), number) == hosted_lines.end()) {
      check.problem("FDL " + std::to_string(number) +
                        " is hosted here by FDLDATA.FDL, but FDL.CFG has no line for it",
                    "host it with Host A New FDL, or FDL processing skips it");
    }
  }
  // Reads the same ZENDAR.CFG again for its subscription lines only; the settings loaded before
  // are not touched.
  if (const auto lines = read_lines(orb.netpath + "ZENDAR.CFG", std::string::npos)) {
    for (const std::string& line : *lines) {
      if (const auto fdl = fdl::parse_subscription_line(line)) {
        check_directory(check,
                        "subscribed FDL " + std::to_string(fdl->number) + " " +
                            name_of(fdl->number) + ", directory " + shown(fdl->dir_file),
                        fdl->dir_path, hint);
      }
    }
  }
}

// A directory's file database that is there must be readable: the file list and FDL
// processing read every entry of it.
void check_database(Check& check, const std::string& label, const std::string& dos) {
  // A database that is not there is passed over in silence; only one that exists and cannot be
  // opened is a problem.
  if (exist(dos.c_str()) == 0) {
    return;
  }
  const platform::OpenedFile file = platform::open_file(dos.c_str(), kOpenReadOnly | kOpenBinary);
  if (!file.ok()) {
    check.problem(label + ": its database " + shown(dos) + " cannot be read (" +
                      host_shown(file.failure.reason()) + ")",
                  "the file list and FDL processing leave out its files; let ORB's user read it");
  }
}

void check_directories(Check& check) {
  const auto bytes =
      read_checked(check, orb.data_path, "DIRS.DAT",
                   "the BBS keeps it in its data directory; ORB lists no directory without it");
  if (!bytes) {
    return;
  }
  auto records = record::decode_all<bbsdata::DirsRecord>(*bytes);
  // Records past max_dirs are dropped before the loop. With max_dirs 64 and 70 records, the report
  // says "64 of 70 records used" and numbers 64 to 69 are not checked.
  if (records.size() > bbsdata::bbs_data.max_dirs) {
    check.line("DIRS.DAT: " + std::to_string(bbsdata::bbs_data.max_dirs) + " of " +
               std::to_string(records.size()) + " records used (max_dirs " +
               std::to_string(bbsdata::bbs_data.max_dirs) + ")");
    records.resize(bbsdata::bbs_data.max_dirs);
  }
  int missing = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const bbsdata::DirsRecord& dir = records[i];
    const std::string label = "directory " + std::to_string(i) + " \"" + shown(dir.name) + "\"";
    // Comes before the path test and its continue, so the database is checked even when the
    // directory itself is missing.
    check_database(check, label, orb.data_path + dir.dir_file + ".DIR");
    const auto host = host_of(dir.path);
    if (host && is_directory(*host)) {
      continue;
    }
    // Counts both kinds of missing directory, so the closing line can say "2 not found" when only
    // one of them was reported as a problem.
    ++missing;
    // For a directory with this flag a missing path is only noted, since its files are listed
    // without looking for them.
    if ((dir.flags & bbsdata::DirsRecord::kListUnchecked) != 0) {
      check.line(label + " " + with_host(dir.path, host) +
                 " not found (its files are listed without checking)");
      continue;
    }
    check.problem(
        label + " " + with_host(dir.path, host) + " is not a directory that exists",
        with_drive_hint("map its drive or copy it; the file list leaves out its files", dir.path));
  }
  check.line("DIRS.DAT: " + std::to_string(records.size()) + " directories, " +
             std::to_string(missing) + " not found");
}

// Uses ALT_PATH from the settings that check_handler_config loaded, so it must run after that
// step. Finding no list is not a problem; the line then says 0.
void check_received_lists(Check& check) {
  if (settings.alt_path == "N/A") {
    check.line("received lists: none (ALT_PATH is not set)");
    return;
  }
  platform::FindSearch search;
  std::vector<std::string> names;
  if (search.find_first(settings.alt_path + "L*.FTS", platform::kAttrNormal) == 0) {
    // find_first already holds a result when it returns 0, so the name is taken before find_next
    // is asked for another.
    do {
      names.push_back(search.found().name);
    } while (search.find_next() == 0);
  }
  std::string text =
      "received lists: " + std::to_string(names.size()) + " in " + shown(settings.alt_path);
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Takes the part before the first dot, so "L12.FTS" is handed to list_node as "L12".
    const std::string base = names[i].substr(0, names[i].find('.'));
    text += (i == 0 ? ": " : ", ") + host_shown(names[i]) + " (node " +
            std::to_string(requests::list_node(base)) + ")";
  }
  check.line(text);
}

// "owner root, group root, mode 0644" of a host file or directory.
std::string owner_and_mode(const std::string& host) {
  struct stat info {};
  if (::stat(host.c_str(), &info) != 0) {
    return "not there";
  }
  // Either lookup gives null when the id has no entry in the system's database, as can happen with
  // files copied from another machine. The bare number is shown then.
  const passwd* user = ::getpwuid(info.st_uid);
  const group* members = ::getgrgid(info.st_gid);
  char mode[8];
  // The mask keeps the permission, set-id and sticky bits and drops the file type. That leaves at
  // most four octal digits, such as "0644", which fit the buffer with their end mark.
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return "owner " + (user != nullptr ? std::string(user->pw_name) : std::to_string(info.st_uid)) +
         ", group " +
         (members != nullptr ? std::string(members->gr_name) : std::to_string(info.st_gid)) +
         ", mode " + mode;
}

// A host file ORB appends to: writable when it exists, else its directory must let it be
// made. The problem names the owner and mode of what stands in the way; `fix` follows.
void check_writable_host(Check& check, const std::string& label, const std::string& shown_as,
                         const std::string& host, const std::string& hint, bool with_fix) {
  const bool exists = ::access(host.c_str(), F_OK) == 0;
  // The path must be absolute, or there is no slash to cut at. "/srv/bbs/ORB.LOG" gives
  // "/srv/bbs", and "/ORB.LOG" gives "/".
  const std::string directory = without_trailing_slash(host.substr(0, host.find_last_of('/') + 1));
  // An existing file needs write permission of its own. To make a new one, the directory must
  // allow both writing and searching, as either alone is not enough to create an entry.
  if (exists ? may(host, W_OK) : (is_directory(directory) && may(directory, W_OK | X_OK))) {
    check.line(label + ": " + shown_as + (exists ? " (writable)" : " (can be made)"));
    return;
  }
  const std::string blocker = exists ? host : directory;
  std::string what = label + " " + shown_as + " cannot be written";
  std::string fix = hint;
  // The added advice speaks of ORB_LOG, which concerns only the program log, so the packet file is
  // checked without it.
  if (with_fix) {
    what += " (" + host_shown(blocker) + ": " + owner_and_mode(blocker) + ")";
    fix += "; give it to the user ORB runs as (chown that-user " + host_shown(blocker) +
           "), or set ORB_LOG to a file that user may write";
  }
  check.problem(what, fix);
}

// A file ORB appends to, by its DOS path.
void check_writable(Check& check, const std::string& label, const std::string& dos,
                    const std::string& hint, bool with_fix = false) {
  const auto host = host_of(dos);
  if (!host) {
    check.problem(label + " " + shown(dos) + " lies on no mapped drive", hint);
    return;
  }
  check_writable_host(check, label, with_host(dos, host), *host, hint, with_fix);
}

// ORB.LOG: where ORB_LOG says, else at the root of the current drive, or beside CONFIG.DAT
// in the main BBS directory when no drive is mapped.
void check_program_log(Check& check, const std::string& main_dir) {
  const std::string hint = "ORB appends a line there for every start and command";
  const auto log_variable = platform::env_value("ORB_LOG");
  // Only an absolute ORB_LOG is taken. An empty or relative value falls through to the places
  // below, as if it were not set.
  if (log_variable && !log_variable->empty() && log_variable->front() == '/') {
    check_writable_host(check, "program log", host_shown(*log_variable) + " (ORB_LOG)",
                        *log_variable, hint, true);
    return;
  }
  if (!platform::any_drive_variable()) {
    // Uses the directory passed in and not orb.MAIN_DIR, which may have changed since CONFIG.DAT
    // was read.
    const std::string dos = main_dir + "ORB.LOG";
    const auto host = host_of(dos);
    if (host) {
      check_writable_host(check, "program log",
                          host_shown(*host) + " (beside CONFIG.DAT: no drive is mapped)", *host,
                          hint, true);
    }
    return;
  }
  const int drive = platform::current_drive();
  // Below zero there is no current drive to build a path from, and the report has no line for the
  // log. Drive 2 gives "C:\ORB.LOG".
  if (drive >= 0) {
    check_writable(check, "program log", drive_letter(drive) + ":\\ORB.LOG", hint, true);
  }
}

} // namespace

// Runs the steps in order, prints the report and returns the exit status: 0 when no problem was
// found, 3 when the check ran through but found some, and 1 when it could not get past discovery
// or CONFIG.DAT, or the report could not be written.
int run_check() {
  Check check;
  check_drives(check);
  int code = 1;
  // The order within the condition counts: read_system needs the orb.MAIN_DIR that discover sets,
  // and is not called if discover fails.
  if (discover(check) && read_system(check)) {
    code = 0;
    // Copied before check_handler_config reads the network directory's ZENDAR.CFG, whose MAIN_BBS
    // may replace orb.MAIN_DIR. The copy is what that step compares against and where the program
    // log is looked for.
    const std::string main_dir_read = orb.MAIN_DIR;
    const bbsdata::InstanceChoice instance =
        bbsdata::choose_instance(platform::env_value("WWIV_INSTANCE"));
    // Both parts go into the packet file's name below, so they must be set before that check;
    // instance 2 gives a name that starts with "P-ORB-2".
    orb.instance = instance.instance;
    orb.nete = instance.nete;
    if (orb.kestrel != 0) {
      check_handler_config(check, main_dir_read);
      check_node_lists(check);
      check_fdls(check);
    }
    // Outside the network condition, because DIRS.DAT belongs to the BBS and can be checked
    // without a KESTREL entry.
    check_directories(check);
    if (orb.kestrel != 0) {
      check_received_lists(check);
      check_writable(check, "packet file",
                     orb.netpath + "P-ORB-" + std::to_string(orb.instance) + orb.nete,
                     "ORB appends every request there; the network directory must be writable");
    }
    check_program_log(check, main_dir_read);
  }
  const int problems = check.problems();
  // Written even when discovery failed, so the report ends with its count in that case too.
  check.line(problems == 0   ? std::string("no problem found")
             : problems == 1 ? std::string("1 problem found")
                             : std::to_string(problems) + " problems found");
  const std::string& text = check.text();
  // fwrite may only fill the buffer, so an error such as a full disk can first show up at fflush.
  // Both must succeed before the report counts as written.
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  if (!written) {
    return 1;
  }
  // Tested before the problem count, so that a run cut short gives 1 and not 3, although it has
  // problems as well.
  if (code == 1) {
    return 1;
  }
  return check.problems() == 0 ? 0 : 3;
}

} // namespace toolbox
