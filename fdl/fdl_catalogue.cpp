#include "fdl/fdl_catalogue.h"

#include "bbsdata/bbs_config.h"
#include "fdl/fdl_line_file.h"
#include "fdl/fdl_records.h"
#include "fdl/fdl_screens.h"
#include "kit/window_kit.h"
#include "outbound/packet_records.h"
#include "outbound/packet_writer.h"
#include "platform/decimal_text.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/file_handle.h"
#include "platform/formatted_text.h"
#include "platform/shared_file_access.h"
#include "platform/temp_file.h"
#include "platform/text_lines.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/prompt_dialog.h"
#include "services/question_box.h"
#include "services/window_shadow.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fdl {

FdlState fdl_state;

namespace {

// Request code of FDL add and drop (offset 188 of the request record).
constexpr std::uint16_t kFdlRequestCode = 4;

std::string zendar_path() {
  return orb.netpath + "ZENDAR.CFG";
}

void show_text(const std::string& dos_path, const char* title = nullptr) {
  if (fdl_state.view_file != nullptr) {
    fdl_state.view_file(dos_path.c_str(), title);
  }
}

// Fills the request record for the FDL's ADD or DROP and appends it to the host
// (orb.destination_node, 0 meaning node 1). False, without a word, when no host is known;
// false after the packet writer's report when the packet was not written. A written request
// is logged in the network log.
bool send_fdl_request(std::int16_t fdl, bool add) {
  if (orb.destination_node == services::kNoNode) {
    return false;
  }
  if (orb.destination_node == 0) {
    orb.destination_node = 1;
  }
  const std::uint16_t host = orb.destination_node;
  file_header = outbound::RequestRecord{};
  file_header.description = bbsdata::sysop_name();
  file_header.kind = static_cast<std::uint16_t>(outbound::RequestKind::fdl_add_or_drop);
  file_header.fdl = fdl;
  file_header.fdl_add = add ? 1 : 0;
  fill_origin(file_header, orb.net_sysnum);
  file_header.to_node = host;
  file_header.request_code = kFdlRequestCode;
  std::array<char, 2> title{" "};
  if (send_other(services::kSysop, host,
                 static_cast<std::uint16_t>(outbound::MainType::email_or_fdl), 0, title.data(),
                 static_cast<std::uint16_t>(outbound::HandlerCode::fdl_request)) != 0) {
    outbound::report_packet_error();
    return false;
  }
  log_it(formatted("\xFE SENT To @%-u, FDL %d, Action %s  (%s)", static_cast<unsigned>(host),
                   static_cast<int>(fdl), add ? "ADD" : "DROP", services::kProgramName)
             .c_str());
  return true;
}

// Call it only after a successful send_fdl_request, since it reads the host from
// orb.destination_node.
void confirm_request_sent(std::int16_t fdl, bool add) {
  confirm_fdl(formatted("FDL %s Request (FDL %d) Sent To @%u!", add ? "ADD" : "DROP",
                        static_cast<int>(fdl), static_cast<unsigned>(orb.destination_node)));
}

// Takes the FDL's host (into orb.destination_node) and name from the catalogue's records;
// false when they hold no such FDL.
bool take_catalogue_entry(const std::vector<FdlDataRecord>& records, std::int16_t fdl) {
  for (const FdlDataRecord& record : records) {
    if (record.number == fdl) {
      orb.destination_node = record.host;
      fdl_state.fdl_name = record.name;
      return true;
    }
  }
  return false;
}

// The catalogue lookup of a command: an FDL the catalogue does not hold is refused, on the
// console and in ORB.LOG. A catalogue that cannot be read has told its own error, and says
// nothing about the FDL.
bool catalogue_names(std::int16_t fdl) {
  fdl_state.fdl_name.clear();
  const auto records = read_fdl_catalogue_or_report("Error Reading FDLDATA.FDL");
  if (!records) {
    return false;
  }
  if (take_catalogue_entry(*records, fdl)) {
    return true;
  }
  services::note_failure();
  const std::string text = formatted("FDL %d Is Not In FDLDATA.FDL!", static_cast<int>(fdl));
  write_log(("!! " + text + "\n").c_str());
  cputs_error((text + "\r\n").c_str());
  return false;
}

// The FDL prompt of add or drop: its texts, what F1 shows while it waits, and the refusal
// of an FDL that `known` does not find.
struct FdlQuestion {
  const char* title;
  const char* message;
  const char* picture;
  KitAction f1;
  bool (*known)(std::int16_t fdl);
  const char* refusal;
};

constexpr FdlQuestion kAddQuestion{
    "Add A New FDL",
    " A Blank Entry Quits - F1 shows SUBS.FDL ",
    "'FDL Type To Add : '!U!FFFFFFFFFFFF",
    view_fdl,
    [](std::int16_t fdl) { return get_fdl(fdl) != 0; },
    "Could Not Read FDL from FDLDATA.FDL!  Aborting!",
};

constexpr FdlQuestion kDropQuestion{
    "Drop A FDL",
    " A Blank Entry Quits - F1 Shows Subscribed FDLs ",
    "'FDL Type To Drop : '!U!FFFFFFFFFFFF",
    list_fdls,
    [](std::int16_t fdl) { return get_fdl(fdl) != 0 || check_for_fdl(fdl) != 0; },
    "Error!  You Are Not Subscribed To That FDL!",
};

// Asks the question: the FDL entered, with no host known yet (orb.destination_node 0xFFFF)
// before `known` looks it up, or nullopt when the entry is blank or Esc, or refused.
std::optional<std::int16_t> ask_for_fdl(const FdlQuestion& question) {
  const KitAction earlier = onkey_action(kit::kKeyF1);
  setonkey(kit::kKeyF1, question.f1, 0);
  const std::optional<std::string> entry =
      ask_fdl_entry(question.title, question.message, question.picture);
  setonkey(kit::kKeyF1, earlier, 0);
  if (!entry) {
    return std::nullopt;
  }
  orb.destination_node = services::kNoNode;
  const std::int16_t fdl = fdl_number_of(*entry);
  if (!question.known(fdl)) {
    wperror(question.refusal);
    return std::nullopt;
  }
  return fdl;
}

void add_interactively() {
  const std::optional<std::int16_t> asked = ask_for_fdl(kAddQuestion);
  if (!asked) {
    return;
  }
  const std::int16_t fdl = *asked;
  const std::optional<std::size_t> directory =
      ask_fdl_directory("Add FDL", formatted("%d %u %s", static_cast<int>(fdl),
                                             static_cast<unsigned>(orb.destination_node),
                                             fdl_state.fdl_name.c_str()));
  if (!directory) {
    return;
  }
  const bbsdata::DirsRecord& dir = bbsdata::bbs_data.directories[*directory];
  if (!send_fdl_request(fdl, true)) {
    return;
  }
  add_fdl_line(fdl, dir.dir_file.c_str(), dir.path.c_str());
  confirm_request_sent(fdl, true);
}

void drop_interactively() {
  const std::optional<std::int16_t> asked = ask_for_fdl(kDropQuestion);
  if (!asked) {
    return;
  }
  const std::int16_t fdl = *asked;
  const int answer = services::ask_question(
      {services::kWidePromptFrame,
       {{0, services::kQuestionAttr, "Are you sure you want to delete this FDL?"},
        {1, services::kQuestionSubjectAttr,
         formatted("%d %s", static_cast<int>(fdl), fdl_state.fdl_name.c_str())}},
       2,
       30,
       "YyNn",
       'N'});
  if (answer != 'Y' && answer != 'y') {
    return;
  }
  remove_fdl_line(fdl);
  if (orb.destination_node == kNotSubscribed) {
    wperror("Error!  You are not subscribed to that FDL!");
    return;
  }
  if (send_fdl_request(fdl, false)) {
    confirm_request_sent(fdl, false);
  }
}

} // namespace

// Puts every field back to its default, the viewer callback included, so a viewer has to be set
// again afterwards.
void reset_fdl_state() {
  fdl_state = FdlState{};
}

// Skips leading blanks, then wraps instead of rejecting: 65537 becomes 1, and 40000 becomes -25536
// once taken as signed.
std::int16_t fdl_number_of(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
    ++at;
  }
  // A 16-bit number keeps the low 16 bits of what was typed.
  return static_cast<std::int16_t>(platform::decimal_in_16_bits(text.substr(at)));
}

std::optional<std::vector<FdlDataRecord>> read_fdl_catalogue_or_report(const char* message) {
  auto records = read_fdl_catalogue();
  if (!records) {
    services::note_failure();
    services::log_file_failure("Error Reading " + orb.netpath + "FDLDATA.FDL");
    services::error_box_with_reason(message);
  }
  return records;
}

int get_fdl(std::int16_t fdl) {
  fdl_state.fdl_name.clear();
  const auto records = read_fdl_catalogue_or_report("Error Reading FDLDATA.FDL");
  if (!records) {
    return 0;
  }
  return take_catalogue_entry(*records, fdl) ? 1 : 0;
}

std::optional<std::vector<FdlDataRecord>> read_fdl_catalogue() {
  const std::string path = orb.netpath + "FDLDATA.FDL";
  const platform::FileHandle file(sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary));
  if (!file.valid()) {
    return std::nullopt;
  }
  const long length = platform::file_length(file.get());
  const std::size_t whole =
      length > 0 ? static_cast<std::size_t>(length) / FdlDataRecord::kSize : 0;
  std::vector<std::uint8_t> image(whole * FdlDataRecord::kSize);
  std::size_t got = 0;
  while (got < image.size()) {
    const int read =
        sh_read(file.get(), image.data() + got, static_cast<unsigned>(image.size() - got));
    if (read <= 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  image.resize(got);
  return record::decode_all<FdlDataRecord>(image);
}

void add_fdl() {
  if (orb.command_line == 0) {
    add_interactively();
    return;
  }
  if (catalogue_names(orb.thisfdl) && send_fdl_request(orb.thisfdl, true)) {
    confirm_request_sent(orb.thisfdl, true);
  }
}

void drop_fdl() {
  fdl_state.listmode = 0;
  if (orb.command_line == 0) {
    drop_interactively();
    return;
  }
  if (catalogue_names(orb.thisfdl) && send_fdl_request(orb.thisfdl, false)) {
    confirm_request_sent(orb.thisfdl, false);
  }
}

void add_fdl_line(std::int16_t fdl, const char* dirfile, const char* dirpath) {
  // put_fdl_line has reported a file it could not rewrite; the subscription goes on as it
  // always did.
  static_cast<void>(put_fdl_line(FdlLineFile::subscriptions, fdl, dirfile, dirpath));
}

void remove_fdl_line(std::int16_t fdl) {
  bool removed = false;
  const LineRule rule = [&](const std::string& line) -> std::optional<std::string> {
    const std::optional<FdlLine> entry = parse_subscription_line(line);
    if (entry && entry->number == fdl) {
      removed = true;
      return std::nullopt;
    }
    return line;
  };
  if (!rewrite_line_file(zendar_path(), rule, [] { return std::optional<std::string>(); })) {
    services::note_failure();
    services::log_file_failure("Error Writing " + zendar_path() + "!");
    services::error_box_with_reason("Error Writing ZENDAR.CFG!");
    // The line stays, so no DROP goes to the host either, and the file was not seen to lack
    // the FDL.
    orb.destination_node = services::kNoNode;
    return;
  }
  if (!removed) {
    orb.destination_node = kNotSubscribed;
  }
}

int check_for_fdl(std::int16_t fdl) {
  SharedStream in(fsh_open(zendar_path().c_str(), "r"));
  if (!in) {
    return 0;
  }
  std::string line;
  while (platform::read_text_line(in.get(), line)) {
    const std::optional<FdlLine> entry = parse_subscription_line(line);
    if (entry && entry->number == fdl) {
      return 1;
    }
  }
  return 0;
}

void list_fdls() {
  const bool hosted = fdl_state.listmode == 1;
  const std::string source = orb.netpath + (hosted ? "FDL.CFG" : "ZENDAR.CFG");
  std::string report = formatted(hosted ? "FDL's Hosted by %s (%u.KESTREL)\n\n"
                                        : "FDL's Subscribed to by %s (%u.KESTREL)\n\n",
                                 orb.bbs_name.c_str(), static_cast<unsigned>(orb.thisnode));
  int entries = 0;
  if (SharedStream in(fsh_open(source.c_str(), "r")); in) {
    std::optional<std::string> previous;
    std::string line;
    while (platform::read_text_line(in.get(), line)) {
      if (previous && platform::equal_ignoring_case(line, *previous)) {
        continue;
      }
      previous = line;
      const std::optional<FdlLine> entry =
          hosted ? parse_hosted_line(line) : parse_subscription_line(line);
      if (!entry) {
        continue;
      }
      const bool known = get_fdl(entry->number) != 0;
      if (hosted) {
        report +=
            formatted("\xFE %d %s\n", static_cast<int>(entry->number), fdl_state.fdl_name.c_str());
      } else {
        report += formatted("\xFE %d %u %s\n", static_cast<int>(entry->number),
                            known ? static_cast<unsigned>(orb.destination_node) : 0U,
                            fdl_state.fdl_name.c_str());
      }
      report += formatted("      Directory: %s\n\n", entry->dir_file.c_str());
      ++entries;
    }
  }
  if (entries == 0) {
    wperror("Not Subscribed to any FDL's!");
    return;
  }
  std::optional<platform::TempFile> temp = platform::make_temp_file(orb.netpath, "FDL");
  if (!temp) {
    wperror("Error Creating The FDL Report!");
    return;
  }
  const bool written = write_temp_text(*temp, dos_text(report));
  if (written && !temp->dos_path.empty()) {
    // The report's file has a temporary name: the viewer is headed by what it lists.
    show_text(temp->dos_path, hosted ? "Hosted FDLs" : "Subscribed FDLs");
  } else {
    wperror("Error Creating The FDL Report!");
  }
  std::error_code ignored;
  std::filesystem::remove(temp->host_path, ignored);
}

void view_fdl() {
  show_text(orb.netpath + "SUBS.FDL");
}

} // namespace fdl
