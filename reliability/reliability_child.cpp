// The helper program the reliability suites run as a child, so that a rewrite or an append
// can be killed at any moment, limited in the file size it may reach, or run by several
// processes at once.
//
//   reliability_child [--ready] [--fsize BYTES] OPERATION ARGUMENTS...
//
// It starts in the main directory of a fixture BBS (drive C: mapped by the parent) and
// reads CONFIG.DAT, NETWORKS.DAT, DIRS.DAT and ZENDAR.CFG as start-up does. --ready then
// writes one byte to descriptor 3, so the parent knows the operation is under way; --fsize
// sets RLIMIT_FSIZE (with SIGXFSZ ignored, so a write past it fails with EFBIG) right before
// the operation. A COUNT of 0 repeats the operation until the process is killed.
//
//   log COUNT TAG            log_it "TAG <n>" COUNT times
//   packets COUNT WRITER     COUNT requests through send_other, to node WRITER, each named
//                            "W<WRITER>-<n>"; exits 1 when one was not written
//   request COUNT NODE       COUNT file-list requests to NODE as the requests make them
//   read_packets STOP_FILE   reads the outbound packet file with deny-write opens, a
//                            millisecond apart as the network software would poll it, until
//                            STOP_FILE exists; exits 1 when a read met a partial packet
//   job COUNT                writes the same sender job COUNT times
//   send PATH                send_file PATH to node 12 from the command line
//   list COUNT               builds the BBS's file list COUNT times
//   zendar COUNT             removes ZENDAR.CFG and writes the default COUNT times
//   save_config COUNT        reads ZENDAR.CFG and saves the settings back into it
//   dirlist COUNT            reads DIRLIST.FTS into the access table and saves it back
//   fdl_add COUNT            adds the subscription line of FDL 200 to ZENDAR.CFG
//   fdl_drop COUNT           removes the subscription lines of FDL 100 from ZENDAR.CFG
//   fdl_host COUNT           adds the hosted list 400 to FDL.CFG
//   mark COUNT TIME          writes TIME as the date mark of the first hosted FDL
//   email COUNT NODE         mails C:\BBS\MAIL.TXT to NODE
#include "bbs_config.h"
#include "config_editor.h"
#include "directory_access.h"
#include "dos_file_ops.h"
#include "email_composer.h"
#include "fdl_catalogue.h"
#include "fdl_hosting.h"
#include "fdl_processing.h"
#include "file_list_builder.h"
#include "fixture_packets.h"
#include "handler_config.h"
#include "packet_writer.h"
#include "program_log.h"
#include "program_state.h"
#include "requests.h"
#include "sender_handoff.h"
#include "shared_file_access.h"
#include "state_reset.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

struct Options {
  bool ready = false;
  long fsize = -1;
  std::vector<std::string> operation;
};

Options parse(int argc, char* argv[]) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--ready") {
      options.ready = true;
    } else if (argument == "--fsize" && i + 1 < argc) {
      options.fsize = std::atol(argv[++i]);
    } else {
      options.operation.push_back(argument);
    }
  }
  return options;
}

// The state start-up leaves: the BBS files read by the real readers.
void start_up() {
  fixture::reset_all_state();
  orb.MAIN_DIR = "C:\\BBS\\";
  orb.HOME_DIR = orb.MAIN_DIR;
  orb.command_line = 1;
  bbs_data.reread_handler_config = chk_cfg;
  read_config_dat();
}

void limit_file_size(long bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Runs `once` count times, or for ever when count is 0; the number of failed runs.
template <typename Operation> int repeat(long count, Operation once) {
  int failures = 0;
  for (long n = 0; count == 0 || n < count; ++n) {
    failures += once(n) ? 0 : 1;
  }
  return failures;
}

// Runs `once`, a step that cannot fail, as repeat does; 0.
template <typename Step> int repeat_step(long count, Step once) {
  repeat(count, [&](long n) {
    once(n);
    return true;
  });
  return 0;
}

// 0 when no run failed, else 1.
int status(int failures) {
  return failures == 0 ? 0 : 1;
}

int run_log(long count, const std::string& tag) {
  return repeat_step(count, [&](long n) { log_it((tag + " " + std::to_string(n)).c_str()); });
}

int run_packets(long count, int writer) {
  const int failures = repeat(count, [&](long n) {
    file_header = RequestRecord{};
    std::string name = "W";
    name += std::to_string(writer);
    name += '-';
    name += std::to_string(n);
    file_header.file_name = name;
    file_header.kind = 4;
    file_header.request_code = 40;
    char title[] = "FileList Request";
    return send_other(1, static_cast<std::uint16_t>(writer), 15, 0, title, 602) == 0;
  });
  std::printf("failed %d\n", failures);
  return status(failures);
}

int run_requests(long count, long node) {
  const int failures = repeat(
      count, [&](long) { return send_file_list_request(static_cast<std::uint16_t>(node)) == 0; });
  return status(failures);
}

int run_read_packets(const std::string& stop_file) {
  const std::string path = outbound_packet_path();
  long reads = 0;
  long partial = 0;
  long blocked = 0;
  while (access(stop_file.c_str(), F_OK) != 0) {
    const int handle = sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary);
    if (handle == -1) {
      blocked += exist(path.c_str());
      continue;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[65536];
    int got = 0;
    while ((got = sh_read(handle, block, sizeof block)) > 0) {
      bytes.insert(bytes.end(), block, block + got);
    }
    sh_close(handle);
    ++reads;
    partial += fixture::decode_packets(bytes) ? 0 : 1;
    usleep(1000);
  }
  std::printf("reads %ld partial %ld blocked %ld\n", reads, partial, blocked);
  return partial == 0 && blocked == 0 ? 0 : 1;
}

SenderJob standard_job() {
  SenderJob job;
  job.header.to_node = 12;
  job.header.from_node = orb.thisnode;
  job.header.from_user = 1;
  job.header.main_type = 15;
  job.header.handler = 601;
  job.record.file_name = "FOO.ZIP";
  job.record.kind = 9;
  job.record.fdl = -1;
  job.record.bbs_name = orb.bbs_name;
  job.record.to_node = 12;
  job.record.to_user = 1;
  job.record.from_node = orb.thisnode;
  job.record.from_user = 1;
  return job;
}

int run_job(long count) {
  const SenderJob job = standard_job();
  return status(repeat(count, [&](long) { return write_sender_job(job) == 0; }));
}

int run_send(const std::string& path) {
  orb.targsys = 12;
  orb.targuser = 1;
  orb.destination_node = 12;
  orb.description = "A file sent by the reliability suite";
  return send_file(path.c_str());
}

int run_list(long count) {
  return repeat_step(count, [](long) { make_list(); });
}

int run_zendar(long count) {
  const std::string path = orb.netpath + "ZENDAR.CFG";
  return repeat_step(count, [&](long) {
    (void)platform::remove_file(path.c_str());
    create_cfg_file();
  });
}

// As the editor does: the settings read afresh, then saved.
int run_save_config(long count) {
  return status(repeat(count, [](long) {
    chk_cfg();
    return save_config() == 0;
  }));
}

int run_dirlist(long count) {
  return status(repeat(count, [](long) {
    read_dirlist();
    return save_dirlist() == 0;
  }));
}

int run_fdl_add(long count) {
  return repeat_step(count,
                     [](long) { add_fdl_line(200, "GENERAL", "C:\\BBS\\FILES\\GENERAL\\"); });
}

int run_fdl_drop(long count) {
  return repeat_step(count, [](long) { remove_fdl_line(100); });
}

int run_fdl_host(long count) {
  return repeat_step(count,
                     [](long) { add_new_fdl_line(400, "GENERAL", "C:\\BBS\\FILES\\GENERAL\\"); });
}

int run_mark(long count, long when) {
  if (get_fdl2() == 0) {
    return 1;
  }
  return repeat_step(count, [&](long) { mark_date(0, static_cast<std::time_t>(when)); });
}

int run_email(long count, long node) {
  return repeat_step(
      count, [&](long) { email(static_cast<std::uint16_t>(node), "C:\\BBS\\MAIL.TXT", 2, 0); });
}

long number(const std::vector<std::string>& operation, std::size_t index) {
  return index < operation.size() ? std::atol(operation[index].c_str()) : 0;
}

std::string text(const std::vector<std::string>& operation, std::size_t index) {
  return index < operation.size() ? operation[index] : std::string();
}

// Each operation by its name, given the name with the numbers and texts that follow it.
using Words = std::vector<std::string>;
using Operation = int (*)(const Words& op);
const std::pair<const char*, Operation> kOperations[] = {
    {"log", [](const Words& op) { return run_log(number(op, 1), text(op, 2)); }},
    {"packets",
     [](const Words& op) { return run_packets(number(op, 1), static_cast<int>(number(op, 2))); }},
    {"request", [](const Words& op) { return run_requests(number(op, 1), number(op, 2)); }},
    {"read_packets", [](const Words& op) { return run_read_packets(text(op, 1)); }},
    {"job", [](const Words& op) { return run_job(number(op, 1)); }},
    {"send", [](const Words& op) { return run_send(text(op, 1)); }},
    {"list", [](const Words& op) { return run_list(number(op, 1)); }},
    {"zendar", [](const Words& op) { return run_zendar(number(op, 1)); }},
    {"save_config", [](const Words& op) { return run_save_config(number(op, 1)); }},
    {"dirlist", [](const Words& op) { return run_dirlist(number(op, 1)); }},
    {"fdl_add", [](const Words& op) { return run_fdl_add(number(op, 1)); }},
    {"fdl_drop", [](const Words& op) { return run_fdl_drop(number(op, 1)); }},
    {"fdl_host", [](const Words& op) { return run_fdl_host(number(op, 1)); }},
    {"mark", [](const Words& op) { return run_mark(number(op, 1), number(op, 2)); }},
    {"email", [](const Words& op) { return run_email(number(op, 1), number(op, 2)); }},
};

} // namespace

int main(int argc, char* argv[]) {
  const Options options = parse(argc, argv);
  if (options.operation.empty()) {
    std::fprintf(stderr, "usage: reliability_child [--ready] [--fsize BYTES] OPERATION ...\n");
    return 2;
  }
  start_up();
  if (options.ready) {
    const char byte = 'R';
    if (write(3, &byte, 1) != 1) {
      return 2;
    }
  }
  if (options.fsize >= 0) {
    limit_file_size(options.fsize);
  }
  const std::vector<std::string>& op = options.operation;
  const std::string& name = op[0];
  const auto found = std::find_if(std::begin(kOperations), std::end(kOperations),
                                  [&](const auto& entry) { return name == entry.first; });
  if (found == std::end(kOperations)) {
    std::fprintf(stderr, "reliability_child: unknown operation %s\n", name.c_str());
    return 2;
  }
  const int result = found->second(op);
  std::fflush(stdout);
  return result;
}
