// DIRLIST.FTS as the sysop or the handlers may leave it: long lines, no line ends, section
// lines in any case, names of no directory; read by ok_dir for each directory and by the
// editor's table, which is saved back (DIRLIST.BAK kept) and read again.
#include "fuzz/fuzz_bbs.h"

#include "handlercfg/directory_access.h"
#include "requests/file_list_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs::begin_input(&fixture::FixtureBbs::net_file, "DIRLIST.FTS",
                             fuzz::input(data, size));
  for (const char* name : {"UBSYSOP", "GENERAL", "KESTFILE", "PRIVATE", ""}) {
    ok_dir(name);
  }
  make_list();
  read_dirlist();
  save_dirlist();
  read_dirlist();
  return 0;
}
