// The program's two logs.
//
// The program log ORB.LOG ("\ORB.LOG", the root of the current drive) records start-up,
// configuration discovery, commands and the frame's errors; each line is appended and the
// file closed again, so the log survives a crash. The network log KESTREL.LOG (in LOG_PATH,
// else the current directory) holds one time-stamped line per request, send and FDL action,
// newest first, trimmed to settings.MAX_LOG lines.
//
// Line markers at the start of a text: byte 0xAF for start and end, 0xFE for information,
// "!!" for errors, "?" for requests (network log).
#pragma once

#include <string>

// Appends the text unchanged to ORB.LOG (text mode: each LF becomes CR LF). The text carries
// its own line ends. When the log cannot be opened the text is lost silently.
void write_log(const char* text);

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
std::string network_log_path();
std::string network_log_temp_path();
