// Handing files to the network's sender program HERALD.EXE.
//
// The program never transmits a file itself: it writes a job into ORB$$$$$.TMP in the
// network directory (the sender reads it by that name) and runs HERALD.EXE from the same
// directory, waiting for its exit status. A job is a packet header (main type 15, handler
// 601), the destination nodes of a list send, and a request record naming the file.
//
// One copy of the program at a time hands a job over: the sender lock ORB$$$$$.LCK beside
// the job is held from writing the job until the sender has ended, and a second copy waits
// for it.
//
// The job file is rewritten from its start and never cut, so bytes of an earlier, longer
// job may remain behind the record; the sender goes by the header's list length and the
// record's fixed size. The whole job is assembled first and written in one write.
#pragma once

#include "outbound/packet_records.h"
#include "platform/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace outbound {

// The job file holds at most this many destinations; longer lists go out as several jobs.
inline constexpr std::size_t kMaxJobDestinations = 100;

struct SenderJob {
  PacketHeader header;                     // list_length is taken from destinations
  std::vector<std::uint16_t> destinations; // at most kMaxJobDestinations
  RequestRecord record;
};

// The sends a job serves, which address the header and the record differently: a single
// send to orb.targsys (user orb.targuser), a send to the nodes of a node list file, and the
// posting of a file to the subscribers of an FDL.
enum class SendKind { single, node_list, fdl_post };

// What a send's jobs carry besides their destinations.
struct JobDetails {
  SendKind kind = SendKind::single;
  std::string file_name;   // the name in the request record, without a directory
  std::string description; // copied unchanged
  std::int16_t fdl = -1;   // the FDL of a posting; the other sends write -1
  std::uint32_t created = 0;
};

// The job of a send without its destinations: header (main type 15, handler 601, from
// orb.thisnode and user 1; to orb.targsys and user 0 for a single send, node 0 and user 0
// for a node list send, node 0 and user 1 for a posting) and request record (kind 9 and
// FDL -1 to orb.targsys and orb.targuser, or for a posting kind 1, the FDL, to node 0 and
// user 1; this BBS as its origin).
[[nodiscard]] SenderJob sender_job(const JobDetails& details);

// The job's bytes: the header with its list length set to the number of destinations,
// one 16-bit node number per destination, the 208-byte record.
[[nodiscard]] std::vector<std::uint8_t> encode_sender_job(const SenderJob& job);

// "<netpath>ORB$$$$$.TMP", "<netpath>HERALD.EXE" and "<netpath>ORB$$$$$.LCK".
std::string sender_job_path();
std::string sender_program_path();
std::string sender_lock_path();

// The exclusive lock on the sender lock file, which one copy of the program holds from
// writing a job until the sender it ran on it has ended, so that two copies sending at
// once never share the job file. The sender inherits the lock, so it stays held until the
// sender has ended even when the copy that ran it is killed meanwhile. When another copy
// holds it, a window (a line in line mode) says so and the lock is waited for as long as
// that copy's sender runs.
class SenderLock {
public:
  SenderLock();

  // False when the lock file cannot be opened (a link or anything but a regular file at
  // its name, no permission).
  [[nodiscard]] bool held() const { return lock_.valid(); }
  // The descriptor that holds the lock.
  [[nodiscard]] int handle() const { return lock_.get(); }

private:
  platform::FileHandle lock_; // closing it releases the lock
};

struct HandOver {
  bool job_written = false; // false: nothing was written and the sender was not run
  int status = -1;          // the sender's exit status (run_sender)
};

// Hands one job to the sender under the sender lock: writes it, calls job_written (may be
// empty; the caller reports the send there), runs HERALD.EXE with the file argument and
// waits for its end. When the lock or the job file fails, a "!! " line in ORB.LOG names the
// file not sent.
[[nodiscard]] HandOver hand_over(const SenderJob& job, const std::string& file_argument,
                                 const std::function<void()>& job_written);

// What became of a send's jobs.
struct SendOutcome {
  bool jobs_written = true; // false: a job could not be written and no later job was tried
  int status = 0;           // the first nonzero exit status of the sender; 0 when every job went
};

// Called with each job after it was written and before the sender runs on it.
using JobWritten = std::function<void(const SenderJob& job)>;
// Called with each job and the sender's exit status after the sender ran on it.
using JobEnded = std::function<void(const SenderJob& job, int status)>;

// Hands a send to the sender: the job with its destinations in order, at most
// kMaxJobDestinations to a job (one job without destinations when there are none), each
// through hand_over. A sender run that did not end with 0 is noted (report_sender_failure)
// before job_ended hears of it; a job that could not be written is reported
// (report_job_error) and ends the send. Every send of a file goes through here.
[[nodiscard]] SendOutcome hand_over_in_batches(const SenderJob& job,
                                               std::span<const std::uint16_t> destinations,
                                               const std::string& file_argument,
                                               const JobWritten& job_written,
                                               const JobEnded& job_ended);

// Writes the job at the start of the job file, opened for update when it exists and
// created otherwise (deny-all sharing, with the shared access's retries), never through a
// symbolic link at its name. False when the file cannot be opened (a link or anything but a
// regular file there) or not every byte could be written. hand_over calls it under the
// sender lock.
[[nodiscard]] bool write_sender_job(const SenderJob& job);

// Reports a job that hand_over did not write (it logged why): the error box "Error Creating
// <job path>", its reason following in line mode; the run has failed.
void report_job_error();

// Notes a sender run that did not end with 0 ("!! HERALD.EXE Failed Sending <file>!  Error
// Code <status>!" in ORB.LOG); the run has failed.
void report_sender_failure(const std::string& file_argument, int status);

// " (<HERALD.EXE's host path>: <reason>)" when the sender could not be started (status
// -1 from a failed start), else empty.
[[nodiscard]] std::string sender_failure_reason(int status);

// Runs HERALD.EXE from the network directory, which is made current for the run, with the
// argument vector " ", file_argument, netpath (never through a shell, so the path stays
// data), and waits for it; MAIN_DIR is made current again afterwards. The exit status, or
// -1 when the program cannot be started (missing, not executable) or a signal ended it.
// The sender inherits `held_lock` (-1: none), the descriptor of the sender lock. In screen
// mode it has the terminal as the shell has it, and the screen is drawn again afterwards.
[[nodiscard]] int run_sender(const std::string& file_argument, int held_lock = -1);

// A node list line read as the run-time library's text-to-long conversion reads it
// (leading white space, an optional sign, decimal digits, the rest ignored), taken as 16
// bits; 0 for a line that holds no number.
[[nodiscard]] std::uint16_t node_number_of(std::string_view line);

// The file a send of the path hands over, in its whole DOS form (platform::full_dos_path:
// drive, every directory, the name, with backslashes): the path as passed when it names a
// file, from the current directory when it is relative, else the network directory
// followed by it; nullopt when neither names a file. This is what the sender is given and
// what the network log and ORB.LOG name.
[[nodiscard]] std::optional<std::string> sender_file_path(const std::string& path);

// The file's name in the request record: what follows the last backslash or slash of the
// path as passed (the whole path when it has none).
[[nodiscard]] std::string_view sent_file_name(std::string_view path);

// Sends a file to orb.targsys (user orb.targuser), or, when orb.destination_node is
// services::kNodeListSend, to every node of the node list file orb.node_list in the network
// directory, in jobs of at most kMaxJobDestinations destinations, the sender run once per
// job. The path is looked for as passed, then under the network directory; the sender, the
// console and the logs are given the file's whole DOS path (sender_file_path). Reports on the
// console when orb.command_line is set; a list send logs one network-log line per
// destination. 0 when every job was sent; 1 when the file is missing, the node list cannot
// be read or the job file cannot be written; otherwise the first failing exit status of
// the sender, -1 when it could not be run.
std::int16_t send_file(const char* path);

} // namespace outbound

// The program's operations and shared state, at global scope where the layers above call them.
using outbound::send_file;
