// ALLOW.DAT, the BBS's table of the files it has: unsorted records, names without their NUL,
// a partial record at the end; searched by db_index.
#include "fuzz_bbs.h"

#include "allow_lookup.h"
#include "shared_file_access.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBbs& tree = fuzz::FuzzBbs::get();
  tree.begin_input();
  tree.put(tree.bbs().data_file("ALLOW.DAT"), fuzz::input(data, size));
  const int handle = sh_open1("C:\\BBS\\DATA\\ALLOW.DAT", kOpenReadOnly | kOpenBinary);
  for (const char* name : {"FOO.ZIP", "README", "*.ZIP", "zzzzzzzz.zzz", "A", ""}) {
    db_index(handle, name);
  }
  sh_close(handle);
  return 0;
}
