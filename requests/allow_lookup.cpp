/*
 * Looks a file name up in two steps: db_index brings it to canonical form through align and
 * stripfn, then counts the whole records from the file's length and gives search_allow_records a
 * callback that seeks and reads one of them. The search itself touches no file, so it runs over
 * other record sources as well. A look-up that reads a record moves the handle's file position.
 */
#include "requests/allow_lookup.h"

#include "platform/dos_file_ops.h"
#include "platform/shared_file_access.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace requests {

namespace {

constexpr std::string_view kNoName = "        .   ";

char to_upper_ascii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char to_lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

void align(std::string& name) {
  if (name.starts_with('.') || name.find_first_of("\\/:<>|") != std::string::npos) {
    name = kNoName;
    return;
  }
  std::string base = name;
  std::string extension;
  // The last point splits the name: FOO.TAR.GZ gives the base FOO.TAR and the extension GZ. After
  // a trailing point substr starts at the very end, which is valid and gives an empty extension.
  if (const auto point = name.rfind('.'); point != std::string::npos) {
    base = name.substr(0, point);
    extension = name.substr(point + 1, 3);
  }
  base.resize(8, ' ');
  bool star = false;
  bool blank = false;
  for (char& c : base) {
    if (star || c == '*') {
      star = true;
      c = '?';
    } else if (blank) {
      c = ' ';
    } else if (c == ' ') {
      blank = true;
    }
  }
  extension.resize(3, ' ');
  star = false;
  for (char& c : extension) {
    if (star || c == '*') {
      star = true;
      c = '?';
    }
  }
  name = base + "." + extension;
  std::transform(name.begin(), name.end(), name.begin(), to_upper_ascii);
}

std::string stripfn(std::string_view name) {
  if (const auto separator = name.find_last_of("\\:/"); separator != std::string_view::npos) {
    name.remove_prefix(separator + 1);
  }
  std::string result;
  for (char c : name) {
    if (c != ' ') {
      result.push_back(to_lower_ascii(c));
    }
  }
  return result;
}

// The order matters: align sees the path first, so C:\FOO.ZIP ends as a lone point and not as
// foo.zip.
std::string allow_canonical_name(std::string_view name) {
  std::string aligned(name);
  align(aligned);
  return stripfn(aligned);
}

std::int32_t search_allow_records(std::int32_t count, std::string_view canonical,
                                  const AllowRecordReader& read_record) {
  if (count <= 0) {
    return -1;
  }
  std::int32_t low = 0;
  std::int32_t high = count;
  std::int32_t previous = -1;
  bool record_below = false;
  while (true) {
    const std::int32_t probe = low + (high - low) / 2;
    // A repeated probe means the range can shrink no further. Among b., d. and f., a search for c.
    // probes 1, 0 and 0 again; record 0 is below it, so the result is -2. A search for a. takes
    // the same probes but gives -1.
    if (probe == previous) {
      return record_below ? -(probe + 2) : -(probe + 1);
    }
    previous = probe;
    AllowRecord::Bytes bytes{};
    if (!read_record(probe, bytes)) {
      return -(probe + 1);
    }
    const int order = AllowRecord::decode(bytes).name.compare(canonical);
    if (order == 0) {
      return probe + 1;
    }
    record_below = order < 0;
    if (record_below) {
      low = probe;
    } else {
      high = probe;
    }
  }
}

std::int32_t db_index(int handle, std::string_view name) {
  const std::string canonical = allow_canonical_name(name);
  const long length = platform::file_length(handle);
  // The results are 32-bit and negative ones reach -(count + 1).
  constexpr long kMaxRecords = std::numeric_limits<std::int32_t>::max() - 2;
  const auto count = static_cast<std::int32_t>(
      std::min(length < 0 ? 0L : length / static_cast<long>(AllowRecord::kSize), kMaxRecords));
  return search_allow_records(
      count, canonical, [handle](std::int32_t position, AllowRecord::Bytes& record) {
        const long offset = static_cast<long>(position) * static_cast<long>(AllowRecord::kSize);
        return sh_lseek(handle, offset, SEEK_SET) == offset &&
               sh_read(handle, record.data(), AllowRecord::kSize) ==
                   static_cast<int>(AllowRecord::kSize);
      });
}

} // namespace requests
