// The look-up of a file name in ALLOW.DAT, the BBS's table of the files it already has.
//
// ALLOW.DAT (in the BBS's data directory) is a sequence of 13-byte records (AllowRecord),
// each a file name in canonical form: lower case, no blanks, no path, "readme." for a name
// without extension. The BBS keeps them sorted in ascending byte order, which the binary
// search relies on; a file that is not sorted still gives an answer after a bounded number
// of probes, and a partial record at its end is ignored.
#pragma once

#include "requests/list_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace requests {

// The 12-character padded form of a file name, upper case: 8 name characters, a point and
// 3 extension characters ("README" gives "README  .   ", "*.ZIP" gives "????????.ZIP").
// A star turns its position and every later one of its part into question marks; in the
// name part everything after the first blank stays blank. A name that begins with a point
// or holds a path or device character (\ / : < > |) gives 8 blanks, a point and 3 blanks.
void align(std::string& name);

// The name without its path (what follows the last \, : or /), ASCII letters in lower case,
// every blank removed: "FOO     .ZIP" gives "foo.zip", "        .   " a lone point.
[[nodiscard]] std::string stripfn(std::string_view name);

// The canonical form of ALLOW.DAT: align, then stripfn.
[[nodiscard]] std::string allow_canonical_name(std::string_view name);

// Reads record `position` (from 0) into `record`; false when it cannot be read.
using AllowRecordReader = std::function<bool(std::int32_t position, AllowRecord::Bytes& record)>;

// The binary search of db_index over `count` records for a name already in canonical form.
// Each probe halves the range, and the search ends when a probe repeats, so it reads at most
// about log2(count) + 2 records whatever their order. Results as db_index gives them.
[[nodiscard]] std::int32_t search_allow_records(std::int32_t count, std::string_view canonical,
                                                const AllowRecordReader& read_record);

// Looks a file name up in ALLOW.DAT, open as `handle` (shared_file_access.h): the 1-based
// record position when the canonical form of the name is found; a negative value when it is
// not (-1 for a file without a whole record, otherwise minus the position where the search
// ended plus one or two). A record that cannot be read ends the search as "not found".
[[nodiscard]] std::int32_t db_index(int handle, std::string_view name);

} // namespace requests

// The program's operations and shared state, at global scope where the layers above call them.
using requests::align;
using requests::db_index;
using requests::stripfn;
