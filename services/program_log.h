// The program's two logs.
//
// The program log ORB.LOG ("\ORB.LOG", the root of the current drive; without a mapped
// drive beside CONFIG.DAT in the main BBS directory; ORB_LOG moves it) records start-up,
// configuration discovery, commands and the frame's errors; each line is appended and the
// file closed again, so the log survives a crash. The network log KESTREL.LOG (in LOG_PATH,
// else the current directory) holds one time-stamped line per request, send and FDL action,
// newest first, trimmed to settings.MAX_LOG lines.
//
// Line markers at the start of a text: byte 0xAF for start and end, 0xFE for information,
// "!!" for errors, "?" for requests (network log).
#pragma once

#include <string>

namespace services {

// Appends the text unchanged to ORB.LOG (text mode: each LF becomes CR LF). The text carries
// its own line ends. ORB.LOG is "\ORB.LOG" on the current drive, or the host file that
// program_log.host_path names (ORB_LOG). While program_log.held the text waits in memory.
// When the log cannot be written the text is lost; the first such loss of the run is told
// on standard error (the path and the system's reason), or, while the screen is shown, once
// the terminal is back (see install_log_warning_hook). The reason of the last failed file
// operation stays as it was, so a failure can be logged before it is shown.
void write_log(const char* text);

// Takes ORB_LOG: an absolute host path becomes program_log.host_path; another value is
// ignored, and the text to log about it is returned (empty when there is none).
[[nodiscard]] std::string take_log_variable();

// Without a mapped drive ORB.LOG's lines are held until the main BBS directory is found;
// then the log lies beside its CONFIG.DAT. When the lines are held and CONFIG.DAT is there
// (it may still be unreadable), program_log.host_path becomes that directory's ORB.LOG and
// the held lines are written: true. Otherwise nothing changes: false.
[[nodiscard]] bool place_log_beside_config(const std::string& main_dir);

// Ends the holding of ORB.LOG's lines (nothing when they are not held): kept, they are
// written now; else they are dropped and the run writes no ORB.LOG.
void release_held_log(bool keep);

// Registers the hook that tells a failure of ORB.LOG met while the screen was shown. It must
// be registered before the kit's terminal restore, so that it runs after it.
void install_log_warning_hook();

// Puts "MM/DD/YY - HH:MM:SS  text" as the newest line of the network log and keeps at most
// settings.MAX_LOG lines (at least the new one). The text has no line end. The old log is
// replaced by a rename only once the new one has been written completely; when that fails
// the old log stays as it was and the entry is reported in ORB.LOG instead; so it does
// when the log is there but cannot be read. The new log is written into the twin
// "<LOG_PATH>KESTREL.$$$", created new (what a crash left there is removed first, a link
// as a link) and never opened through a link. An exclusive lock on "<LOG_PATH>KESTREL.LCK"
// keeps two copies of the program from trimming the log at the same time.
void log_it(const char* text);

// The end line of ORB.LOG: byte 0xAF, " ORB ended @ <sysdate(3)> <systime(3)>", LF.
void write_end_line();

// Registers with platform::on_exit the hook that writes the end line on every orderly exit
// (platform::end_process with ExitKind::orderly). Start-up installs it right after the start
// lines, so code that ends the process must not write the end line itself.
void install_end_line_hook();

// The paths the network log uses: "<LOG_PATH>KESTREL.LOG" and "<LOG_PATH>KESTREL.$$$".
[[nodiscard]] std::string network_log_path();
[[nodiscard]] std::string network_log_temp_path();

} // namespace services

// The program's operations and shared state, at global scope where the layers above call them.
using services::log_it;
using services::write_log;
