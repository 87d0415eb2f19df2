// A directory's file database (*.DIR) read by the file list builder and by the processing of
// an FDL: an entry count that does not match the file, names and descriptions without their
// NUL, any sizes and upload times. The FDL has no subscriber list here, so every entry the
// processing picks ends at the hand-off without running the sender.
#include "fuzz/fuzz_bbs.h"

#include "fdl/fdl_processing.h"
#include "requests/file_list_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::data_file, "GENERAL.DIR",
                             fuzz::input(data, size));
  make_list();
  // Only the reading of the database is under test, not its outcome.
  static_cast<void>(chk_files("GENERAL", "C:\\BBS\\FILES\\GENERAL\\", 0, 100));
  return 0;
}
