#include "startup.h"

#include "bbs_config.h"
#include "command_line.h"
#include "dos_path.h"
#include "drive_table.h"
#include "end_program.h"
#include "fatal_box.h"
#include "fdl_catalogue.h"
#include "handler_config.h"
#include "list_ages.h"
#include "main_menu.h"
#include "process_exit.h"
#include "program_log.h"
#include "program_state.h"
#include "shared_file_access.h"
#include "start_values.h"
#include "startup_screens.h"
#include "system_clock.h"
#include "text_viewer.h"
#include "window_kit.h"

#include <string>

namespace {

// The pauses of the start-up error box.
constexpr int kFatalPauseMs = 1000;

void log_line(const std::string& text) {
  write_log(text.c_str());
}

void write_start_lines() {
  log_line("\r\n\xAF ORB Started @ " + sysdate(3) + " " + systime(3) + "\n");
  log_line("\xFE Starting Directory = " + orb.HOME_DIR + "\n");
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
    log_line("!! Config Files Not Found!\n");
    fatal_box_exit("CONFIG FILES NOT FOUND!",
                   "This Program Must Be Run From The Main BBS Directory!",
                   "Or Your KESTREL Directory!", kFatalPauseMs, kFatalPauseMs);
  }
  read_config_dat();
}

void check_kestrel() {
  if (orb.kestrel == 0) {
    log_line("!! Kestrel Is Not A Network On This System\n");
    fatal_box_exit("KESTREL NOT FOUND!", "This Program Will ONLY Work On KESTREL!",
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
  orb.curr_date = make_curr_date(platform::seconds_since_1970());
  orb.command_line = 0;
  orb.quiet = 0;
  videoinit();
  orb.fdl_coord = 1;
  make_drive_list();
  orb.HOME_DIR = make_home_dir();

  hidecur();
  write_start_lines();
  install_end_line_hook();

  bbs_data.reread_handler_config = chk_cfg;
  fdl_state.view_file = view_file;
  discover_configuration();
  check_kestrel();

  if (argc > 1 && is_help_argument(argv[1])) {
    log_line("\xFE Requested Help\n");
    help_screen();
    showcur();
    platform::end_process(0);
  }
  if (argc == 1 || (argc == 2 && is_opening_argument(argv[1]))) {
    clrscrn();
    opening();
    hidecur();
  }
  command_loop(argc, argv);
  if (orb.command_line != 0) {
    return_home();
    showcur();
    platform::end_process(0);
  }
  run_interactive_shell();
}
