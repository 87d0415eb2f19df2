#include "requests/file_list_builder.h"

#include "bbsdata/bbs_records.h"
#include "bbsdata/node_lookup.h"
#include "kit/window_kit.h"
#include "outbound/sender_handoff.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/file_handle.h"
#include "platform/record_layout.h"
#include "platform/shared_handles.h"
#include "platform/temp_file.h"
#include "platform/text_lines.h"
#include "requests/list_records.h"
#include "requests/requests.h"
#include "services/calendar.h"
#include "services/program_log.h"
#include "services/program_state.h"
#include "services/question_box.h"

#include <charconv>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <span>
#include <sys/stat.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace requests {

namespace {

constexpr unsigned char kRegularMarker = 0xFE;
constexpr unsigned char kSysopMarker = 0xF0;
// Entries of a database read at a time.
constexpr std::size_t kEntriesPerRead = 512;
// The list is written out whenever this much of it has been assembled; the buffer holds
// that and the longest line after it, so it never grows.
constexpr std::size_t kWriteThreshold = 256 << 10;
constexpr std::size_t kLongestLine = 4096;

// DIRLIST.FTS as ok_dir reads it: each directory line mapped to the class of its section,
// the first line naming a directory counting.
class DirlistIndex {
public:
  static std::optional<DirlistIndex> load() {
    const std::string path = orb.netpath + "DIRLIST.FTS";
    const platform::OpenedStream file = platform::open_stream(path.c_str(), "r");
    if (!file.ok()) {
      return std::nullopt;
    }
    DirlistIndex index;
    std::int16_t current = kDirRegular;
    std::string piece;
    while (platform::read_text_piece(file.get(), piece, 79)) {
      if (piece[0] == ':' || piece[0] == ' ') {
        continue;
      }
      const std::string line = platform::fold_dos_name(piece.c_str());
      if (line == "!SYSOP\n") {
        current = kDirSysop;
      } else if (line == "!REGULAR\n") {
        current = kDirRegular;
      } else {
        index.classes_.try_emplace(line, current);
      }
    }
    return index;
  }

  // The line being looked for is the name and its line end, so a piece that ends without
  // one (a last line, or the first part of a long line) never matches.
  [[nodiscard]] std::int16_t class_of(std::string_view base_name) const {
    const auto found = classes_.find(platform::fold_dos_name(base_name) + "\n");
    return found == classes_.end() ? kDirNotListed : found->second;
  }

private:
  std::unordered_map<std::string, std::int16_t> classes_;
};

void report_missing_dirlist() {
  cputs_error("\xFE Unable to Open DIRLIST.FTS\r\n");
}

// The list as it is assembled: texts go in as a DOS text stream writes them (each line
// feed as CR LF) and out to the file it owns in large writes.
class ListWriter {
public:
  explicit ListWriter(platform::FileHandle file) : file_(std::move(file)) {
    buffer_.reserve(kWriteThreshold + kLongestLine);
  }

  void text(std::string_view part) {
    for (std::size_t lf = part.find('\n'); lf != std::string_view::npos; lf = part.find('\n')) {
      buffer_.append(part.substr(0, lf));
      buffer_.append("\r\n");
      part.remove_prefix(lf + 1);
    }
    buffer_.append(part);
  }
  void line_end() { buffer_.append("\r\n"); }
  void byte(unsigned char b) { buffer_.push_back(static_cast<char>(b)); }
  void size_column(std::uint32_t size) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
    const auto width = static_cast<std::size_t>(end - digits);
    if (width < 6) {
      buffer_.append(6 - width, ' ');
    }
    buffer_.append(digits, width);
  }

  void write_out_when_full() {
    if (buffer_.size() >= kWriteThreshold) {
      write_out();
    }
  }
  // False once a write came short.
  bool write_out() {
    if (!buffer_.empty() && ok_) {
      ok_ = sh_write(file_.get(), buffer_.data(), static_cast<unsigned>(buffer_.size())) ==
            static_cast<int>(buffer_.size());
    }
    buffer_.clear();
    return ok_;
  }
  // Writes out the rest and closes the file; false once a write came short.
  bool close() {
    const bool written = write_out();
    file_.reset();
    return written;
  }

private:
  platform::FileHandle file_;
  std::string buffer_;
  bool ok_ = true;
};

enum class BuildOutcome {
  built,
  not_created,        // the list could not be written
  dirs_unreadable,    // DIRS.DAT could not be read
  database_unreadable // a directory's database could not be read
};

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
  const platform::OpenedStream file = platform::open_stream(path.c_str(), "rb");
  if (!file.ok()) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[8192];
  std::size_t got = 0;
  while ((got = fsh_read(block, 1, sizeof block, file.get())) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  return bytes;
}

// A directory path from DIRS.DAT with the separator its file names are appended after.
std::string directory_prefix(std::string path) {
  if (!path.empty() && path.back() != '\\' && path.back() != '/' && path.back() != ':') {
    path.push_back('\\');
  }
  return path;
}

// Appends fixname of the padded name to `out`.
void append_fixname(std::string& out, std::string_view padded_name) {
  const std::size_t separator = padded_name.find_last_of("\\:/");
  if (separator != std::string_view::npos) {
    padded_name.remove_prefix(separator + 1);
  }
  for (const char c : padded_name) {
    if (c != ' ') {
      out.push_back(platform::fold_dos_char(c));
    }
  }
}

// The existence test of the files listed from one directory: the test of exist() for one
// plain name, made directly through the cached case-insensitive look-up (which reads a
// directory again when a name is missing from it and it has changed) and, for a name found
// there, one stat of the file. The stat goes through a handle of the directory, held while
// its entries are listed, so that it walks one name instead of the whole path. A wildcard in
// a database name names no one file. The paths are buffers kept from name to name. The
// directory's cached listing is dropped when its entries are done, so that the build holds
// the names of one directory at a time.
class DirectoryFiles {
public:
  explicit DirectoryFiles(std::string dos_directory)
      : dos_path_(std::move(dos_directory)), prefix_length_(dos_path_.size()) {
    found_ = platform::resolve_dos_path_into(dos_path_, host_directory_) ==
                 platform::Resolution::found &&
             !host_directory_.empty() && host_directory_.back() == '/';
    if (found_) {
      directory_.reset(::open(host_directory_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
  }
  ~DirectoryFiles() {
    if (found_) {
      platform::forget_cached_directory(host_directory_);
    }
  }
  DirectoryFiles(const DirectoryFiles&) = delete;
  DirectoryFiles& operator=(const DirectoryFiles&) = delete;

  bool exists(std::string_view padded_name) {
    dos_path_.resize(prefix_length_);
    append_fixname(dos_path_, padded_name);
    if (dos_path_.find_first_of("*?", prefix_length_) != std::string::npos) {
      return false;
    }
    if (platform::resolve_dos_path_into(dos_path_, host_path_, platform::Lookup::cached) !=
        platform::Resolution::found) {
      return false;
    }
    struct stat st {};
    const std::size_t name_at = host_directory_.size();
    const bool in_directory = directory_.valid() && host_path_.starts_with(host_directory_) &&
                              host_path_.find('/', name_at) == std::string::npos;
    const int result = in_directory
                           ? ::fstatat(directory_.get(), host_path_.c_str() + name_at, &st, 0)
                           : ::stat(host_path_.c_str(), &st);
    return result == 0 && S_ISREG(st.st_mode);
  }

private:
  std::string dos_path_;
  std::size_t prefix_length_;
  std::string host_path_;
  std::string host_directory_; // with its trailing '/'
  bool found_ = false;
  platform::FileHandle directory_;
};

// Lists one directory's database; false when it cannot be opened.
bool list_directory_entries(const bbsdata::DirsRecord& dir, const std::string& database,
                            ListWriter& out) {
  const platform::OpenedStream file = platform::open_stream(database.c_str(), "rb");
  if (!file.ok()) {
    return false;
  }
  std::vector<std::uint8_t> block(kEntriesPerRead * DirEntryRecord::kSize);
  std::uint32_t count = 0;
  if (fsh_read(block.data(), DirHeaderRecord::kSize, 1, file.get()) == 1) {
    count = record::get<&DirHeaderRecord::entry_count>(
        std::span<const std::uint8_t>(block.data(), DirHeaderRecord::kSize));
  }
  const bool check = (dir.flags & bbsdata::DirsRecord::kListUnchecked) == 0;
  DirectoryFiles files(directory_prefix(dir.path));
  // A header that counts more entries than the file holds ends at the last whole entry.
  std::uint32_t remaining = count;
  while (remaining > 0) {
    const std::size_t wanted = std::min<std::size_t>(remaining, kEntriesPerRead);
    const std::size_t got = fsh_read(block.data(), DirEntryRecord::kSize, wanted, file.get());
    for (std::size_t i = 0; i < got; ++i) {
      const std::span<const std::uint8_t> entry(block.data() + i * DirEntryRecord::kSize,
                                                DirEntryRecord::kSize);
      const std::string_view name = record::get<&DirEntryRecord::file_name>(entry);
      if (check && !files.exists(name)) {
        continue;
      }
      out.text(name);
      out.byte(' ');
      out.size_column(record::get<&DirEntryRecord::file_size>(entry));
      out.byte(' ');
      out.text(record::get<&DirEntryRecord::description>(entry));
      out.line_end();
      out.write_out_when_full();
    }
    if (got < wanted) {
      break;
    }
    remaining -= static_cast<std::uint32_t>(got);
  }
  return true;
}

// Writes the list into `out`; on a database that cannot be read, its path goes to
// `failed_path`.
BuildOutcome write_list(ListWriter& out, std::string& failed_path) {
  out.text(services::kNetworkName);
  const auto dirs = read_file(orb.data_path + "DIRS.DAT");
  if (!dirs) {
    return BuildOutcome::dirs_unreadable;
  }
  const std::optional<DirlistIndex> dirlist = DirlistIndex::load();
  for (const bbsdata::DirsRecord& dir : record::decode_all<bbsdata::DirsRecord>(*dirs)) {
    std::int16_t access = kDirNotListed;
    if (dirlist) {
      access = dirlist->class_of(dir.dir_file);
    } else {
      report_missing_dirlist();
    }
    if (access == kDirNotListed) {
      continue;
    }
    out.line_end();
    out.byte(access == kDirSysop ? kSysopMarker : kRegularMarker);
    out.byte(' ');
    out.text(dir.name);
    out.line_end();
    out.write_out_when_full();
    const std::string database = orb.data_path + dir.dir_file + ".DIR";
    if (!list_directory_entries(dir, database, out)) {
      failed_path = database;
      return BuildOutcome::database_unreadable;
    }
  }
  return BuildOutcome::built;
}

// Builds the list into a temporary file of the network directory and puts it in the
// list's place, also when the build stopped early, so the list holds what was written.
BuildOutcome build_list_file(const std::string& list_path, std::string& failed_path) {
  auto temp = platform::make_temp_file(orb.netpath, "L");
  if (!temp) {
    return BuildOutcome::not_created;
  }
  ListWriter out{platform::FileHandle(std::exchange(temp->handle, -1))};
  const BuildOutcome outcome = write_list(out, failed_path);
  const bool written = out.close();
  if (written && !temp->dos_path.empty() &&
      platform::replace_file(temp->dos_path.c_str(), list_path.c_str()) == 0) {
    return outcome;
  }
  std::error_code ignored;
  std::filesystem::remove(temp->host_path, ignored);
  return BuildOutcome::not_created;
}

void show_error(const char* format, const std::string& argument) {
  char text[160];
  std::snprintf(text, sizeof text, format, argument.c_str());
  wperror(text);
}

} // namespace

std::string own_list_name() {
  std::string name = "L";
  name += std::to_string(orb.thisnode);
  return name + ".FTS";
}

std::string own_list_path() {
  return orb.netpath + own_list_name();
}

void make_list() {
  services::open_notice(29, 50, services::kNoticeBlinkAttr, "Building File List");
  const std::string path = own_list_path();
  std::string failed_path;
  switch (build_list_file(path, failed_path)) {
  case BuildOutcome::built:
    break;
  case BuildOutcome::not_created:
    show_error("\xFE Error Creating %s", path);
    wclose();
    return;
  case BuildOutcome::dirs_unreadable:
    wperror("\xFE Error Reading DIRS.DAT");
    wclose();
    return;
  case BuildOutcome::database_unreadable:
    show_error("\xFE Error Reading %s", failed_path);
    wclose();
    return;
  }
  char text[160];
  std::snprintf(text, sizeof text, "   \xFE New list (%s) left in %s", own_list_name().c_str(),
                orb.netpath.c_str());
  services::open_notice(10, 70, services::kNoticeBorderAttr, text);
  if (orb.quiet == 0) {
    stdoutch(7);
  }
  waitkey();
  wclose();
  wclose();
}

std::int16_t ok_dir(const char* base_name) {
  const auto dirlist = DirlistIndex::load();
  if (!dirlist) {
    report_missing_dirlist();
    return kDirNotListed;
  }
  return dirlist->class_of(base_name != nullptr ? base_name : "");
}

std::string fixname(std::string_view padded_name) {
  std::string name;
  append_fixname(name, padded_name);
  return name;
}

void build_file_list() {
  const std::string path = own_list_path();
  services::Question question{services::kWidePromptFrame, {}, 2, 43, "YyNn", 'N'};
  if (exist(path.c_str()) != 0) {
    char text[80];
    std::snprintf(text, sizeof text, "File List Exists - Created %s", filedate(path.c_str()));
    question.lines.push_back({0, services::kQuestionAttr, text});
  }
  question.lines.push_back({1, services::kQuestionAttr, "Build New File List?"});
  const int answer = services::ask_question(question);
  if (answer == 'Y' || answer == 'y') {
    make_list();
  }
}

std::int16_t choose_user() {
  services::open_prompt_box(services::kPromptFrame);
  wshadow(7);
  wcenters(0, 0x1E, "User to Send File To ([ENTER] For User #1)");
  wgotoxy(1, 2);
  showcur();
  wprints(1, 2, 0x9C, "> ");
  wtextattr(0x1C);
  wgotoxy(1, 5);
  char answer[6] = {};
  const int entry = winputsf(answer, "99999");
  strtrim(answer);
  hidecur();
  wclose();
  if (entry == kit::kEntryEscaped) {
    return -1;
  }
  const std::uint16_t user = outbound::node_number_of(answer);
  return static_cast<std::int16_t>(user == 0 ? 1 : user);
}

void send_file_list() {
  search_net_listing(0, "");
  if (orb.destination_node == services::kNoNode) {
    return;
  }
  const std::int16_t user = choose_user();
  if (user == -1) {
    return;
  }
  orb.targuser = static_cast<std::uint16_t>(user);
  orb.targsys = orb.destination_node;

  const std::string path = own_list_path();
  if (exist(path.c_str()) != 0) {
    char text[160];
    std::snprintf(text, sizeof text, "%s  %s", path.c_str(), filedate(path.c_str()));
    const int answer =
        services::ask_question({services::kPromptFrame,
                                {{0, services::kQuestionAttr, "File List Already Exists!"},
                                 {1, services::kQuestionSubjectAttr, text},
                                 {2, services::kQuestionChoicesAttr, "'R'ebuild or 'S'end as-is?"}},
                                2,
                                43,
                                "RrSs",
                                'S'});
    if (answer == 'R' || answer == 'r') {
      make_list();
    }
  } else {
    make_list();
  }

  char screen_text[80];
  char log_text[80];
  if (orb.targuser == 1) {
    std::snprintf(screen_text, sizeof screen_text, "File List Sent To @%u!",
                  static_cast<unsigned>(orb.targsys));
    std::snprintf(log_text, sizeof log_text, "? SENT File List  To @%u (%s)",
                  static_cast<unsigned>(orb.targsys), services::kProgramName);
  } else {
    // The user is a signed 16-bit number in these texts.
    const int user = static_cast<std::int16_t>(orb.targuser);
    std::snprintf(screen_text, sizeof screen_text, "File List Sent To User #%d@%u!", user,
                  static_cast<unsigned>(orb.targsys));
    std::snprintf(log_text, sizeof log_text, "? SENT File List  To %d@%u (%s)", user,
                  static_cast<unsigned>(orb.targsys), services::kProgramName);
  }
  char description[80];
  std::snprintf(description, sizeof description, "File List from @%d.%s",
                static_cast<int>(orb.thisnode), services::kNetworkName);
  orb.description = description;

  const std::int16_t result = send_file(path.c_str());
  log_it(log_text);
  if (result != 0) {
    wperror("Error Sending File!  Not Sent!");
    return;
  }
  services::confirm_request(screen_text, 20, 60);
}

} // namespace requests
