#include "frame/startup.h"

#include "bbsdata/bbs_config.h"
#include "fdl/fdl_catalogue.h"
#include "frame/argument_check.h"
#include "frame/command_line.h"
#include "frame/startup_screens.h"
#include "handlercfg/handler_config.h"
#include "kit/cp437_glyphs.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "platform/drive_hint.h"
#include "platform/environment_lookup.h"
#include "platform/process_exit.h"
#include "platform/shared_file_access.h"
#include "platform/system_clock.h"
#include "requests/list_ages.h"
#include "services/drive_table.h"
#include "services/end_program.h"
#include "services/failure_report.h"
#include "services/fatal_box.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/start_values.h"
#include "shell/main_menu.h"
#include "shell/text_viewer.h"
#include "toolbox/toolbox.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

namespace {

// The pauses of the start-up error box.
constexpr int kFatalPauseMs = 1000;

void log_line(const std::string& text) {
  write_log(text.c_str());
}

enum class InfoRequest { none, help, version };

// The first of the arguments that asks, the Linux way, for the command summary or the
// version; the DOS arguments never take these forms.
InfoRequest info_request(int argc, char* argv[]) {
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument = argv[index];
    if (argument == "--help" || argument == "-h") {
      return InfoRequest::help;
    }
    if (argument == "--version") {
      return InfoRequest::version;
    }
  }
  return InfoRequest::none;
}

// The help screen as plain UTF-8 lines: its carriage returns only bring the console's
// cursor back to the first column, so each line feed ends one line.
std::string help_screen_plain_text() {
  std::string cp437;
  for (const HelpText& piece : help_screen_texts()) {
    cp437 += piece.text;
  }
  std::string text;
  std::string line;
  for (const char byte : cp437) {
    if (byte == '\n') {
      text += kit::cp437_to_utf8(line) + "\n";
      line.clear();
    } else if (byte != '\r') {
      line += byte;
    }
  }
  return text + kit::cp437_to_utf8(line);
}

std::string info_text(InfoRequest request) {
  if (request == InfoRequest::version) {
    return std::string(services::kProgramName) + " Version " + services::kVersion + "\n";
  }
  return "Usage: orb                    the menus, after the opening screen\n"
         "       orb [/Q] COMMAND...      the commands, one after the other, without the menus\n"
         "       orb --help | -h | --version\n"
         "       orb --check                  what ORB would find here; writes nothing\n"
         "       orb --dump [--json] FILE...  decode ORB's binary files; writes nothing\n"
         "Start ORB in the main BBS directory or in the KESTREL network directory.\n"
         "Map each drive letter the BBS's files name to the host directory that was its\n"
         "root: ORB_DRIVE_C=/srv/bbs makes C:\\ that directory (ORB_DRIVE_A ... ORB_DRIVE_Z,\n"
         "absolute paths); with none set, C: is /. ORB_LOG=/path moves ORB.LOG.\n\n" +
         help_screen_plain_text() +
         "    --help, -h              -       Show this summary (no configuration needed)\n"
         "    --version               -       Show the version\n\n"
         "    The manual, orb(1), tells the menus, the files, the logs and the exit codes.\n";
}

// Prints the summary or the version on standard output and ends: 0, or 1 when the text
// could not be written (a full disk, a closed pipe).
[[noreturn]] void print_info(InfoRequest request) {
  const std::string text = info_text(request);
  const bool written =
      std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  platform::end_process(written ? 0 : 1, platform::ExitKind::abrupt);
}

std::string drive_letter(int drive) {
  return std::string(1, static_cast<char>('A' + drive));
}

// "C:=/srv/bbs D:=/mnt/cd (not ready)": the host directory of every mapped drive, so that a
// sysop can check the mapping in ORB.LOG.
std::string drives_text() {
  const platform::DriveMap& map = platform::drive_map();
  std::string text;
  for (int drive = 0; drive < platform::kDriveCount; ++drive) {
    if (map.mapped(drive)) {
      if (!text.empty()) {
        text += ' ';
      }
      text += drive_letter(drive) + ":=" + map.root(drive);
      if (!platform::drive_ready(drive)) {
        text += " (not ready)";
      }
    }
  }
  return text;
}

// "C:\BBS\ (/srv/bbs/BBS)": a directory of the BBS files with the host directory it stands for.
std::string with_host_path(const std::string& dos_dir) {
  const auto host = platform::resolve_dos_path(dos_dir);
  if (!host) {
    return dos_dir + " (on no mapped drive)";
  }
  std::string path = *host;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return dos_dir + " (" + path + ")";
}

// A drive variable that is set but cannot map a drive would leave C: at the host's root or
// a drive of the BBS unmapped: the run stops before it reads or writes anything.
void refuse_bad_drive_variables() {
  const std::vector<platform::BadDriveVariable> bad = platform::bad_drive_variables();
  if (bad.empty()) {
    return;
  }
  for (const platform::BadDriveVariable& variable : bad) {
    std::fprintf(stderr, "%s\n", platform::bad_drive_variable_text(variable).c_str());
  }
  std::fflush(stderr);
  platform::end_process(1, platform::ExitKind::abrupt);
}

// ORB_LOG moves ORB.LOG. Without it and without a mapped drive C: is the host's root, and
// nothing may land at "/": the lines wait until the main BBS directory is found and then go
// beside its CONFIG.DAT. The text to log about an ignored ORB_LOG, or empty.
std::string place_program_log() {
  std::string ignored = services::take_log_variable();
  if (services::program_log.host_path.empty() && !platform::any_drive_variable()) {
    services::program_log.held = true;
  }
  return ignored;
}

void write_start_lines(const std::string& ignored_log) {
  log_line("\r\n\xAF ORB Started @ " + sysdate(3) + " " + systime(3) + "\n");
  log_line("\xFE Starting Directory = " + orb.HOME_DIR + "\n");
  log_line("\xFE Drives: " + drives_text() + "\n");
  if (!ignored_log.empty()) {
    log_line("\xFE " + ignored_log + "\n");
  }
}

// Called for each KESTREL record of NETWORKS.DAT, right after it set the network directory:
// logs where the main BBS and network directories lie on the host, then rereads the
// network directory's ZENDAR.CFG.
void select_network() {
  log_line("\xFE Main BBS = " + with_host_path(orb.MAIN_DIR) + "\n");
  log_line("\xFE Network = " + with_host_path(orb.netpath) + "\n");
  chk_cfg();
}

// Finds the configuration in the start directory: ZENDAR.CFG first (whose MAIN_BBS names
// the main BBS directory), else CONFIG.DAT (the start directory then is the main BBS
// directory). Without either the program cannot go on.
void discover_configuration() {
  if (exist("ZENDAR.CFG") != 0) {
    log_line("\xFE ZENDAR.CFG Found In Starting Directory!\n");
    chk_cfg();
  } else if (exist("CONFIG.DAT") != 0) {
    log_line("\xFE CONFIG.DAT Found In Starting Directory!\n");
    orb.MAIN_DIR = orb.HOME_DIR;
  } else {
    services::release_held_log(false);
    log_line("!! Config Files Not Found!\n");
    services::fatal_box_exit("CONFIG FILES NOT FOUND!",
                             "This Program Must Be Run From The Main BBS Directory!",
                             "Or Your KESTREL Directory!", kFatalPauseMs, kFatalPauseMs);
  }
  // Held lines stay held when MAIN_BBS names a directory without CONFIG.DAT.
  static_cast<void>(services::place_log_beside_config(orb.MAIN_DIR));
  read_config_dat();
}

// Without KESTREL the program cannot go on. "Join KESTREL" is said only when the BBS's list
// of networks was read and names none; a list that could not be opened is named instead.
void check_kestrel() {
  if (orb.kestrel == 0) {
    const std::string networks = orb.data_path + "NETWORKS.DAT";
    const platform::FileFailure& failure = bbsdata::bbs_data.networks_failure;
    if (failure.error != 0) {
      services::log_file_failure(failure, "Couldn't open " + networks + "!");
      services::fatal_file_box_exit(failure.error == ENOENT ? "NETWORKS.DAT NOT FOUND!"
                                                            : "NETWORKS.DAT CANNOT BE OPENED!",
                                    networks, failure, kFatalPauseMs, kFatalPauseMs);
    }
    const auto host = platform::resolve_dos_path(networks);
    log_line("!! Kestrel Is Not A Network On This System (no KESTREL in " + networks + ", " +
             host.value_or("on no mapped drive") + ")\n");
    services::fatal_box_exit("KESTREL NOT FOUND!", "This Program Will ONLY Work On KESTREL!",
                             "You Will Have To Join KESTRel First!", kFatalPauseMs, kFatalPauseMs);
  }
}

void return_home() {
  if (!orb.HOME_DIR.empty()) {
    platform::change_directory(orb.HOME_DIR);
  }
}

[[noreturn]] void run_interactive_shell() {
  open_loading_window();
  choose_lists2(1);
  wclose();
  main_screen();
  main_menu();
  clrscrn();
  return_home();
  endprogram();
}

} // namespace

void run_orb(int argc, char* argv[]) {
  if (toolbox::is_toolbox_command(argc, argv)) {
    toolbox::run_toolbox(argc, argv);
  }
  if (const InfoRequest request = info_request(argc, argv); request != InfoRequest::none) {
    print_info(request);
  }
  refuse_bad_drive_variables();
  // The whole command line is checked before anything runs; what is not understood is
  // told at once, and once the configuration is found (with it ORB.LOG) the run ends.
  const std::vector<RefusedArgument> refused = refused_arguments(argc, argv);
  tell_refused_arguments(refused);
  orb.writes_nothing = !refused.empty();
  orb.curr_date = services::make_curr_date(platform::seconds_since_1970());
  orb.command_line = 0;
  orb.quiet = 0;
  services::install_log_warning_hook();
  videoinit();
  orb.fdl_coord = 1;
  make_drive_list();
  orb.HOME_DIR = services::make_home_dir();

  const std::string ignored_log = place_program_log();
  hidecur();
  write_start_lines(ignored_log);
  log_refused_arguments(refused);
  services::install_end_line_hook();

  bbsdata::bbs_data.reread_handler_config = select_network;
  fdl::fdl_state.view_file = view_titled_file;
  discover_configuration();
  check_kestrel();
  end_for_refused_arguments(refused);

  if (argc > 1 && services::is_help_argument(argv[1])) {
    log_line("\xFE Requested Help\n");
    help_screen();
    showcur();
    platform::end_process(0);
  }
  if (argc == 1 || (argc == 2 && services::is_opening_argument(argv[1]))) {
    clrscrn();
    opening();
    hidecur();
  }
  command_loop(argc, argv);
  if (orb.command_line != 0) {
    return_home();
    showcur();
    platform::end_process(services::command_line_exit_code());
  }
  run_interactive_shell();
}

} // namespace frame
