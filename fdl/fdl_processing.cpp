#include "fdl_processing.h"

#include "dos_file_ops.h"
#include "dos_path.h"
#include "fdl_catalogue.h"
#include "fdl_posting.h"
#include "fdl_records.h"
#include "formatted_text.h"
#include "list_records.h"
#include "program_log.h"
#include "program_state.h"
#include "shared_file_access.h"
#include "system_clock.h"
#include "window_kit.h"
#include "window_shadow.h"

#include <array>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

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
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
  }
  if (at == digits) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The mark is replaced whole, never emptied first: a mark cut by a crash or a full disk
// would make the next processing send nothing, or every file again. 0, or 1 after the log
// line when the mark could not be written (it then holds what it held before).
int write_mark(std::int16_t fdl, std::time_t when) {
  const std::string text = std::to_string(static_cast<long>(when));
  if (platform::write_file_replacing(mark_path(fdl).c_str(), text) != 0) {
    write_log(("!! Couldn't write " + mark_path(fdl) + "!\n").c_str());
    return 1;
  }
  return 0;
}

bool chosen(int index) {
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

} // namespace

int get_fdl2() {
  const std::string path = orb.netpath + "FDLDATA.FDL";
  const int handle = sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary);
  if (handle == -1) {
    wperror("\xFE Error Reading FDLDATA.FDL");
    return 0;
  }
  std::vector<std::int16_t> hosted;
  const long length = platform::file_length(handle);
  const long count = length > 0 ? length / static_cast<long>(FdlDataRecord::kSize) : 0;
  FdlDataRecord::Bytes bytes{};
  for (long i = 0; i < count; ++i) {
    if (sh_read(handle, bytes.data(), bytes.size()) != static_cast<int>(bytes.size())) {
      break;
    }
    const FdlDataRecord record = FdlDataRecord::decode(bytes);
    if (record.host == orb.thisnode) {
      hosted.push_back(record.number);
    }
  }
  sh_close(handle);
  fdl_state.fdlmark = std::move(hosted);
  fdl_state.mark = static_cast<int>(fdl_state.fdlmark.size());
  if (fdl_state.mark == 0) {
    wperror("No FDL's Hosted");
  }
  return fdl_state.mark;
}

void choose_fdl(int) {
  const KitAction earlier = onkey_action(kit::kKeyF1);
  setonkey(kit::kKeyF1, list_fdls, 0);
  fdl_state.listmode = 1;
  wopen(8, 10, 12, 70, kit::kBoxDouble, 0x1E, 0x1F);
  showcur();
  wmessage(" A Blank Entry Chooses ALL - F1 shows Hosted FDL's ", 1, 2, 0x1C);
  DoShadow();
  wgotoxy(0, 5);
  std::array<char, 16> entry{};
  const int result = winputsf(entry.data(), "'Which FDL? : '!U!FFFFFFFFFFFF");
  wclose();
  hidecur();
  strtrim(entry.data());
  setonkey(kit::kKeyF1, earlier, 0);
  orb.thisfdl = result == kit::kEntryDone ? fdl_number_of(entry.data()) : std::int16_t{-1};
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
  for (int i = 0; i < fdl_state.mark; ++i) {
    if (!chosen(i)) {
      continue;
    }
    const std::int16_t fdl = fdl_state.fdlmark[static_cast<std::size_t>(i)];
    const std::time_t started = platform::seconds_since_1970();
    open_processing_window();
    ring_unless_quiet();
    wcenters(0, 0x4E, formatted("Processing FDL %d", static_cast<int>(fdl)).c_str());
    const char* outcome = "FDL %d Processed!";
    if (chk_mrk(i) != 0) {
      outcome = "FDL %d Mark Unreadable!";
    } else if (mark_date(i, started) != 0) {
      outcome = "FDL %d Mark Not Written!";
    }
    wcclear(0x4F);
    wcenters(0, 0x4E, formatted(outcome, static_cast<int>(fdl)).c_str());
    waitkeyt(20);
    wclose();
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
  wcenters(0, 0x4E, failed ? "FDL Date Marks Not Written!" : "FDL Date Marks Processed!");
  waitkeyt(30);
  wclose();
}

int mark_date(int index) {
  return mark_date(index, platform::seconds_since_1970());
}

int mark_date(int index, std::time_t when) {
  return write_mark(fdl_state.fdlmark[static_cast<std::size_t>(index)], when);
}

int chk_mrk(int index) {
  const std::int16_t fdl = fdl_state.fdlmark[static_cast<std::size_t>(index)];
  const std::string path = mark_path(fdl);
  std::optional<std::uint32_t> mark;
  {
    SharedStream in(fsh_open(path.c_str(), "r"));
    if (!in) {
      if (exist(path.c_str()) == 0) {
        (void)write_mark(fdl, platform::seconds_since_1970());
        return 0;
      }
      // A mark that is there but cannot be read (no permission, held by another program)
      // is not a new FDL: marking it anew would drop the files since the last processing,
      // and treating it as missing would send every file again.
      write_log(
          ("!! Couldn't read " + path + ": FDL " + std::to_string(fdl) + " skipped, nothing sent\n")
              .c_str());
      return 1;
    }
    std::string line;
    if (read_text_line(in.get(), line, 79)) {
      mark = mark_time_of(line);
    }
  }
  if (!mark) {
    write_log(("!! " + formatted("FDL%d.MRK", static_cast<int>(fdl)) +
               " holds no time: marked anew, nothing sent\n")
                  .c_str());
    (void)write_mark(fdl, platform::seconds_since_1970());
    return 0;
  }

  SharedStream cfg(fsh_open((orb.netpath + "FDL.CFG").c_str(), "r"));
  if (!cfg) {
    wperror("Error Opening FDL.CFG");
    return 0;
  }
  std::optional<FdlLine> entry;
  std::string line;
  while (!entry && read_text_line(cfg.get(), line)) {
    entry = parse_hosted_line(line);
    if (entry && entry->number != fdl) {
      entry.reset();
    }
  }
  cfg.reset();
  if (entry) {
    chk_files(platform::fold_dos_name(entry->dir_file).c_str(),
              platform::fold_dos_name(entry->dir_path).c_str(), *mark, fdl);
  }
  return 0;
}

void chk_files(const char* dirfile, const char* dirpath, std::uint32_t mark, std::int16_t fdl) {
  const std::string path = orb.data_path + dirfile + ".DIR";
  const int handle = sh_open1(path.c_str(), kOpenReadOnly | kOpenBinary);
  if (handle == -1) {
    return;
  }
  std::vector<DirEntryRecord> newer;
  DirHeaderRecord::Bytes header{};
  if (sh_read(handle, header.data(), header.size()) == static_cast<int>(header.size())) {
    // The BBS counts its entries in 16 bits; the upper half of the field is not the count.
    const std::uint32_t count = DirHeaderRecord::decode(header).entry_count & 0xFFFF;
    DirEntryRecord::Bytes bytes{};
    for (std::uint32_t k = 1; k <= count; ++k) {
      if (sh_read(handle, bytes.data(), bytes.size()) != static_cast<int>(bytes.size())) {
        break;
      }
      DirEntryRecord entry = DirEntryRecord::decode(bytes);
      if (entry.upload_time > mark) {
        newer.push_back(std::move(entry));
      }
    }
  }
  sh_close(handle);
  for (const DirEntryRecord& entry : newer) {
    send_file2(entry.file_name.c_str(), dirpath, fdl, entry.excluded_node,
               entry.description.c_str(), FileSearch::directory_only);
  }
}
