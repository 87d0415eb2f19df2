// ALLOW.DAT, the BBS's table of the files it has: unsorted records, names without their NUL,
// a partial record at the end; searched by db_index. When the records are sorted, as the
// BBS keeps them, every name they hold must be found and no other.
#include "fuzz/fuzz_bbs.h"

#include "platform/shared_handles.h"
#include "requests/allow_lookup.h"
#include "requests/list_records.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> record_names(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + requests::AllowRecord::kSize <= size;
       at += requests::AllowRecord::kSize) {
    names.push_back(
        requests::AllowRecord::decode(std::span<const std::uint8_t, requests::AllowRecord::kSize>(
                                          data + at, requests::AllowRecord::kSize))
            .name);
  }
  return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::data_file, "ALLOW.DAT", fuzz::input(data, size));
  const std::vector<std::string> names = record_names(data, size);
  const bool sorted = std::adjacent_find(names.begin(), names.end(),
                                         [](const std::string& a, const std::string& b) {
                                           return a >= b;
                                         }) == names.end();
  std::vector<std::string> wanted = {"FOO.ZIP", "README", "*.ZIP", "zzzzzzzz.zzz", "A", ""};
  wanted.insert(wanted.end(), names.begin(), names.end());
  const platform::OpenedFile allow =
      platform::open_file("C:\\BBS\\DATA\\ALLOW.DAT", kOpenReadOnly | kOpenBinary);
  for (const std::string& name : wanted) {
    const std::int32_t found = db_index(allow.get(), name);
    if (sorted) {
      const std::string canonical = requests::allow_canonical_name(name);
      const bool held = std::binary_search(names.begin(), names.end(), canonical);
      if ((found > 0) != held ||
          (found > 0 && names[static_cast<std::size_t>(found - 1)] != canonical)) {
        std::abort();
      }
    }
  }
  return 0;
}
