#include "fdl/fdl_posting.h"

#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_processing.h"
#include "kit/window_kit.h"
#include "outbound/interactive_send.h"
#include "outbound/packet_records.h"
#include "outbound/packet_writer.h"
#include "outbound/sender_handoff.h"
#include "platform/dos_path.h"
#include "platform/file_failure.h"
#include "platform/formatted_text.h"
#include "platform/shared_file_access.h"
#include "platform/system_clock.h"
#include "platform/text_lines.h"
#include "services/calendar.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fdl {

namespace {

// The subscriber list is read at most this many characters a line.
constexpr std::size_t kSubscriberLine = 79;
// The progress line names the file; a name from the command line may be long, and the line
// is cut at 159 characters.
constexpr std::size_t kProgressText = 160;

// A name the job may carry: a file of the directory itself, neither a path nor a pattern.
// The name comes from the BBS's file database or from a form, so a name that would reach
// outside the directory is refused rather than sent.
bool plain_file_name(std::string_view name) {
  // The names "." and ".." need tests of their own because they hold no separator; "..\X.ZIP"
  // already fails at its backslash and "D:X.ZIP" at its colon.
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:*?") == std::string_view::npos;
}

// The colon counts too, so a directory given as "D:" gets no backslash and keeps its meaning of
// the current directory on that drive.
bool is_separator(char c) {
  return c == '\\' || c == '/' || c == ':';
}

// The file's full path: an absolute directory as it is, any other below MAIN_DIR.
std::string full_path(std::string_view directory, const std::string& name) {
  std::string path;
  // Absolute means a leading slash of either kind or a colon in second place. An empty directory
  // is neither and leads to MAIN_DIR itself.
  const bool absolute = (!directory.empty() && (directory[0] == '\\' || directory[0] == '/')) ||
                        (directory.size() > 1 && directory[1] == ':');
  if (!absolute) {
    path = orb.MAIN_DIR;
  }
  path += directory;
  if (!directory.empty() && !is_separator(directory.back())) {
    path += '\\';
  }
  return path + name;
}

std::optional<std::vector<std::uint16_t>> read_subscribers(std::int16_t fdl,
                                                           std::uint16_t excluded_node) {
  const std::string path = orb.netpath + formatted("F%d.NET", static_cast<int>(fdl));
  SharedStream in(fsh_open(path.c_str(), "r"));
  if (!in) {
    services::tell_file_failure("Error Reading " + path + "!");
    return std::nullopt;
  }
  std::vector<std::uint16_t> nodes;
  std::string line;
  while (platform::read_text_line(in.get(), line, kSubscriberLine)) {
    const std::uint16_t node = outbound::node_number_of(line);
    if (node != 0 && node != excluded_node) {
      nodes.push_back(node);
    }
  }
  return nodes;
}

std::string default_description() {
  return formatted("File from @%d.%s", static_cast<int>(orb.thisnode), services::kNetworkName);
}

constexpr std::string_view kFilePrompt = "File To Send    : ";

// Reads the file to post in the form: a path typed, or after "?" one picked drive by drive.
// Empty when the user gave none or left the drive choice (after "Aborted").
std::string ask_file_to_post(int entry_drive) {
  std::array<char, 49> entry{};
  winpbeg(0x13, 0x1B);
  winpdef(3, 2, entry.data(),
          "'File To Send    : '************************************************", 'U', 0, 0, 0);
  winpfba(hline, cline);
  winpread();
  strtrim(entry.data());
  std::string name = entry.data();
  if (name.empty()) {
    wperror("Aborted");
    return name;
  }
  if (name.front() != '?') {
    return name;
  }
  std::string picked;
  if (!outbound::browse_for_file(entry_drive, picked)) {
    wperror("Aborted");
    return "";
  }
  // The field shows the file chosen, not the "?" that asked for the picker.
  std::string shown = picked;
  shown.resize(entry.size() - 1, ' ');
  wprints(3, 2 + static_cast<int>(kFilePrompt.size()), 0x13, shown.c_str());
  return picked;
}

std::string ask_description() {
  std::array<char, 48> entry{};
  winpbeg(0x13, 0x1B);
  winpdef(4, 2, entry.data(), "'Description     : '???????????????????????????????????????????????",
          0, 2, 0, 0);
  winpread();
  strtrim(entry.data());
  return entry[0] != '\0' ? std::string(entry.data()) : default_description();
}

void post(const std::string& path) {
  // C:\BBS\FILES\KESTREL\ORB128.ZIP becomes ORB128.ZIP and C:\BBS\FILES\KESTREL\. A bare name
  // gives an empty directory and is therefore looked for in MAIN_DIR, then in the network
  // directory.
  const platform::DosPathSplit split = platform::split_dos_path(path);
  send_file2((split.name + split.extension).c_str(), (split.drive + split.directory).c_str(),
             orb.thisfdl, 0, orb.description.c_str());
}

void post_interactively() {
  choose_fdl(1);
  if (orb.thisfdl == -1) {
    wperror("Aborted!");
    return;
  }
  outbound::open_send_form("Send File To FDL");
  const int entry_drive = platform::current_drive();
  showcur();
  const std::string path = ask_file_to_post(entry_drive);
  if (path.empty()) {
    wclose();
    hidecur();
    uninstall_24();
    (void)platform::set_current_drive(entry_drive);
    return;
  }
  orb.description = ask_description();
  hidecur();
  post(path);
  wclose();
  (void)platform::set_current_drive(entry_drive);
  uninstall_24();
}

} // namespace

// The command line asks nothing: orb.cmd_file and orb.thisfdl must be set before the call, and the
// description is the default one.
void send_to_fdl() {
  if (orb.command_line == 0) {
    post_interactively();
    return;
  }
  orb.description = default_description();
  post(orb.cmd_file);
}

int send_file2(const char* file_name, const char* directory, std::int16_t fdl,
               std::uint16_t excluded_node, const char* description, FileSearch search) {
  std::string name = file_name != nullptr ? file_name : "";
  std::erase(name, ' ');
  const std::string_view directory_text = directory != nullptr ? directory : "";
  const std::string in_directory = full_path(directory_text, name);
  std::string path = in_directory;
  if (search == FileSearch::directory_then_network && plain_file_name(name) &&
      exist(path.c_str()) == 0) {
    path = orb.netpath + name;
  }
  if (!plain_file_name(name) || exist(path.c_str()) == 0) {
    // The report names where the file belongs, not the network directory looked in last.
    platform::note_missing_file(in_directory);
    services::note_failure();
    if (search == FileSearch::directory_only) {
      services::log_file_failure("FDL " + std::to_string(fdl) + ": " + name + " is not in " +
                                 std::string(directory_text) + ", not sent");
    } else {
      services::log_file_failure("Bad or Missing File " + in_directory + "!  No File Processed.");
    }
    services::error_box_with_reason("\xFE Bad or Missing File. No File Processed.");
    return 1;
  }
  // The sender runs in the network directory and may read "/BBS" as a switch: it is given
  // where the file lies from the root of its drive, with backslashes.
  path = platform::full_dos_path(path).value_or(path);
  const std::optional<std::vector<std::uint16_t>> subscribers =
      read_subscribers(fdl, excluded_node);
  if (!subscribers) {
    ++fdl_state.files_not_sent;
    return 1;
  }

  bool window_open = false;
  std::size_t missed = 0; // the subscribers of the jobs the sender failed
  // One job per hundred subscribers; an empty list still makes one job.
  const outbound::SenderJob job = outbound::sender_job(
      {outbound::SendKind::fdl_post, name, description != nullptr ? description : "", fdl,
       static_cast<std::uint32_t>(platform::seconds_since_1970())});
  const outbound::SendOutcome outcome = hand_over_in_batches(
      job, *subscribers, path,
      [&](const outbound::SenderJob& written) {
        if (!window_open) {
          wopen(9, 10, 12, 70, kit::kBoxDouble, services::kNoticeBorderAttr,
                services::kNoticeTextAttr);
          DoShadow();
          wcenters(
              0, services::kNoticeBorderAttr,
              formatted<kProgressText>("FDL %d - Sending %s", static_cast<int>(fdl), name.c_str())
                  .c_str());
          window_open = true;
        }
        for (std::uint16_t node : written.destinations) {
          wfill(1, 0, 1, 58, ' ', services::kNoticeTextAttr);
          wcenters(1, services::kNoticeBorderAttr,
                   formatted("Sending To @%u", static_cast<unsigned>(node)).c_str());
          waitkeyt(20);
        }
      },
      [&](const outbound::SenderJob& ended, int status) {
        if (status != 0) {
          wperror(formatted("Error Sending Files!  Error Code [%d]!", status).c_str());
          missed += ended.destinations.size();
        } else {
          fdl_state.reached.insert(ended.destinations.begin(), ended.destinations.end());
        }
      });
  if (!outcome.jobs_written) {
    ++fdl_state.files_not_sent;
    if (window_open) {
      wclose();
    }
    return 1;
  }
  const int result = outcome.status;

  wcclear(services::kNoticeTextAttr);
  if (result == 0) {
    ++fdl_state.files_sent;
    wcenters(0, services::kNoticeBlinkAttr,
             formatted("File Sent to %d Systems!", static_cast<int>(subscribers->size())).c_str());
    services::confirmation_tune();
  } else {
    // A failed job is no send: nothing may say that the file went.
    ++fdl_state.files_not_sent;
    const std::string told =
        missed == subscribers->size()
            ? std::string("File Not Sent!")
            : formatted("File Not Sent to %d of %d Systems!", static_cast<int>(missed),
                        static_cast<int>(subscribers->size()));
    // In line mode the outcome of a failed send is an error line.
    const kit::ErrorLines error;
    wcenters(0, services::kNoticeBorderAttr, told.c_str());
  }
  waitkeyt(30);
  wclose();
  return result;
}

} // namespace fdl
