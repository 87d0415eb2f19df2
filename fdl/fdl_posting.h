// Posting a file to an FDL this system hosts: a job for the sender HERALD.EXE (in the job
// file ORB$$$$$.TMP of the network directory) whose destinations are the FDL's subscribers,
// listed one node number a line in F<fdl>.NET. The subscriber list exists only on the host,
// so an FDL without one here sends nothing.
#pragma once

#include <cstdint>

// The posting operation: interactively (orb.command_line 0) the hosted FDL, the file (typed,
// or picked drive by drive after "?") and a description are asked for; from the command
// line the file is orb.cmd_file and the FDL orb.thisfdl. A blank description becomes
// "File from @<thisnode>.KESTREL".
void send_to_fdl();

// Sends one file to every subscriber of the FDL but the excluded node (0 excludes none), in
// jobs of at most 100 subscribers each, the sender run once per job with the file's full
// path. The file name holds no directory (its blanks are dropped); the directory is
// absolute or below orb.MAIN_DIR, and when the file is not there it is looked for in the
// network directory. 0 when every job was sent; 1 when the file is missing (or its name
// names no plain file), there is no subscriber list or the job file cannot be written;
// otherwise the first failing exit status of the sender (-1 when it could not be run).
int send_file2(const char* file_name, const char* directory, std::int16_t fdl,
               std::uint16_t excluded_node, const char* description);
