// Operations that fail: the reason in ORB.LOG and on a line-mode console, and the exit status
// of a command-line run.
//
// The messages the program shows keep their texts. ORB.LOG gets, after the text of an error
// line, the host path and the system's reason of the file operation that failed, e.g.
// "!! Error Writing C:\BBS\KESTREL\P-ORB-1.NET! (/srv/bbs/BBS/KESTREL/P-ORB-1.NET: Permission
// denied)"; in line mode (cron, a pipe) the same reason follows the message on the console. On
// the screen a message stays as it is.
#pragma once

#include "platform/file_failure.h"

#include <string>
#include <string_view>

namespace services {

// Exit status of a command-line run: 0 when every command did its work, 3 when at least one
// did not (1 and 2 end the run where it cannot go on).
inline constexpr int kExitCommandFailed = 3;

// Notes that an operation did not do its work. Answering a question with its default is no
// failure. The later commands of the run still run.
void note_failure();

// The exit status of a command-line run so far: 0 or kExitCommandFailed.
[[nodiscard]] int command_line_exit_code();

// " (<host path>: <reason>)" for the last failed file operation of the platform layer, or for
// the failure given (a failed open's result carries its own).
[[nodiscard]] std::string failure_reason();
[[nodiscard]] std::string failure_reason(const platform::FileFailure& failure);

// Writes "!! <text> (<host path>: <reason>)" and the line end to ORB.LOG.
void log_file_failure(std::string_view text, std::string_view line_end = "\n");
void log_file_failure(const platform::FileFailure& failure, std::string_view text,
                      std::string_view line_end = "\n");

// A failure that the screen shows in no message of its own: "!! <text>" (with the reason of
// the last failed file operation, or of the failure given) in ORB.LOG and, in line mode, the
// same text on standard error, so that a run that ends with 3 never says nothing there.
void tell_failure(std::string_view text);
// The same for what went wrong without failing the run (a record of the network log lost,
// a damaged file repaired): logged and told, the exit status unchanged.
void tell_error_line(std::string_view text);
void tell_file_error_line(const platform::FileFailure& failure, std::string_view text);
void tell_file_failure(std::string_view text);
void tell_file_failure(const platform::FileFailure& failure, std::string_view text);

// A console text with the reason after its words (before its line ends) in line mode; on the
// screen the text as it is.
[[nodiscard]] std::string with_reason(std::string_view text);
[[nodiscard]] std::string with_reason(const platform::FileFailure& failure, std::string_view text);

// The kit's error box with the message; in line mode the reason follows on a line of its own.
void error_box_with_reason(const std::string& message);

// Why a file of the BBS could not be opened, as a sysop needs it: "C:\BBS\DATA\DIRS.DAT
// (/srv/bbs/BBS/DATA/DIRS.DAT): No such file or directory" ("... lies on no mapped drive"
// when the path leads nowhere on the host).
[[nodiscard]] std::string file_cause(const std::string& dos_path,
                                     const platform::FileFailure& failure);

// The reason alone, without the host path ("Permission denied").
[[nodiscard]] std::string reason_only(const platform::FileFailure& failure);

// The drive map's part in it: "hint: set ORB_DRIVE_C=/srv/bbs ..." when the path's drive is
// not mapped or its root lies one level off (empty when the map is not to blame).
[[nodiscard]] std::string drive_map_hint(const std::string& dos_path);

// Tells the cause of a file that could not be opened: on standard error in line mode, after
// the message the caller showed, and as a line in ORB.LOG with the hint when there is one.
void tell_file_cause(const std::string& dos_path, const platform::FileFailure& failure);

} // namespace services
