/*
 * Hands a file to the external sender program: finds the file, writes a job file into the network
 * directory, runs the program there and reports the outcome. send_file drives it all; it reads the
 * destinations, builds one job and passes it to hand_over_in_batches, which splits the list and
 * calls hand_over for each part. The job file has one fixed name, so hand_over keeps a lock from
 * before the job is written until the sender has ended. Settings come from the shared orb state,
 * and failure texts rely on the last noted file failure, so that must be noted or cleared before a
 * report is made.
 */
#include "outbound/sender_handoff.h"

#include "bbsdata/bbs_records.h"
#include "kit/window_kit.h"
#include "outbound/packet_writer.h"
#include "platform/decimal_text.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/file_failure.h"
#include "platform/formatted_text.h"
#include "platform/process_spawn.h"
#include "platform/shared_handles.h"
#include "platform/system_clock.h"
#include "platform/text_lines.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace outbound {

namespace {

// A name holding a wildcard is no file of its own, however many files it matches.
bool file_exists(const std::string& path) {
  return path.find_first_of("*?") == std::string::npos && exist(path.c_str()) == 1;
}

// The destinations of a list send, in file order; nullopt when the file cannot be read.
// Lines are read in pieces of at most 79 characters, as the node list readers of the
// network software read them.
std::optional<std::vector<std::uint16_t>> read_node_list(const std::string& path) {
  const platform::OpenedStream file = platform::open_stream(path.c_str(), "r");
  if (!file.ok()) {
    return std::nullopt;
  }
  std::vector<std::uint16_t> nodes;
  std::string line;
  // A line longer than 79 characters comes back as several pieces, and each piece is parsed as if
  // it were a line of its own.
  while (platform::read_text_piece(file.get(), line, 79)) {
    // Zero stands for no node, so a line that yields 0 is skipped. Duplicates are kept, and such a
    // node is listed twice in the job.
    if (std::uint16_t node = node_number_of(line.c_str()); node != 0) {
      nodes.push_back(node);
    }
  }
  return nodes;
}

void log_sent(const std::string& path, std::uint16_t node) {
  char text[160];
  // The node is padded on the right to four places, so 77 is followed by two spaces before the
  // bracket. A long path is cut by the buffer rather than overflowing it.
  std::snprintf(text, sizeof text, "\xFE SENT %s To @%-4u (%s)", path.c_str(), node,
                services::kProgramName);
  log_it(text);
}

} // namespace

// Builds the job without destinations; the caller adds them, and encode_sender_job counts them.
// Only a single send names its target in the header. A list send has 0 there, while its record
// still carries orb.targsys and orb.targuser. A posting goes to node 0, user 1, in both places,
// and is the only kind that passes on its fdl; the others get -1.
SenderJob sender_job(const JobDetails& details) {
  const bool posting = details.kind == SendKind::fdl_post;
  SenderJob job;
  job.header.to_node = details.kind == SendKind::single ? orb.targsys : 0;
  job.header.to_user = posting ? 1 : 0;
  job.header.from_node = orb.thisnode;
  job.header.from_user = 1;
  job.header.main_type = static_cast<std::uint16_t>(MainType::file_service);
  job.header.minor_type = 0;
  job.header.created = details.created;
  job.header.payload_length = 0;
  job.header.handler = static_cast<std::uint16_t>(HandlerCode::file_sent);

  RequestRecord& r = job.record;
  r.file_name = details.file_name;
  r.description = details.description;
  r.kind = static_cast<std::uint16_t>(posting ? RequestKind::fdl_post : RequestKind::file_send);
  r.fdl = posting ? details.fdl : -1;
  fill_origin(r, orb.thisnode);
  r.to_node = posting ? 0 : orb.targsys;
  r.to_user = posting ? 1 : orb.targuser;
  return job;
}

std::vector<std::uint8_t> encode_sender_job(const SenderJob& job) {
  // The list length is set on a copy at encoding time, so it always matches the destinations of
  // this batch, whatever job.header holds. The bytes are header, node list, record: three
  // destinations of two bytes each give 24 + 6 + 208 = 238. The payload length stays as the caller
  // set it, which is 0 for a job from sender_job.
  PacketHeader header = job.header;
  header.list_length = static_cast<std::uint16_t>(job.destinations.size());
  const auto head = header.encode();
  std::vector<std::uint8_t> bytes(head.begin(), head.end());
  bytes.reserve(PacketHeader::kSize + bbsdata::NodeIndexRecord::kSize * job.destinations.size() +
                RequestRecord::kSize);
  for (std::uint16_t node : job.destinations) {
    const auto two = bbsdata::NodeIndexRecord{node}.encode();
    bytes.insert(bytes.end(), two.begin(), two.end());
  }
  const auto record = job.record.encode();
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

std::string sender_job_path() {
  return orb.netpath + "ORB$$$$$.TMP";
}

std::string sender_program_path() {
  return orb.netpath + "HERALD.EXE";
}

std::string sender_lock_path() {
  return orb.netpath + "ORB$$$$$.LCK";
}

// Tries without waiting first, so that the notice appears only when there is something to wait
// for. EAGAIN means another holder; any other error ends the attempt with no lock, so callers must
// check held().
SenderLock::SenderLock() {
  const std::string path = sender_lock_path();
  lock_.reset(sh_lock_file(path.c_str(), false));
  if (lock_.valid() || errno != EAGAIN) {
    return;
  }
  // Another copy of the program is handing a file to the sender: its job must go out
  // before this one is written over it.
  wopen(10, 10, 12, 70, kit::kBoxDouble, 0x4E, 0x4F);
  wcenters(0, 0x4E, "Another ORB Is Sending - Waiting For It To Finish...");
  (void)waitkeyt(0);
  // This attempt waits until the other copy lets go. It can still fail, which leaves the lock not
  // held.
  lock_.reset(sh_lock_file(path.c_str(), true));
  wclose();
}

// Lock, write, run: the lock lives until this function returns, so no other copy can overwrite the
// job while the sender is reading it. If the lock or the write fails, job_written stays false and
// the sender is not started; status tells something only when job_written is true.
HandOver hand_over(const SenderJob& job, const std::string& file_argument,
                   const std::function<void()>& job_written) {
  HandOver result;
  const SenderLock lock;
  if (!lock.held()) {
    services::log_file_failure("Couldn't lock " + sender_lock_path() +
                               "!  Not sent: " + file_argument);
    return result;
  }
  if (!write_sender_job(job)) {
    services::log_file_failure("Couldn't write " + sender_job_path() +
                               "!  Not sent: " + file_argument);
    return result;
  }
  result.job_written = true;
  // Called between the write and the start, so what the callback prints or logs comes before the
  // sender's own output.
  if (job_written) {
    job_written();
  }
  result.status = run_sender(file_argument, lock.handle());
  return result;
}

// Sends the destinations in parts of at most kMaxJobDestinations. With a limit of 100, 250 nodes
// make jobs of 100, 100 and 50. The loop tests at its end, so an empty list still makes one job. A
// job that cannot be written stops everything, but a sender that fails does not: the remaining
// batches still go out.
SendOutcome hand_over_in_batches(const SenderJob& job, std::span<const std::uint16_t> destinations,
                                 const std::string& file_argument, const JobWritten& job_written,
                                 const JobEnded& job_ended) {
  SendOutcome outcome;
  SenderJob batch = job;
  std::size_t next = 0;
  do {
    const std::size_t count = std::min(kMaxJobDestinations, destinations.size() - next);
    batch.destinations.assign(destinations.begin() + static_cast<std::ptrdiff_t>(next),
                              destinations.begin() + static_cast<std::ptrdiff_t>(next + count));
    next += count;
    const HandOver handed = hand_over(batch, file_argument, [&] {
      if (job_written) {
        job_written(batch);
      }
    });
    if (!handed.job_written) {
      report_job_error();
      outcome.jobs_written = false;
      return outcome;
    }
    if (handed.status != 0) {
      report_sender_failure(file_argument, handed.status);
      // Keeps the first failure; a later batch that succeeds or fails differently does not replace
      // it.
      if (outcome.status == 0) {
        outcome.status = handed.status;
      }
    }
    if (job_ended) {
      job_ended(batch, handed.status);
    }
  } while (next < destinations.size());
  return outcome;
}

bool write_sender_job(const SenderJob& job) {
  const std::vector<std::uint8_t> bytes = encode_sender_job(job);
  const std::string path = sender_job_path();
  // Never through a link: the job's bytes would land in whatever it points to.
  const platform::OpenedFile file =
      platform::open_file(path.c_str(), kOpenReadWrite | kOpenCreate | kOpenBinary | kOpenNoFollow);
  if (!file.ok()) {
    return false;
  }
  const int handle = file.get();
  // A write that comes up short is cut back to the file's former length, so no half job is
  // left growing the file (the sender is not run on it either).
  const long former_length = platform::file_length(handle);
  const bool whole = sh_lseek(handle, 0, SEEK_SET) == 0 &&
                     sh_write(handle, bytes.data(), static_cast<unsigned>(bytes.size())) ==
                         static_cast<int>(bytes.size());
  if (!whole && former_length >= 0) {
    (void)platform::set_file_length(handle, former_length);
  }
  return whole;
}

// Writes no log line of its own, since hand_over has already logged why the job was not written.
void report_job_error() {
  services::note_failure();
  services::error_box_with_reason("Error Creating " + sender_job_path() + "\r\n");
}

void report_sender_failure(const std::string& file_argument, int status) {
  services::note_failure();
  write_log((formatted<256>("!! HERALD.EXE Failed Sending %s!  Error Code %d!",
                            file_argument.c_str(), status) +
             sender_failure_reason(status) + "\n")
                .c_str());
}

// A status of -1 alone is not enough, as it can also come without a noted error. The text is right
// only because run_sender clears the noted failure before the start; a failure noted in between
// would be shown as the reason.
std::string sender_failure_reason(int status) {
  return status == -1 && platform::last_file_failure().error != 0 ? services::failure_reason() : "";
}

// Runs the sender with the network directory as current directory and waits for it. Both paths are
// resolved before the directory changes. If either does not resolve, nothing is started and the
// result is -1. Afterwards the program goes to orb.MAIN_DIR, not to whatever directory was current
// before.
int run_sender(const std::string& file_argument, int held_lock) {
  const auto program = platform::resolve_dos_path(sender_program_path(), platform::Lookup::fresh);
  const auto directory = platform::resolve_dos_path(orb.netpath, platform::Lookup::fresh);
  (void)platform::change_directory(orb.netpath);
  // Only a start that fails leaves a reason: a sender ended by a signal has none.
  platform::note_file_failure("", 0);
  int status = -1;
  if (program && directory) {
    // The terminal is lent for as long as the sender runs and is taken back before the status is
    // returned.
    status = kit::with_terminal_lent([&] {
      return platform::spawn_and_wait(*program, {" ", file_argument, orb.netpath}, *directory,
                                      held_lock);
    });
  }
  (void)platform::change_directory(orb.MAIN_DIR);
  return status;
}

std::uint16_t node_number_of(std::string_view line) {
  std::size_t at = 0;
  // Skips spaces and the control characters from tab to carriage return. A blank line leaves an
  // index equal to the size, for which substr gives an empty view and does not throw.
  while (at < line.size() && (line[at] == ' ' || (line[at] >= '\t' && line[at] <= '\r'))) {
    ++at;
  }
  return platform::decimal_in_16_bits(line.substr(at));
}

// The path as given wins over the same name in the network directory, so a file found in both
// places is sent from the first.
std::optional<std::string> sender_file_path(const std::string& path) {
  std::string found;
  if (file_exists(path)) {
    found = path;
  } else if (file_exists(orb.netpath + path)) {
    found = orb.netpath + path;
  } else {
    return std::nullopt;
  }
  // The sender runs in the network directory and may read "/BBS" as a switch: it is given
  // where the file lies from the root of its drive, with backslashes.
  return platform::full_dos_path(found).value_or(found);
}

// Cuts after the last separator of either kind: C:\FILES/A.ZIP gives A.ZIP. The result is a view
// into the caller's text and must not outlive it.
std::string_view sent_file_name(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Returns 0 when all went well, 1 when the list, the file or the job failed, and otherwise the
// first failing status of the sender. The list is read before the file is looked for, so an
// unreadable list is reported first. The creation time is taken once, and all batches of a send
// share it.
std::int16_t send_file(const char* path_text) {
  const std::string path = path_text != nullptr ? path_text : "";
  const auto created = static_cast<std::uint32_t>(platform::seconds_since_1970());
  const bool list_send = orb.destination_node == services::kNodeListSend;
  const bool console = orb.command_line != 0;

  std::vector<std::uint16_t> nodes;
  if (list_send) {
    const std::string list_path = orb.netpath + orb.node_list;
    auto read = read_node_list(list_path);
    if (!read) {
      const std::string message = "Error reading " + list_path + ".  Aborting.";
      services::note_failure();
      services::log_file_failure(message);
      cputs_error(services::with_reason(message + "\r\n").c_str());
      return 1;
    }
    nodes = std::move(*read);
    if (nodes.empty()) {
      // The sender still runs, as it always did, but nothing reaches anybody.
      services::tell_failure("No Node In " + list_path + "!");
    }
  }

  int result = 0;
  const std::optional<std::string> found = sender_file_path(path);
  if (!found) {
    const std::string message = "Error!  Can't find " + path + "!  File Sending Aborted!";
    // Must come before the reports below, which take their reason from the last noted failure.
    platform::note_missing_file(path);
    services::note_failure();
    services::log_file_failure(message);
    if (console) {
      cputs_error(services::with_reason(message + "\r\n").c_str());
    } else {
      services::error_box_with_reason("\xFE Bad or Missing File. No File Processed.");
    }
    result = 1;
  } else {
    // A single send is one job without a list; a list send is one job per hundred
    // destinations, and an empty list still makes one job.
    const SenderJob job =
        sender_job({list_send ? SendKind::node_list : SendKind::single,
                    std::string(sent_file_name(path)), orb.description, -1, created});
    const SendOutcome outcome = hand_over_in_batches(
        job, nodes, *found,
        [&](const SenderJob& written) {
          if (console) {
            cprintf("Sending file %s to @", found->c_str());
            if (!list_send) {
              cprintf("%u...", static_cast<unsigned>(orb.targsys));
            }
          }
          // A single send has no destinations, so this loop prints and logs nothing for it; its
          // node was printed above.
          for (std::uint16_t node : written.destinations) {
            if (console) {
              cprintf("%u, ", static_cast<unsigned>(node));
            }
            log_sent(*found, node);
          }
          if (console && list_send) {
            // The two backspaces step over the last comma and space, so "77, 88, " ends up as "77,
            // 88...".
            cprintf("\b\b...\r\n");
          }
        },
        [&](const SenderJob&, int status) {
          if (!console) {
            return;
          }
          if (status != 0) {
            cputs_error((formatted("FAILURE! Error Code %d!", status) +
                         (kit::in_screen_mode() ? "" : sender_failure_reason(status)) + "\r\n")
                            .c_str());
          } else {
            cprintf("SUCCESS!  File Sent!\r\n");
          }
        });
    // The failure has already been shown by report_job_error, so this returns at once, without the
    // wait for a key below.
    if (!outcome.jobs_written) {
      return 1;
    }
    result = outcome.status;
  }
  if (console) {
    waitkeyt(40);
  }
  return static_cast<std::int16_t>(result);
}

} // namespace outbound
