// The program's shared state: one instance each, alive for the whole run.
//
// The operations of every subsystem read and set these globals as the program's design
// names them. They are gathered in two plain structs so that a test can start from a fresh
// state with reset_program_state().
#pragma once

#include <cstdint>
#include <string>

namespace services {

struct ProgramState {
  // Start-up.
  std::string curr_date;           // start time, "MM/DD/YY/hh/mm/ss" with years since 1980
  std::int16_t command_line = 0;   // 0 interactive, 1 a command ran, 3 the mail-to-all command
  std::int16_t quiet = 0;          // 1 silences tunes and bells
  std::uint16_t fdl_coord = 1;     // the FDL coordinator's node
  std::string HOME_DIR;            // DOS form with trailing backslash
  std::string MAIN_DIR;            // DOS form with trailing backslash
  std::int16_t kestrel = 0;        // 1 once NETWORKS.DAT named KESTREL
  std::int16_t command_failed = 0; // 1 once an operation did not do its work (exit code 3)
  bool writes_nothing = false;     // the command line was refused: no file but ORB.LOG changes

  // The BBS and the network (CONFIG.DAT, NETWORKS.DAT).
  std::string bbs_name;
  std::string data_path;
  std::string sysop_path;
  std::string netpath; // the KESTREL network directory, DOS form with trailing backslash
  std::uint16_t thisnode = 0;
  std::uint16_t net_sysnum = 0;
  std::int16_t instance = 1;
  std::string nete = ".NET";
  std::int16_t num_sys_list = 0;

  // Inputs and results of the operations.
  std::uint16_t destination_node = 0xFFFF; // 0xFFFF none chosen, 0xFFFD a node list file
  std::string destination_system;
  std::uint16_t disp_node = 0; // node whose file list the viewer showed last
  std::string cmd_file;
  std::string node_list;
  std::string description;
  std::int16_t thisfdl = 0;
  std::uint16_t targsys = 0;
  std::uint16_t targuser = 0;
};

// The settings of ZENDAR.CFG as the program keeps them.
struct HandlerSettings {
  std::string LOG_PATH;
  std::int16_t MAX_LOG = 100;
  std::int16_t vb = 0;
  std::string list_file = "N/A";
  std::string list_path = "N/A";
  std::string alt_path = "N/A";
  std::string alt_filename = "N/A";
  std::string req_path = "N/A";
  std::string req_filename = "N/A";
  std::string nreq_path = "N/A";
  std::string nreq_filename = "N/A";
  std::int16_t DO_ALLOW = 0;
  std::int16_t ALLOW_SSM = 0;
};

// Where ORB.LOG goes and what became of it.
struct ProgramLogState {
  std::string host_path;  // from ORB_LOG, absolute; empty: "\ORB.LOG" on the current drive
  bool held = false;      // lines wait in held_lines until the log's place is known
  std::string held_lines; // what was written while held
  bool dropped = false;   // the run writes no ORB.LOG (no configuration where it would lie)
  bool failed = false;    // a line could not be written (told once on standard error)
  std::string untold;     // that failure's reason, while the screen keeps it from being told
};

extern ProgramState orb;
extern HandlerSettings settings;
extern ProgramLogState program_log;

void reset_program_state();

// destination_node when no node is chosen, and when the destinations of a send come from a
// node list file (0xFFFD and above are the program's own markers, never a node).
inline constexpr std::uint16_t kNoNode = 0xFFFF;
inline constexpr std::uint16_t kNodeListSend = 0xFFFD;
// The sysop's user number on every node.
inline constexpr std::uint16_t kSysop = 1;

inline constexpr const char* kProgramName = "ORB";
// The network this program serves, as its packets, file lists, texts and log name spell it.
inline constexpr const char* kNetworkName = "KESTREL";
inline constexpr const char* kVersion = "1.28-2";
inline constexpr const char* kBuildDate = "02/18/97";

} // namespace services

// The program's operations and shared state, at global scope where the layers above call them.
using services::orb;
using services::settings;
