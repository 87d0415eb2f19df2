// Posting a file to an FDL this system hosts: a job for the sender HERALD.EXE (in the job
// file ORB$$$$$.TMP of the network directory) whose destinations are the FDL's subscribers,
// listed one node number a line in F<fdl>.NET. The subscriber list exists only on the host,
// so an FDL without one here sends nothing.
#pragma once

#include <cstdint>

namespace fdl {

// The posting operation: interactively (orb.command_line 0) the hosted FDL, the file (typed,
// or picked drive by drive after "?") and a description are asked for; from the command
// line the file is orb.cmd_file and the FDL orb.thisfdl. A blank description becomes
// "File from @<thisnode>.KESTREL".
void send_to_fdl();

// Where send_file2 looks for the file: a posting also tries the network directory when the
// file is not in the directory given; processing sends only files of the FDL's own
// directory, so an entry of its database can never send a network file of the same name.
enum class FileSearch { directory_then_network, directory_only };

// Sends one file to every subscriber of the FDL but the excluded node (0 excludes none), in
// jobs of at most 100 subscribers each, the sender run once per job with the file's whole
// DOS path (platform::full_dos_path: drive, every directory, the name, with backslashes).
// The file name holds no directory (its blanks are dropped); the directory is absolute or
// below orb.MAIN_DIR, and with directory_then_network a file that is not there is looked for
// in the network directory. 0 when every job was sent; 1 when the file is missing (or its
// name names no plain file; with directory_only this also writes an "!! " line naming the
// file and the directory in ORB.LOG), there is no subscriber list or the job file cannot be
// written; otherwise the first failing exit status of the sender (-1 when it could not be
// run). After a failing job the window says "File Not Sent!" (or "File Not Sent to <n> of
// <m> Systems!" when other jobs went) instead of "File Sent to <m> Systems!". A file found
// that did not reach every subscriber is counted in fdl_state.files_not_sent, one that went
// in fdl_state.files_sent.
int send_file2(const char* file_name, const char* directory, std::int16_t fdl,
               std::uint16_t excluded_node, const char* description,
               FileSearch search = FileSearch::directory_then_network);

} // namespace fdl

// The program's operations and shared state, at global scope where the layers above call them.
using fdl::send_file2;
using fdl::send_to_fdl;
