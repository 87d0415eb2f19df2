// The received lists as the list directory holds them: any file names after "L" (the
// input's parts, split at NUL bytes, become files L<part>.FTS), read into the table of
// lists with their node numbers and ages, shown in the chooser and paged through.
#include "fuzz/fuzz_bbs.h"

#include "fixture/fixture_files.h"

#include "kit/window_kit.h"
#include "requests/list_ages.h"

#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  std::vector<std::string> parts(1);
  for (const char c : fuzz::input_text(data, size)) {
    if (c == '\0') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  const std::filesystem::path folder = tree.bbs().alt_dir();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    std::filesystem::remove(entry.path(), ignored);
  }
  for (const std::string& part : parts) {
    requests::list_node(part);
    if (part.size() < 40 && part.find('/') == std::string::npos && part != "." && part != "..") {
      fixture::write_bytes(folder / ("L" + part + ".FTS"), std::string_view("KESTREL\r\n"));
    }
  }
  requests::received_lists = {};
  choose_lists2(1);
  kit::push_text("  ");
  kit::push_text("a");
  choose_lists2(0);
  return 0;
}
