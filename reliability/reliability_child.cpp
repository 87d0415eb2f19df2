// The helper program the reliability suites run as a child where no command of orb reaches
// what they test: the network software's reads of the packet file under a sharing lock, and
// send_file given names the command line does not carry whole (names with blanks).
//
//   reliability_child OPERATION ARGUMENTS...
//
// It starts in the main directory of a fixture BBS (drive C: mapped by the parent) and
// reads CONFIG.DAT, NETWORKS.DAT, DIRS.DAT and ZENDAR.CFG as start-up does.
//
//   read_packets STOP_FILE   reads the outbound packet file with deny-write opens, a
//                            millisecond apart as the network software would poll it, until
//                            STOP_FILE exists; exits 1 when a read met a partial packet
//   send PATH                send_file PATH to node 12 from the command line
#include "bbsdata/bbs_config.h"
#include "fixture/fixture_packets.h"
#include "fixture/state_reset.h"
#include "handlercfg/handler_config.h"
#include "outbound/packet_writer.h"
#include "outbound/sender_handoff.h"
#include "platform/shared_file_access.h"
#include "services/program_state.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The state start-up leaves: the BBS files read by the real readers.
void start_up() {
  fixture::reset_all_state();
  orb.MAIN_DIR = "C:\\BBS\\";
  orb.HOME_DIR = orb.MAIN_DIR;
  orb.command_line = 1;
  bbsdata::bbs_data.reread_handler_config = chk_cfg;
  read_config_dat();
}

int run_read_packets(const std::string& stop_file) {
  const std::string path = outbound::outbound_packet_path();
  long reads = 0;
  long partial = 0;
  long blocked = 0;
  // The stop file's folder gone means the test that started the reader is gone too.
  const std::string folder = stop_file.substr(0, stop_file.find_last_of('/') + 1);
  while (access(stop_file.c_str(), F_OK) != 0 && access(folder.c_str(), F_OK) == 0) {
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

int run_send(const std::string& path) {
  orb.targsys = 12;
  orb.targuser = 1;
  orb.destination_node = 12;
  orb.description = "A file sent by the reliability suite";
  return send_file(path.c_str());
}

} // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reliability_child read_packets STOP_FILE | send PATH\n");
    return 2;
  }
  const std::string operation = argv[1];
  if (operation != "read_packets" && operation != "send") {
    std::fprintf(stderr, "reliability_child: unknown operation %s\n", operation.c_str());
    return 2;
  }
  start_up();
  const int result = operation == "send" ? run_send(argv[2]) : run_read_packets(argv[2]);
  std::fflush(stdout);
  return result;
}
