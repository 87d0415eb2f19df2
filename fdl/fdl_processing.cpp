#include "fdl/fdl_processing.h"

#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_line_file.h"
#include "fdl/fdl_posting.h"
#include "fdl/fdl_records.h"
#include "kit/window_kit.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/formatted_text.h"
#include "platform/record_layout.h"
#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "platform/system_clock.h"
#include "platform/text_lines.h"
#include "requests/list_records.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/window_shadow.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fdl {

namespace {

// FDL 300 has its mark in FDL300.MRK. The network path must bring its own closing separator.
std::string mark_path(std::int16_t fdl) {
  return orb.netpath + formatted("FDL%d.MRK", static_cast<int>(fdl));
}

// The time a mark holds: a decimal number of seconds since 1970 after optional blanks.
// nullopt for anything else (no digits, a sign, a value beyond 32 bits).
std::optional<std::uint32_t> mark_time_of(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
    ++at;
  }
  const std::size_t digits = at;
  std::uint64_t value = 0;
  // Reading stops at the first character that is no digit, so "123 x" gives 123.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    // Checked after every digit, so the 64-bit sum can't overflow however long the number:
    // 4294967295 is still taken, 4294967296 is not.
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
  }
  if (at == digits) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The mark is written whole, never emptied first: a mark cut by a crash or a full disk
// would make the next processing send nothing, or every file again. Its ten digits overwrite
// the old ten in place; a mark of another length is replaced. False after the log line when
// the mark could not be written (it then holds what it held before).
[[nodiscard]] bool write_mark(std::int16_t fdl, std::time_t when) {
  const std::string text = std::to_string(static_cast<long>(when));
  if (platform::write_file_in_place_or_replacing(mark_path(fdl).c_str(), text) != 0) {
    services::note_failure();
    services::log_file_failure("Couldn't write " + mark_path(fdl) + "!");
    if (orb.command_line != 0) {
      cputs_error(services::with_reason("Couldn't write " + mark_path(fdl) + "!\r\n").c_str());
    }
    return false;
  }
  return true;
}

bool chosen(int index) {
  // Zero selects the whole table; a number that isn't in the table selects nothing.
  return orb.thisfdl == 0 || orb.thisfdl == fdl_state.fdlmark[static_cast<std::size_t>(index)];
}

void open_processing_window() {
  wopen(5, 25, 7, 55, kit::kBoxDouble, 0x4E, 0x4F);
  DoShadow();
}

void ring_unless_quiet() {
  if (orb.quiet == 0) {
    ring_bell();
  }
}

std::string counted(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "2 files to 5 subscribers": what the processing of an FDL handed to the sender.
std::string sent_counts() {
  return counted(fdl_state.files_sent, "file", "files") + " to " +
         counted(static_cast<int>(fdl_state.reached.size()), "subscriber", "subscribers");
}

// The outcome of an FDL in the processing window; in line mode a failed one is an error line.
void show_outcome(const char* text, bool failed) {
  std::optional<kit::ErrorLines> error;
  if (failed) {
    error.emplace();
  }
  wcenters(0, 0x4E, text);
}

// The counts in the bottom border of the processing window (in line mode the line after the
// outcome, "FDL %d Processed!") and after the logged text (its marker included) in ORB.LOG.
void show_counts(const std::string& logged) {
  const std::string counts = sent_counts();
  constexpr int kInner = 29;
  const std::string shown =
      static_cast<int>(counts.size()) + 2 <= kInner ? " " + counts + " " : counts;
  wmessage(shown.c_str(), 1, std::max((kInner - static_cast<int>(shown.size())) / 2, 0), 0x4E);
  write_log((logged + "  " + counts + "\n").c_str());
}

// What chk_mrk found: the FDL's new files all handed to the sender (or none to send), its
// mark unreadable, files that did not go, or a new mark that could not be written (told
// already, so it is not tried again).
constexpr int kMarkChecked = 0;
constexpr int kMarkUnreadable = 1;
constexpr int kNotAllSent = 2;
constexpr int kMarkNotWritten = 3;

// "FDL 300: 2 Files Not Sent!  Mark Kept For The Next Processing!" (without the count when
// the files were never found, the FDL.CFG line or the directory's database unreadable).
std::string not_sent_text(std::int16_t fdl) {
  const std::string files = fdl_state.files_not_sent > 0
                                ? counted(fdl_state.files_not_sent, "File", "Files")
                                : std::string("Files");
  return formatted("FDL %d: ", static_cast<int>(fdl)) + files +
         " Not Sent!  Mark Kept For The Next Processing!";
}

// The entries of the *.DIR database uploaded after the mark, in file order; nullopt when it
// cannot be opened (the failure noted for its report). The database is closed on return.
std::optional<std::vector<requests::DirEntryRecord>> entries_after(const std::string& path,
                                                                   std::uint32_t mark) {
  const platform::OpenedFile database =
      platform::open_file(path.c_str(), kOpenReadOnly | kOpenBinary);
  if (!database.ok()) {
    return std::nullopt;
  }
  std::vector<requests::DirEntryRecord> newer;
  requests::DirHeaderRecord::Bytes header{};
  if (sh_read_up_to(database.get(), header.data(), header.size()) != header.size()) {
    return newer;
  }
  // The BBS counts its entries in 16 bits; the upper half of the field is not the count.
  std::size_t remaining = requests::DirHeaderRecord::decode(header).entry_count & 0xFFFF;
  std::vector<std::uint8_t> block(kDirEntriesPerRead * requests::DirEntryRecord::kSize);
  while (remaining > 0) {
    const std::size_t wanted = std::min(remaining, kDirEntriesPerRead);
    const std::span<const std::uint8_t> got(
        block.data(),
        sh_read_up_to(database.get(), block.data(), wanted * requests::DirEntryRecord::kSize));
    // A count beyond the records present ends at the last whole one.
    for (std::size_t at = 0; at + requests::DirEntryRecord::kSize <= got.size();
         at += requests::DirEntryRecord::kSize) {
      // Most entries are older than the mark: only the newer ones are decoded whole.
      const auto bytes = got.subspan(at).first<requests::DirEntryRecord::kSize>();
      if (record::get<&requests::DirEntryRecord::upload_time>(bytes) > mark) {
        newer.push_back(requests::DirEntryRecord::decode(bytes));
      }
    }
    if (got.size() < wanted * requests::DirEntryRecord::kSize) {
      break;
    }
    remaining -= wanted;
  }
  return newer;
}

} // namespace

int get_fdl2() {
  const auto records = read_fdl_catalogue_or_report("\xFE Error Reading FDLDATA.FDL");
  if (!records) {
    return 0;
  }
  std::vector<std::int16_t> hosted;
  for (const FdlDataRecord& record : *records) {
    if (record.host == orb.thisnode) {
      hosted.push_back(record.number);
    }
  }
  fdl_state.fdlmark = std::move(hosted);
  fdl_state.mark = static_cast<int>(fdl_state.fdlmark.size());
  if (fdl_state.mark == 0) {
    services::note_failure();
    write_log("!! No FDL's Hosted\n");
    wperror("No FDL's Hosted");
  }
  return fdl_state.mark;
}

void choose_fdl(int) {
  const KitAction earlier = onkey_action(kit::kKeyF1);
  setonkey(kit::kKeyF1, list_fdls, 0);
  fdl_state.listmode = 1;
  const std::optional<std::string> entry = services::ask_prompt(
      {services::kPromptFrame, " A Blank Entry Chooses ALL - F1 shows Hosted FDL's ", nullptr, 0, 5,
       "'Which FDL? : '!U!FFFFFFFFFFFF"});
  setonkey(kit::kKeyF1, earlier, 0);
  orb.thisfdl = entry ? fdl_number_of(*entry) : std::int16_t{-1};
  if (get_fdl2() == 0) {
    orb.thisfdl = -1;
  }
}

void process_fdl() {
  if (get_fdl2() == 0) {
    return;
  }
  if (orb.command_line == 0) {
    choose_fdl(1);
  }
  if (orb.thisfdl == -1) {
    return;
  }
  bool any = false;
  for (int i = 0; i < fdl_state.mark; ++i) {
    if (!chosen(i)) {
      continue;
    }
    any = true;
    const std::int16_t fdl = fdl_state.fdlmark[static_cast<std::size_t>(i)];
    fdl_state.files_sent = 0;
    fdl_state.files_not_sent = 0;
    fdl_state.reached.clear();
    const std::time_t started = platform::seconds_since_1970();
    open_processing_window();
    ring_unless_quiet();
    wcenters(0, 0x4E, formatted("Processing FDL %d", static_cast<int>(fdl)).c_str());
    constexpr const char* kProcessed = "FDL %d Processed!";
    const char* outcome = kProcessed;
    std::string logged;
    const int checked = chk_mrk(i);
    if (checked == kMarkUnreadable) {
      outcome = "FDL %d Mark Unreadable!";
    } else if (checked == kNotAllSent) {
      // The mark stays where it was, so that the files that did not go are sent by the next
      // processing (those that went are sent again then).
      outcome = "FDL %d Mark Kept!";
      services::note_failure();
      const std::string told = not_sent_text(fdl);
      logged = "!! " + told;
      wperror(told.c_str());
    } else if (checked == kMarkNotWritten || mark_date(i, started) != 0) {
      outcome = "FDL %d Mark Not Written!";
    }
    const std::string shown = formatted(outcome, static_cast<int>(fdl));
    wcclear(0x4F);
    show_outcome(shown.c_str(), outcome != kProcessed);
    show_counts(logged.empty() ? "\xFE " + shown : logged);
    waitkeyt(20);
    wclose();
  }
  // An FDL this system does not host is processed by nobody: the command asked for nothing
  // that can be done.
  if (!any && orb.command_line != 0) {
    services::note_failure();
    const std::string text = formatted("FDL %d Is Not Hosted Here!", static_cast<int>(orb.thisfdl));
    write_log(("!! " + text + "\n").c_str());
    cputs_error((text + "\r\n").c_str());
  }
}

void update_fdl_date() {
  if (get_fdl2() == 0) {
    return;
  }
  choose_fdl(1);
  if (orb.thisfdl == -1) {
    return;
  }
  open_processing_window();
  bool failed = false;
  for (int i = 0; i < fdl_state.mark; ++i) {
    if (!chosen(i)) {
      continue;
    }
    wcclear(0x4F);
    ring_unless_quiet();
    wcenters(0, 0x4E,
             formatted("Processing FDL %d",
                       static_cast<int>(fdl_state.fdlmark[static_cast<std::size_t>(i)]))
                 .c_str());
    failed = mark_date(i) != 0 || failed;
  }
  ring_unless_quiet();
  wcclear(0x4F);
  show_outcome(failed ? "FDL Date Marks Not Written!" : "FDL Date Marks Processed!", failed);
  waitkeyt(30);
  wclose();
}

int mark_date(int index) {
  return mark_date(index, platform::seconds_since_1970());
}

int mark_date(int index, std::time_t when) {
  return write_mark(fdl_state.fdlmark[static_cast<std::size_t>(index)], when) ? 0 : 1;
}

int chk_mrk(int index) {
  const std::int16_t fdl = fdl_state.fdlmark[static_cast<std::size_t>(index)];
  const std::string path = mark_path(fdl);
  std::optional<std::uint32_t> mark;
  {
    const platform::OpenedStream in = platform::open_stream(path.c_str(), "r");
    if (!in.ok()) {
      if (exist(path.c_str()) == 0) {
        return write_mark(fdl, platform::seconds_since_1970()) ? kMarkChecked : kMarkNotWritten;
      }
      // A mark that is there but cannot be read (no permission, held by another program)
      // is not a new FDL: marking it anew would drop the files since the last processing,
      // and treating it as missing would send every file again.
      services::tell_file_failure("Couldn't read " + path + ": FDL " + std::to_string(fdl) +
                                  " skipped, nothing sent");
      return kMarkUnreadable;
    }
    std::string line;
    if (platform::read_text_line(in.get(), line, 79)) {
      mark = mark_time_of(line);
    }
  }
  if (!mark) {
    services::tell_error_line(formatted("FDL%d.MRK", static_cast<int>(fdl)) +
                              " holds no time: marked anew, nothing sent");
    return write_mark(fdl, platform::seconds_since_1970()) ? kMarkChecked : kMarkNotWritten;
  }

  platform::OpenedStream cfg = platform::open_stream((orb.netpath + "FDL.CFG").c_str(), "r");
  if (!cfg.ok()) {
    services::note_failure();
    services::log_file_failure("Error Opening " + orb.netpath + "FDL.CFG");
    services::error_box_with_reason("Error Opening FDL.CFG");
    return kNotAllSent;
  }
  std::optional<FdlLine> entry;
  std::string line;
  while (!entry && platform::read_text_line(cfg.get(), line)) {
    entry = parse_hosted_line(line);
    if (entry && entry->number != fdl) {
      entry.reset();
    }
  }
  cfg.stream.reset();
  if (!entry) {
    services::tell_failure(
        formatted("No Line For FDL %d In FDL.CFG: Nothing Sent", static_cast<int>(fdl)));
    return kNotAllSent;
  }
  if (chk_files(platform::fold_dos_name(entry->dir_file).c_str(),
                platform::fold_dos_name(entry->dir_path).c_str(), *mark, fdl) != 0 ||
      fdl_state.files_not_sent > 0) {
    return kNotAllSent;
  }
  return kMarkChecked;
}

int chk_files(const char* dirfile, const char* dirpath, std::uint32_t mark, std::int16_t fdl) {
  const std::string path = orb.data_path + dirfile + ".DIR";
  const std::optional<std::vector<requests::DirEntryRecord>> newer = entries_after(path, mark);
  if (!newer) {
    services::tell_file_failure("Error Reading " + path + ": Nothing Sent For FDL " +
                                std::to_string(static_cast<int>(fdl)));
    return 1;
  }
  for (const requests::DirEntryRecord& entry : *newer) {
    send_file2(entry.file_name.c_str(), dirpath, fdl, entry.excluded_node,
               entry.description.c_str(), FileSearch::directory_only);
  }
  return 0;
}

} // namespace fdl
