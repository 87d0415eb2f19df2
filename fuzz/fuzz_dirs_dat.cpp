// DIRS.DAT: loaded into the directory table at start-up and read again, record by record,
// when the BBS's file list is built (names, database names and paths without their NUL).
#include "fuzz/fuzz_bbs.h"

#include "bbsdata/bbs_config.h"
#include "requests/file_list_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::data_file, "DIRS.DAT", fuzz::input(data, size));
  // Only the reading of the file is under test, not its answer.
  static_cast<void>(read_dirs());
  make_list();
  return 0;
}
