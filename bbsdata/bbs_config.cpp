#include "bbsdata/bbs_config.h"

#include "kit/window_kit.h"
#include "platform/decimal_text.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/environment_lookup.h"
#include "platform/process_exit.h"
#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "services/failure_report.h"
#include "services/fatal_box.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

namespace bbsdata {

BbsData bbs_data;

namespace {

// The largest piece huge_xfer hands to one read or write.
constexpr std::uint32_t kXferChunk = 61440;

// Lengths the program's 80-byte buffers hold for the CONFIG.DAT texts.
constexpr std::size_t kMaxDataPath = 79;
constexpr std::size_t kMaxSysopPath = 80;
constexpr std::size_t kMaxBbsName = 79;

std::string cut(std::string text, std::size_t length) {
  if (text.size() > length) {
    text.resize(length);
  }
  return text;
}

// Reads up to `count` records of an open file (none for the handle -1) into a zero-filled
// block and decodes all `count` of them, so the records after the end of the file are empty.
// Gives the number of whole records read.
template <typename Record>
std::uint16_t read_records(int handle, std::uint16_t count, const char* label,
                           std::vector<Record>& records) {
  // The widest request, 65535 directory records of 141 bytes, is 9240435 bytes, so the product
  // needs 32 bits although count has 16.
  const std::uint32_t bytes = static_cast<std::uint32_t>(Record::kSize) * count;
  auto block = mallocx(bytes, label);
  std::uint32_t moved = 0;
  if (handle != -1) {
    moved = huge_xfer(handle, std::span<std::uint8_t>(block.get(), bytes), Record::kSize, count,
                      kXferRead);
  }
  // Decoding allocates strings and the vector its storage, so both can run out of memory after
  // mallocx has succeeded. The size then reported is that of the file image, not of the decoded
  // records.
  try {
    records.clear();
    records.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
      std::span<const std::uint8_t, Record::kSize> image(block.get() + i * Record::kSize,
                                                         Record::kSize);
      records.push_back(Record::decode(image));
    }
  } catch (const std::bad_alloc&) {
    report_insufficient_memory(bytes, label);
  }
  // The division drops a partial record: 634 bytes of 141-byte records count as 4, although the
  // fifth entry was decoded from the bytes that did arrive.
  return static_cast<std::uint16_t>(moved / Record::kSize);
}

void read_networks() {
  bbs_data.net_networks.clear();
  bbs_data.net_num_max = 0;
  const std::string path = orb.data_path + "NETWORKS.DAT";
  const platform::OpenedFile file = platform::open_file(path.c_str(), kOpenReadOnly | kOpenBinary);
  bbs_data.networks_failure = file.failure;
  if (file.ok()) {
    // A failed or zero length gives a count of 0, and so does a file of 99 bytes, since the
    // division keeps whole 100-byte records only.
    const long length = platform::file_length(file.get());
    // The count is 16-bit; a list of more networks than that is not one a BBS writes.
    const long count =
        std::min<long>(length > 0 ? length / static_cast<long>(NetworkRecord::kSize) : 0,
                       std::numeric_limits<std::uint16_t>::max());
    if (count > 0) {
      const std::uint16_t read = read_records(file.get(), static_cast<std::uint16_t>(count),
                                              "networks.dat", bbs_data.net_networks);
      // A read that stopped early keeps only the records that arrived whole.
      bbs_data.net_networks.resize(read);
      bbs_data.net_num_max = read;
    }
  }
}

// Cuts the names of all entries, not just the matching one, and keeps going after a match, so the
// last KESTREL record determines the values left in orb. The hook runs inside this loop and must
// therefore not add or remove entries of net_networks.
void select_kestrel() {
  for (NetworkRecord& network : bbs_data.net_networks) {
    const std::size_t blank = network.name.find(' ');
    if (blank != std::string::npos) {
      network.name.resize(blank);
    }
    if (platform::equal_ignoring_case(network.name, services::kNetworkName)) {
      orb.net_sysnum = network.node;
      orb.thisnode = network.node;
      orb.netpath = network.directory;
      orb.kestrel = 1;
      if (bbs_data.reread_handler_config != nullptr) {
        bbs_data.reread_handler_config();
      }
    }
  }
}

// The record that stands in for a missing NETWORKS.DAT; its name never matches KESTREL.
void use_default_network(const ConfigRecord& config) {
  NetworkRecord wwivnet;
  wwivnet.name = "WWIVnet";
  wwivnet.directory = config.data_path;
  wwivnet.node = config.wwiv_node;
  bbs_data.net_networks.assign(1, wwivnet);
  bbs_data.net_num_max = 1;
}

} // namespace

void reset_bbs_data() {
  // The hook is cleared too, so a caller that wants it has to set it again after the reset and
  // before read_config_dat.
  bbs_data = BbsData{};
}

int read_config_dat() {
  const std::string path = orb.MAIN_DIR + "CONFIG.DAT";
  write_log(("\xFE Looking for " + path + "\n").c_str());
  {
    const platform::OpenedFile file =
        platform::open_file(path.c_str(), kOpenReadOnly | kOpenBinary);
    if (!file.ok()) {
      services::log_file_failure(file.failure, "Error Opening " + path + "!!");
      // A CONFIG.DAT that is there but cannot be opened is no wrong start directory.
      if (file.failure.error != ENOENT) {
        services::fatal_file_box_exit("CONFIG.DAT CANNOT BE OPENED!", path, file.failure, 1000,
                                      2000);
      }
      services::show_fatal_box("CONFIG.DAT NOT FOUND!",
                               "This Program Must Be Run From The Main BBS Directory!", nullptr,
                               1000, 2000);
      kit::restore_terminal();
      services::tell_file_cause(path, file.failure);
      platform::end_process(1);
    }
    write_log("\xFE Found it!\n");
    // The number of bytes moved is not checked: whatever a short file does not cover keeps its
    // earlier content, which is zero on the first read.
    huge_xfer(file.get(), bbs_data.syscfg, ConfigRecord::kSize, 1, kXferRead);
  }

  const ConfigRecord config = ConfigRecord::decode(bbs_data.syscfg);
  orb.bbs_name = cut(config.bbs_name, kMaxBbsName);
  orb.data_path = cut(config.data_path, kMaxDataPath);
  orb.sysop_path = cut(config.sysop_path, kMaxSysopPath);

  // orb.data_path has to be set by now, because read_networks and read_dirs both build their file
  // names from it.
  read_networks();
  select_kestrel();
  // The list is empty when the file is missing, unreadable or shorter than one record. orb.kestrel
  // and orb.netpath stay untouched in that case.
  if (bbs_data.net_networks.empty()) {
    use_default_network(config);
  }

  const InstanceChoice choice = choose_instance(platform::env_value("WWIV_INSTANCE"));
  orb.instance = choice.instance;
  orb.nete = choice.nete;

  // Only the directory list decides the result; trouble with the network list is left in
  // networks_failure.
  return read_dirs();
}

int read_dirs() {
  bbs_data.directories.clear();
  // Taken from the raw image rather than from a decoded record, so read_dirs can be called again
  // on its own once syscfg is filled.
  bbs_data.max_dirs = record::get<&ConfigRecord::max_dirs>(bbs_data.syscfg);
  const std::string path = orb.data_path + "DIRS.DAT";
  const platform::OpenedFile file = platform::open_file(path.c_str(), kOpenReadOnly | kOpenBinary);
  // This comes before the check for failure so that directories has max_dirs entries either way.
  const std::uint16_t read =
      read_records(file.get(), bbs_data.max_dirs, "directories", bbs_data.directories);
  if (!file.ok()) {
    const bool there = file.failure.error != ENOENT;
    services::log_file_failure(file.failure, path + (there ? " cannot be opened" : " not found") +
                                                 ": no directories");
    wperror((path + (there ? " CANNOT BE OPENED." : " NOT FOUND.")).c_str());
    services::tell_file_cause(path, file.failure);
    // The array holds empty records now; an earlier count must not reach past its end.
    bbs_data.num_dirs = std::min(bbs_data.num_dirs, bbs_data.max_dirs);
    return 1;
  }
  bbs_data.num_dirs = read;
  return 0;
}

std::uint32_t huge_xfer(int handle, std::span<std::uint8_t> buffer, std::uint16_t record_size,
                        std::uint16_t record_count, int direction) {
  std::uint32_t total = static_cast<std::uint32_t>(record_size) * record_count;
  // A buffer smaller than the product lowers the request, so the last record may be moved in part.
  total = static_cast<std::uint32_t>(std::min<std::size_t>(total, buffer.size()));
  std::uint32_t moved = 0;
  while (total > 0) {
    const std::uint32_t chunk = std::min(total, kXferChunk);
    std::uint8_t* at = buffer.data() + moved;
    const int result =
        direction == kXferRead ? sh_read(handle, at, chunk) : sh_write(handle, at, chunk);
    // A failure ends the loop but not the count: the caller gets the bytes moved before it and
    // cannot tell it from the end of the file.
    if (result == -1) {
      break;
    }
    const auto done = static_cast<std::uint32_t>(result);
    total -= done;
    moved += done;
    // This also ends the loop at the end of a file, where a read gives 0 and total would never
    // shrink.
    if (done != chunk) {
      break;
    }
  }
  return moved;
}

std::unique_ptr<std::uint8_t[]> mallocx(std::uint32_t size, const char* label) {
  const std::size_t bytes = size == 0 ? 1 : size;
  // The nothrow form gives a null pointer instead of an exception, and the empty parentheses zero
  // the bytes that read_records relies on.
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[bytes]());
  if (!block) {
    report_insufficient_memory(size, label);
  }
  return block;
}

void report_insufficient_memory(std::uint32_t size, const char* label) {
  // Put the terminal back first, so the message stays readable after the program ends.
  kit::restore_terminal();
  std::fprintf(stderr, "Insufficient memory (%ld bytes) for %s.\n", static_cast<long>(size), label);
  std::fflush(stderr);
  platform::end_process(2);
}

std::string sysop_name() {
  return std::string(record::get<&ConfigRecord::sysop_name>(bbs_data.syscfg));
}

InstanceChoice choose_instance(const std::optional<std::string>& wwiv_instance) {
  InstanceChoice choice;
  if (!wwiv_instance) {
    return choice;
  }
  const std::string& text = *wwiv_instance;
  std::size_t at = 0;
  // std::isspace is undefined for negative values, hence the cast for characters above 127.
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
    ++at;
  }
  const long value = platform::decimal_held_to_16_bits(std::string_view(text).substr(at));
  choice.instance = static_cast<std::int16_t>(value);
  // The value is tested before the text is built, so at most three digits are written: 7 gives
  // ".007", while 0, -2 and 1000 give ".NET".
  if (value > 0 && value <= 999) {
    char extension[8];
    std::snprintf(extension, sizeof extension, ".%03ld", value);
    choice.nete = extension;
  } else {
    choice.nete = ".NET";
  }
  return choice;
}

} // namespace bbsdata
