/*
 * Checks the look-up from the name forms up to the search. Tables of names pin down align, stripfn
 * and allow_canonical_name; db_index then runs on real files in a temporary tree, reached through
 * the drive map. The search is also called directly with readers that make up their records or
 * fail, which allows a million records without a file and a count of the probes.
 */
#include "requests/allow_lookup.h"

#include "fixture/fixture_files.h"
#include "platform/dos_path.h"
#include "platform/shared_file_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace requests {

namespace {

TEST(AllowLookup, CanonicalForms) {
  struct Case {
    const char* name;
    const char* aligned;
    const char* canonical;
  };
  // The empty name has no forbidden character; padding alone brings it to the same blank form that
  // a path or a leading point gets.
  const Case cases[] = {
      {"FOO.ZIP", "FOO     .ZIP", "foo.zip"},
      {"foo.zip", "FOO     .ZIP", "foo.zip"},
      {"README", "README  .   ", "readme."},
      {"NAME.", "NAME    .   ", "name."},
      {"*.ZIP", "????????.ZIP", "????????.zip"},
      {"AB*.Z*", "AB??????.Z??", "ab??????.z??"},
      {"A B.C", "A       .C  ", "a.c"},
      {"A *.C", "A ??????.C  ", "a??????.c"},
      {"LONGFILENAME.TEXT", "LONGFILE.TEX", "longfile.tex"},
      {"FOO.TAR.GZ", "FOO.TAR .GZ ", "foo.tar.gz"},
      {"C:\\FILES\\FOO.ZIP", "        .   ", "."},
      {"FILES/FOO.ZIP", "        .   ", "."},
      {"A:FOO", "        .   ", "."},
      {".PROFILE", "        .   ", "."},
      {"A<B", "        .   ", "."},
      {"A>B", "        .   ", "."},
      {"A|B", "        .   ", "."},
      {"", "        .   ", "."},
  };
  for (const Case& c : cases) {
    std::string aligned = c.name;
    align(aligned);
    EXPECT_EQ(aligned, c.aligned) << c.name;
    EXPECT_EQ(allow_canonical_name(c.name), c.canonical) << c.name;
  }
}

TEST(AllowLookup, StripfnDropsPathCaseAndBlanks) {
  struct Case {
    const char* name;
    const char* stripped;
  };
  // The cut is at the last separator of whichever kind, so a:b/c\D E leaves only "D E". The byte
  // 8E stays because only A to Z are lowered; its literal is split in two, or the following a
  // would be read as part of the hex escape.
  const Case cases[] = {
      {"FOO     .ZIP", "foo.zip"},
      {"README  .   ", "readme."},
      {"        .   ", "."},
      {"C:\\X\\Y Z.TXT", "yz.txt"},
      {"a:b/c\\D E", "de"},
      {"DIR\\", ""},
      {"\x8E\x41.ZIP", "\x8E"
                       "a.zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stripfn(c.name), c.stripped) << c.name;
  }
}

// Names are encoded in the order given and not brought to canonical form, so callers pass them
// sorted and canonical.
std::vector<std::uint8_t> allow_bytes(const std::vector<std::string>& names) {
  std::vector<AllowRecord> records;
  for (const std::string& name : names) {
    records.push_back({name});
  }
  return record::encode_all<AllowRecord>(records);
}

TEST(AllowLookup, DbIndexSearchesTheFile) {
  fixture::TempTree tree;
  // The variable must be set before the drive map is read from the environment; C:\ALLOW.DAT then
  // leads into the temporary tree.
  fixture::ScopedEnvironment env({{"ORB_DRIVE_C", tree.root().string()}});
  platform::set_drive_map(platform::DriveMap::from_environment());

  const std::vector<std::string> sorted = {"a.zip", "foo.zip", "readme.", "zz.txt"};
  // One record and one byte more: the division by the record size still gives a count of 1.
  std::vector<std::uint8_t> odd = allow_bytes({"foo.zip"});
  odd.push_back('x');
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* name;
    std::int32_t result;
  };
  // The negative results show where the search ended. The question marks of *.ZIP and the lone
  // point of a path sort before the letters, so both end below record 0 with -1. For G the probes
  // are 1, 2 and 2 again, with record 2 below it, which gives -4.
  const Case cases[] = {
      {"one record", allow_bytes({"foo.zip"}), "FOO.ZIP", 1},
      {"one record, other name", allow_bytes({"foo.zip"}), "BAR.ZIP", -1},
      {"empty file", {}, "FOO.ZIP", -1},
      {"partial record only", std::vector<std::uint8_t>(12, 'a'), "FOO.ZIP", -1},
      {"odd byte ignored", odd, "FOO.ZIP", 1},
      {"first", allow_bytes(sorted), "A.ZIP", 1},
      {"second", allow_bytes(sorted), "foo.zip", 2},
      {"name without extension", allow_bytes(sorted), "README", 3},
      {"last", allow_bytes(sorted), "ZZ.TXT", 4},
      {"a star matches no record", allow_bytes(sorted), "*.ZIP", -1},
      {"a path gives a lone point", allow_bytes(sorted), "C:\\FOO.ZIP", -1},
      {"below every record", allow_bytes({"b.", "d.", "f."}), "A", -1},
      {"between records", allow_bytes({"b.", "d.", "f."}), "C", -2},
      {"above every record", allow_bytes({"b.", "d.", "f."}), "G", -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::write_bytes(tree.root() / "ALLOW.DAT", c.file);
    const int handle = sh_open1("C:\\ALLOW.DAT", kOpenReadOnly | kOpenBinary);
    ASSERT_NE(handle, -1);
    EXPECT_EQ(db_index(handle, c.name), c.result) << c.name;
    sh_close(handle);
  }
  platform::forget_cached_names();
}

// Every search over a million records, sorted or not, reads at most log2(n) + 2 of them.
TEST(AllowLookup, SearchProbesAreBoundedWhateverTheOrder) {
  constexpr std::int32_t kCount = 1000000;
  const int bound = static_cast<int>(std::log2(kCount)) + 2;
  // Seven digits with leading zeros make the byte order of the names equal to their numeric order,
  // also for kCount + 5.
  const auto name_of = [](std::int32_t i) {
    std::array<char, 13> text{};
    std::snprintf(text.data(), text.size(), "%07d.zip", i);
    return std::string(text.data());
  };
  struct Order {
    const char* what;
    bool sorted;
    std::int32_t (*record_at)(std::int32_t);
  };
  // 7919 shares no factor with kCount, so the scrambled order still holds each number once. The
  // product passes 32 bits, hence the LL.
  const Order orders[] = {
      {"sorted", true, [](std::int32_t i) { return i; }},
      {"reversed", false, [](std::int32_t i) { return kCount - 1 - i; }},
      {"scrambled", false,
       [](std::int32_t i) { return static_cast<std::int32_t>((i * 7919LL) % kCount); }},
  };
  for (const Order& order : orders) {
    for (std::int32_t wanted : {0, 1, 4711, kCount / 2, kCount - 1, kCount + 5}) {
      int probes = 0;
      const std::string canonical = name_of(wanted);
      const std::int32_t result = search_allow_records(
          kCount, canonical, [&](std::int32_t position, AllowRecord::Bytes& bytes) {
            ++probes;
            bytes = AllowRecord{name_of(order.record_at(position))}.encode();
            return true;
          });
      EXPECT_LE(probes, bound) << order.what << " " << wanted;
      // Unsorted records may hide a name that is there, so only the probe count is checked for
      // them. Past the end the last probe is kCount - 1 with its record below, which gives
      // -(kCount + 1).
      if (order.sorted) {
        EXPECT_EQ(result, wanted < kCount ? wanted + 1 : -(kCount + 1)) << wanted;
      }
    }
  }
}

// The first probe of 10 records is position 5, and its failed read ends the search at once with
// -6; the test relies only on the sign.
TEST(AllowLookup, UnreadableRecordCountsAsNotFound) {
  const std::int32_t result =
      search_allow_records(10, "foo.zip", [](std::int32_t, AllowRecord::Bytes&) { return false; });
  EXPECT_LT(result, 0);
}

} // namespace

} // namespace requests
