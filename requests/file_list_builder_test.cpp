/*
 * Builds small BBSes on disk and runs the list builder, the DIRLIST.FTS look-up, the name
 * conversion and the two menu operations against them. Most tests call start(), which lays out a
 * plan and sets the program state from it, then push the keys the operation will read, call it,
 * and compare the list's bytes, the captured screens, the sender's jobs and the log. The plan from
 * listing_bbs() and kListingBytes belong together: the first describes the directories, the second
 * the exact list they give. Keys have to be pushed before the call, in the order in which the
 * prompts come.
 */
#include "requests/file_list_builder.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/fixture_bbs.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "requests/list_records.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace requests {

namespace fs = std::filesystem;

namespace {

using fixture::DirClass;
using fixture::DirectoryPlan;
using fixture::FilePlan;

// The DOS spelling of the path that list_file() gives on the host; the 1234 is the node number of
// the plan, as own_list_name() puts it into the name.
constexpr const char* kListDos = "C:\\BBS\\KESTREL\\L1234.FTS";

// With `on_disk` false the file is only an entry in the database, which is how the tests tell a
// checked directory from an unchecked one.
FilePlan file(const char* name, std::uint32_t size, const char* description, bool on_disk = true) {
  FilePlan f;
  f.name = name;
  f.size = size;
  f.description = description;
  f.on_disk = on_disk;
  return f;
}

// Flags of 0 mean that each entry is checked against the disk; kListUnchecked lists the entries as
// they stand.
DirectoryPlan directory(const char* name, const char* dir_file, const char* path, DirClass access,
                        std::vector<FilePlan> files, std::uint16_t flags = 0) {
  DirectoryPlan d;
  d.name = name;
  d.dir_file = dir_file;
  d.path = path;
  d.access = access;
  d.files = std::move(files);
  d.flags = flags;
  return d;
}

// Files lie on disk in small letters while the databases name them in capitals.
fixture::BbsPlan listing_bbs() {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // The order here is the order of the list, and several tests reach General Files as index 1.
  // Each directory covers one case: a sysop section, a missing file among present ones, an
  // unchecked directory, one left out of DIRLIST.FTS, one with no entries, one whose only file is
  // gone, and a path that needs its separator added. A change here needs the same change in
  // kListingBytes.
  plan.directories = {
      directory("Sysop Uploads", "UBSYSOP", "C:\\BBS\\FILES\\SYSOP\\", DirClass::sysop,
                {file("notes.txt", 1200, "Notes for the sysop")}),
      directory("General Files", "GENERAL", "C:\\BBS\\FILES\\GENERAL\\", DirClass::regular,
                {file("foo.zip", 10000, "Foo utilities for DOS"),
                 file("readme", 512, "Read this first"),
                 file("gone.zip", 2048, "No longer on disk", false),
                 file("big.zip", 10'000'000, "Ten million bytes")}),
      directory("KESTREL Files", "KESTFILE", "C:\\BBS\\FILES\\KESTREL\\", DirClass::regular,
                {file("orb128.zip", 65000, "ORB sysop utility"),
                 file("shelf.arj", 30000, "Kept on the shelf", false)},
                bbsdata::DirsRecord::kListUnchecked),
      directory("Private Files", "PRIVATE", "C:\\BBS\\FILES\\PRIVATE\\", DirClass::none,
                {file("secret.txt", 100, "Not in the file list")}),
      directory("Empty Shelf", "EMPTY", "C:\\BBS\\FILES\\EMPTY\\", DirClass::regular, {}),
      directory("All Gone", "ALLGONE", "C:\\BBS\\FILES\\GONE\\", DirClass::regular,
                {file("lost.zip", 10, "Lost", false)}),
      directory("No Backslash", "NOSLASH", "C:\\BBS\\FILES\\NOSLASH", DirClass::regular,
                {file("tool.zip", 100, "A tool")}),
  };
  return plan;
}

// A heading brings its own line end in front, so "KESTREL" has none after it and a blank line
// appears between directories. Sizes are right-aligned in six columns: 1200 gets two blanks
// besides the separating one, while 10000000 has eight digits and simply runs wider. GONE.ZIP and
// LOST.ZIP are absent because they are not on disk, SHELF.ARJ is there because its directory is
// unchecked, and a directory without listed files still has its heading.
const std::string kListingBytes = "KESTREL"
                                  "\r\n\xF0 Sysop Uploads\r\n"
                                  "NOTES   .TXT   1200 Notes for the sysop\r\n"
                                  "\r\n\xFE General Files\r\n"
                                  "FOO     .ZIP  10000 Foo utilities for DOS\r\n"
                                  "README  .       512 Read this first\r\n"
                                  "BIG     .ZIP 10000000 Ten million bytes\r\n"
                                  "\r\n\xFE KESTREL Files\r\n"
                                  "ORB128  .ZIP  65000 ORB sysop utility\r\n"
                                  "SHELF   .ARJ  30000 Kept on the shelf\r\n"
                                  "\r\n\xFE Empty Shelf\r\n"
                                  "\r\n\xFE All Gone\r\n"
                                  "\r\n\xFE No Backslash\r\n"
                                  "TOOL    .ZIP    100 A tool\r\n";

// Holds the BBS of the running test. Apart from TearDown(), the members reach into `bbs_`, so
// start() has to come before them.
class FileListBuilder : public ::testing::Test {
protected:
  // GoogleTest runs this also after a failed ASSERT has ended a test early, so the global state is
  // reset before the next one.
  void TearDown() override {
    bbs_.reset();
    fixture::reset_all_state();
  }

  // May be called again within one test: emplace() destroys the previous BBS before it makes the
  // new one, so each round of a looping test finds only its own list, jobs and log. The BBS has to
  // exist before the program state is set, as the plan is read back from it.
  void start(fixture::BbsPlan plan = listing_bbs()) {
    bbs_.emplace(std::move(plan));
    fixture::set_program_state(bbs_->plan());
    kit::use_test_backend();
  }

  // A log that was not written counts as no lines, which the tests that expect nothing to be sent
  // depend on.
  std::vector<std::string> network_log() const {
    return fixture::lines_if_there(bbs_->net_file("KESTREL.LOG"));
  }

  fs::path list_file() const { return bbs_->net_file("L1234.FTS"); }
  // Carriage returns are kept, so comparisons cover the CR LF line ends too.
  std::string list() const { return fixture::read_text(list_file()); }

  // Looks through the screens captured at key waits, so a box that has since been closed is still
  // found, while text that came and went without a wait is not.
  bool shown(const std::string& text) const {
    for (const kit::ScreenShot& s : kit::key_wait_screens()) {
      if (s.contains(text)) {
        return true;
      }
    }
    return false;
  }

  // Replaces the DIRLIST.FTS that start() made from the plan, so it has to be called after
  // start().
  void write_dirlist(std::string_view bytes) {
    fixture::write_bytes(bbs_->net_file("DIRLIST.FTS"), bytes);
  }

  std::optional<fixture::ActiveBbs> bbs_;
};

TEST_F(FileListBuilder, TheListNamesTheFilesOfEachClassedDirectory) {
  start();
  make_list();
  EXPECT_EQ(list(), kListingBytes);
  EXPECT_TRUE(shown("   \xFE New list (L1234.FTS) left in C:\\BBS\\KESTREL\\"));
  EXPECT_EQ(kit::bell_count(), 1);
  // Row 9 is blank again only when make_list() has closed both the "Building" box and the
  // announcement over it.
  EXPECT_EQ(kit::screen().text(9), std::string(80, ' ')) << "both boxes are closed";
}

TEST_F(FileListBuilder, ADirectoryListedTwiceFindsItsFilesBothTimes) {
  // The names of a directory are let go once its entries are listed; a second record on the
  // same path reads them again.
  fixture::BbsPlan plan = listing_bbs();
  plan.directories.push_back(directory(
      "General Again", "AGAIN", "C:\\BBS\\FILES\\GENERAL\\", DirClass::regular,
      {file("foo.zip", 10000, "Foo once more"), file("gone.zip", 2048, "Still gone", false)}));
  start(plan);
  make_list();
  EXPECT_EQ(list(), kListingBytes + "\r\n\xFE General Again\r\n"
                                    "FOO     .ZIP  10000 Foo once more\r\n");
}

TEST_F(FileListBuilder, BuildingTwiceGivesTheSameFileAndLeavesNoTemporaryFile) {
  start();
  // The old list is far longer than the new one, so any of its bytes left behind after the build
  // would show up in the comparison.
  fixture::write_bytes(list_file(), std::string(100'000, 'x'));
  make_list();
  make_list();
  EXPECT_EQ(list(), kListingBytes);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(bbs_->net_dir())) {
    const std::string name = entry.path().filename().string();
    // The temporary file is made in this same directory with the prefix "L", so a leftover would
    // be caught here beside the finished list.
    if (name.starts_with("L")) {
      names.push_back(name);
    }
  }
  EXPECT_EQ(names, std::vector<std::string>{"L1234.FTS"});
}

// The second build runs on the names the first one read; it must still see a file that was
// added in another case and one that was removed in the meantime.
TEST_F(FileListBuilder, ARebuildSeesFilesAddedAndRemovedSinceTheLastOne) {
  start();
  const fs::path general = bbs_->directory(1);
  // Dates the directory a day back before the first build, so that the removal and the new file
  // below are certain to give it a different modification time, however fast the test runs.
  fs::last_write_time(general, fs::file_time_type::clock::now() - std::chrono::hours(24));
  make_list();
  ASSERT_EQ(list(), kListingBytes);
  fs::remove(general / "foo.zip");
  // Four bytes on disk, yet the list will say 2048: the size comes from the database entry, and
  // the disk only decides whether the line appears.
  fixture::write_bytes(general / "Gone.Zip", std::string_view("back"));
  make_list();
  std::string expected = kListingBytes;
  const std::string foo = "FOO     .ZIP  10000 Foo utilities for DOS\r\n";
  expected.replace(expected.find(foo), foo.size(), "");
  const std::string readme = "README  .       512 Read this first\r\n";
  // The line goes in after README because entries keep their database order: foo, readme, gone,
  // big.
  expected.insert(expected.find(readme) + readme.size(),
                  "GONE    .ZIP   2048 No longer on disk\r\n");
  EXPECT_EQ(list(), expected);
}

TEST_F(FileListBuilder, AListWrittenOutInManyPiecesHoldsEveryLineOnce) {
  // Three directories of 3,000 entries give a list several times the size the builder
  // assembles before it writes; the middle one is checked against its files on disk.
  fixture::BbsPlan plan = listing_bbs();
  plan.directories.clear();
  for (int d = 0; d < 3; ++d) {
    std::vector<FilePlan> files;
    for (int i = 0; i < 3000; ++i) {
      // Only the middle directory has files on disk, and every third one is missing there, so
      // 2,000 of its 3,000 entries are listed. The outer two are unchecked and need no files. At
      // 512 entries a read, 3,000 take five full reads and a last one of 440.
      files.push_back(file(
          fixture::printf_text("f%d_%04d.zip", d, i).c_str(), static_cast<std::uint32_t>(100 + i),
          fixture::printf_text("Entry %d of directory %d, a description of typical length", i, d)
              .c_str(),
          d == 1 && i % 3 != 0));
    }
    plan.directories.push_back(directory(
        fixture::printf_text("Shelf %d", d).c_str(), fixture::printf_text("SHELF%d", d).c_str(),
        fixture::printf_text("C:\\BBS\\FILES\\S%d\\", d).c_str(), DirClass::regular,
        std::move(files), d == 1 ? 0 : bbsdata::DirsRecord::kListUnchecked));
  }
  start(plan);
  make_list();

  std::vector<DirectoryPlan> listed = plan.directories;
  // Removes what the existence check should drop; the other two directories keep all their entries
  // although none of their files exist.
  std::erase_if(listed[1].files, [](const FilePlan& f) { return !f.on_disk; });
  std::string want;
  for (const std::string& line : fixture::file_list_lines(listed)) {
    want += want.empty() ? line : "\r\n" + line;
  }
  want += "\r\n";
  // Makes sure the data is big enough to matter: 524,288 bytes is twice the 262,144 at which the
  // builder writes out, so the list cannot go out in a single write.
  ASSERT_GT(want.size(), 512u << 10);
  EXPECT_EQ(list(), want);
}

TEST_F(FileListBuilder, QuietBuildsRingNoBell) {
  start();
  // Set after start(), which sets up the program state.
  orb.quiet = 1;
  make_list();
  EXPECT_EQ(kit::bell_count(), 0);
}

TEST_F(FileListBuilder, ADatabaseIsReadOnlyAsFarAsItsWholeEntries) {
  start();
  // The header counts five entries; the file holds two whole ones and a piece of a third.
  DirHeaderRecord header;
  header.entry_count = 5;
  DirEntryRecord full;
  full.file_name = std::string(12, 'N');
  full.description = "ignored";
  full.file_size = 7;
  full.unused_72.fill('u'); // the BBS's upload date and uploader follow the description
  auto head = header.encode();
  auto first = full.encode();
  for (std::size_t i = 0; i < 13; ++i) {
    // Thirteen bytes cover the whole name field, including the place of its NUL, so the reader has
    // to stop at the field's width.
    first[i] = 'N'; // a name without its NUL runs to the end of its field
  }
  for (std::size_t i = 0; i < 59; ++i) {
    // The description takes bytes 13 to 71; the 'u' bytes from 72 on would appear in the list if
    // it were read too far.
    first[13 + i] = 'd'; // the description fills its 59 bytes
  }
  DirEntryRecord second;
  second.file_name = "SECOND  .ZIP";
  second.description = "Second";
  second.file_size = 1234567;
  const auto two = second.encode();
  std::vector<std::uint8_t> image(head.begin(), head.end());
  image.insert(image.end(), first.begin(), first.end());
  image.insert(image.end(), two.begin(), two.end());
  // Less than a whole entry: the read returns two of the five entries asked for, and that short
  // count ends the loop.
  image.insert(image.end(), 100, 'p');
  // KESTFILE belongs to the unchecked directory, so these invented names are listed without files
  // on disk.
  fixture::write_bytes(bbs_->data_file("KESTFILE.DIR"), image);

  make_list();

  const std::string want = "\r\n\xFE KESTREL Files\r\n" + std::string(13, 'N') + "      7 " +
                           std::string(59, 'd') + "\r\nSECOND  .ZIP 1234567 Second\r\n";
  // Requiring the next heading straight after SECOND shows that nothing of the partial entry got
  // in and that the build went on to the next directory.
  EXPECT_NE(list().find(want + "\r\n\xFE Empty Shelf"), std::string::npos) << list();
}

TEST_F(FileListBuilder, FailuresShowTheirBoxAndKeepWhatWasWritten) {
  struct Case {
    const char* what;
    void (*damage)(fixture::BbsPlan&);
    std::string list;
    const char* shown;
  };
  // The expected lists follow from the order of writing: "KESTREL" goes out before DIRS.DAT is
  // read, and a directory's heading before its database is opened. So the second case ends with
  // the General Files heading and holds none of the directories after it.
  const Case cases[] = {
      {"no DIRS.DAT", [](fixture::BbsPlan& s) { s.dirs_dat = false; }, "KESTREL",
       "\xFE Error Reading DIRS.DAT"},
      {"a database missing", [](fixture::BbsPlan& s) { s.directories[1].database = false; },
       "KESTREL\r\n\xF0 Sysop Uploads\r\nNOTES   .TXT   1200 Notes for the sysop\r\n"
       "\r\n\xFE General Files\r\n",
       "\xFE Error Reading C:\\BBS\\DATA\\GENERAL.DIR"},
  };
  for (const Case& c : cases) {
    fixture::BbsPlan plan = listing_bbs();
    c.damage(plan);
    start(plan);
    make_list();
    EXPECT_EQ(list(), c.list) << c.what;
    EXPECT_TRUE(shown(c.shown)) << c.what;
    EXPECT_FALSE(shown("New list")) << c.what;
  }
}

TEST_F(FileListBuilder, WithoutDirlistEveryDirectoryReportsItAndTheListIsEmpty) {
  fixture::BbsPlan plan = listing_bbs();
  plan.dirlist_fts = false;
  start(plan);
  make_list();
  EXPECT_EQ(list(), "KESTREL");
  const auto& printed = kit::printed_lines();
  // The file is tried once, but write_list() reports it inside its loop, which gives seven
  // messages for the seven directories.
  EXPECT_EQ(std::count(printed.begin(), printed.end(), "\xFE Unable to Open DIRLIST.FTS"),
            static_cast<long>(plan.directories.size()));
}

TEST_F(FileListBuilder, AListThatCannotBeWrittenLeavesTheOldOne) {
  start();
  // A directory under the list's name cannot be replaced by a file, so the build fails at its last
  // step, when the temporary file is already written and has to be removed again.
  fs::create_directory(list_file());
  make_list();
  EXPECT_TRUE(fs::is_directory(list_file()));
  EXPECT_TRUE(shown(std::string("\xFE Error Creating ") + kListDos));
  for (const auto& entry : fs::directory_iterator(bbs_->net_dir())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("L") &&
                 entry.path().filename() != "L1234.FTS")
        << entry.path();
  }
}

TEST_F(FileListBuilder, DirlistSectionsGiveTheClass) {
  struct Case {
    const char* what;
    std::string dirlist;
    const char* base_name;
    std::int16_t want;
  };
  // In the case of the long line, the first piece takes the 79 x's and the second is just "GEN"
  // with its line end, which therefore counts as a name of its own. It is regular because no
  // section line came before it.
  const Case cases[] = {
      {"names before any section are regular", "EARLY\r\n!SYSOP\r\n", "EARLY", kDirRegular},
      {"a sysop section", "!SYSOP\r\nLATE\r\n", "LATE", kDirSysop},
      {"lines and names in small letters", "!sysop\r\nmixed\r\n", "Mixed", kDirSysop},
      {"back to regular", "!SYSOP\r\n!regular\r\nGEN\r\n", "GEN", kDirRegular},
      {"the first line naming it counts", "!SYSOP\r\nGEN\r\n!REGULAR\r\nGEN\r\n", "GEN", kDirSysop},
      {"a last line without a line end never matches", "!SYSOP\r\nGEN", "GEN", kDirNotListed},
      {"comments and lines led by a blank are skipped", ": GEN\r\n GEN\r\n", "GEN", kDirNotListed},
      {"a section line led by a blank is skipped", "!SYSOP\r\n !REGULAR\r\nGEN\r\n", "GEN",
       kDirSysop},
      {"a longer section line is a name", "!SYSOPS\r\nGEN\r\n", "GEN", kDirRegular},
      {"a trailing blank is part of the name", "GEN \r\n", "GEN", kDirNotListed},
      {"a name not listed", "!REGULAR\r\nOTHER\r\n", "GEN", kDirNotListed},
      {"a long line is read in pieces of 79", std::string(79, 'x') + "GEN\r\n", "GEN", kDirRegular},
      {"text garbage", std::string("\x01\x02\xFF\r\n\r\n\x1A", 7), "GEN", kDirNotListed},
  };
  for (const Case& c : cases) {
    start();
    write_dirlist(c.dirlist);
    EXPECT_EQ(ok_dir(c.base_name), c.want) << c.what;
    // A name that is not listed gives the same class as a missing file; only the missing file
    // prints a message.
    EXPECT_TRUE(kit::printed_lines().empty()) << c.what;
  }
}

TEST_F(FileListBuilder, AMissingDirlistListsNothingAndSaysSo) {
  fixture::BbsPlan plan = listing_bbs();
  plan.dirlist_fts = false;
  start(plan);
  EXPECT_EQ(ok_dir("GENERAL"), kDirNotListed);
  EXPECT_EQ(kit::printed_lines(), std::vector<std::string>{"\xFE Unable to Open DIRLIST.FTS"});
}

TEST(FileListNames, FixnameGivesThePlainUpperCaseName) {
  struct Case {
    const char* padded;
    const char* plain;
  };
  // Only separators and blanks are cut. The dot stays even with nothing around it, and an
  // extension of four letters is not shortened.
  const Case cases[] = {
      {"FOO     .ZIP", "FOO.ZIP"},
      {"foo     .zip", "FOO.ZIP"},
      {"README  .   ", "README."},
      {"C:\\DIR\\A B.C", "AB.C"},
      {"X:NAME.EXT", "NAME.EXT"},
      {"a/b/c d", "CD"},
      {"", ""},
      {"        .   ", "."},
      {"ABCDEFGH.ZIPX", "ABCDEFGH.ZIPX"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixname(c.padded), c.plain) << '"' << c.padded << '"';
  }
}

TEST_F(FileListBuilder, BuildingFromTheMenuAsksFirst) {
  struct Case {
    const char* what;
    int key;
    bool built;
  };
  const Case cases[] = {
      {"yes", 'y', true},
      {"capital yes", 'Y', true},
      {"no", 'n', false},
      {"enter takes no", '\r', false},
  };
  for (const Case& c : cases) {
    start();
    // Enter takes the question's default, 'N', so it has to leave the list unbuilt just as 'n'
    // does.
    kit::push_keys(
        {c.key == '\r' ? kit::kKeyEnter : kit::key_for(static_cast<unsigned char>(c.key))});
    build_file_list();
    EXPECT_EQ(fs::exists(list_file()), c.built) << c.what;
    ASSERT_FALSE(kit::key_wait_screens().empty());
    const kit::ScreenShot& asked = kit::key_wait_screens()[0];
    EXPECT_TRUE(asked.contains("Build New File List?")) << c.what;
    EXPECT_FALSE(asked.contains("File List Exists")) << c.what;
    EXPECT_EQ(asked.cursor_row, 11) << c.what;
    EXPECT_EQ(asked.cursor_column, 49) << c.what;
  }
}

TEST_F(FileListBuilder, BuildingFromTheMenuShowsTheDateOfTheCurrentList) {
  start();
  fixture::write_bytes(list_file(), std::string_view("KESTREL"));
  // As Unix time this is 3 February 1997, 20:00 UTC.
  fixture::set_modification_time(list_file(), 855'000'000);
  kit::push_keys({kit::key_for('n')});
  build_file_list();
  ASSERT_FALSE(kit::key_wait_screens().empty());
  EXPECT_TRUE(kit::key_wait_screens()[0].contains("File List Exists - Created 02/03/97"));
  EXPECT_EQ(list(), "KESTREL");
}

TEST_F(FileListBuilder, ChoosingAUser) {
  struct Case {
    const char* what;
    std::string typed;
    bool escape;
    std::int16_t user;
  };
  // The number is cut to 16 bits: 70000 - 65536 = 4464. An empty field and a zero both become user
  // 1, and Esc gives -1 whatever was typed before it.
  const Case cases[] = {
      {"enter on an empty field", "", false, 1},
      {"a number", "5", false, 5},
      {"zero", "0", false, 1},
      {"a decimal point ends the number", "12.5", false, 12},
      {"taken as sixteen bits", "70000", false, 4464},
      {"escape", "3", true, -1},
  };
  for (const Case& c : cases) {
    start();
    kit::push_text(c.typed);
    kit::push_keys({c.escape ? kit::kKeyEsc : kit::kKeyEnter});
    EXPECT_EQ(choose_user(), c.user) << c.what;
    ASSERT_FALSE(kit::key_wait_screens().empty());
    const kit::ScreenShot& asked = kit::key_wait_screens()[0];
    EXPECT_TRUE(asked.contains("User to Send File To ([ENTER] For User #1)")) << c.what;
    EXPECT_EQ(asked.attr(10, 13), 0x9C) << c.what;
    EXPECT_EQ(asked.cursor_row, 10) << c.what;
    // The prompt is written at column 2 of the box and the entry starts at column 5, so with the
    // prompt at screen column 13 the cursor stands at 13 + 3 = 16.
    EXPECT_EQ(asked.cursor_column, 16) << c.what;
  }
}

TEST_F(FileListBuilder, SendingTheListToANodeAndUser) {
  struct Case {
    const char* what;
    const char* user_typed;
    std::uint16_t user;
    const char* screen;
    const char* log;
  };
  const Case cases[] = {
      {"the sysop", "", 1, "File List Sent To @312!", "  ? SENT File List  To @312 (ORB)"},
      {"user 5", "5", 5, "File List Sent To User #5@312!", "  ? SENT File List  To 5@312 (ORB)"},
  };
  for (const Case& c : cases) {
    start();
    kit::push_text("@312");
    kit::push_keys({kit::kKeyEnter, kit::key_for('y')});
    kit::push_text(c.user_typed);
    // The first Enter ends the user field; the second answers the key wait of make_list(), which
    // runs because there is no list yet.
    kit::push_keys({kit::kKeyEnter, kit::kKeyEnter});

    send_file_list();

    EXPECT_EQ(list(), kListingBytes) << c.what << ": a missing list is built first";
    const auto jobs = bbs_->herald_jobs();
    ASSERT_EQ(jobs.size(), 1u) << c.what;
    EXPECT_EQ(jobs[0].arguments[0], kListDos) << c.what;
    const auto job = jobs[0].job();
    ASSERT_TRUE(job) << c.what;
    EXPECT_EQ(job->header.to_node, 312) << c.what;
    EXPECT_EQ(job->record.file_name, "L1234.FTS") << c.what;
    EXPECT_EQ(job->record.description, "File List from @1234.KESTREL") << c.what;
    EXPECT_EQ(job->record.to_node, 312) << c.what;
    EXPECT_EQ(job->record.to_user, c.user) << c.what;
    const auto log = network_log();
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_TRUE(log[0].ends_with(c.log)) << log[0];
    EXPECT_TRUE(shown(c.screen)) << c.what;
  }
}

TEST_F(FileListBuilder, AnExistingListIsRebuiltOrSentAsItIs) {
  struct Case {
    int key;
    bool rebuilt;
  };
  // Enter stands for the default, 'S', and so keeps the old list.
  const Case cases[] = {{'r', true}, {'R', true}, {'s', false}, {'\r', false}};
  for (const Case& c : cases) {
    start();
    fixture::write_bytes(list_file(), std::string_view("KESTREL\r\nOLD"));
    kit::push_text("@312");
    kit::push_keys({kit::kKeyEnter, kit::key_for('y'), kit::kKeyEnter});
    kit::push_keys(
        {c.key == '\r' ? kit::kKeyEnter : kit::key_for(static_cast<unsigned char>(c.key))});
    kit::push_keys({kit::kKeyEnter});

    send_file_list();

    EXPECT_TRUE(shown("File List Already Exists!")) << c.key;
    EXPECT_TRUE(shown("'R'ebuild or 'S'end as-is?")) << c.key;
    // The list is rebuilt only on request, but the job count below is one either way: the choice
    // decides what is sent, not whether.
    EXPECT_EQ(list(), c.rebuilt ? kListingBytes : "KESTREL\r\nOLD") << c.key;
    EXPECT_EQ(bbs_->herald_jobs().size(), 1u) << c.key;
  }
}

TEST_F(FileListBuilder, AFailedSendIsLoggedButNotConfirmed) {
  fixture::BbsPlan plan = listing_bbs();
  // Makes the sender fail, so send_file() returns a nonzero result.
  plan.herald_exit_code = 1;
  start(plan);
  kit::push_text("@312");
  kit::push_keys({kit::kKeyEnter, kit::key_for('y'), kit::kKeyEnter, kit::kKeyEnter});

  send_file_list();

  EXPECT_TRUE(shown("Error Sending File!  Not Sent!"));
  EXPECT_FALSE(shown("File List Sent To @312!"));
  ASSERT_EQ(network_log().size(), 1u);
  // send_file_list() logs before it looks at the result, so a failed send leaves the same line as
  // a successful one.
  EXPECT_TRUE(network_log()[0].ends_with("  ? SENT File List  To @312 (ORB)"));
}

TEST_F(FileListBuilder, GivingUpTheNodeOrTheUserSendsNothing) {
  struct Case {
    const char* what;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"no node", {kit::kKeyEsc}},
      {"no user", {kit::kKeyEnter, kit::key_for('y'), kit::kKeyEsc}},
  };
  for (const Case& c : cases) {
    start();
    if (c.keys.size() > 1) {
      kit::push_text("@312");
    }
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    send_file_list();
    // Both choices come before the list is looked at, so giving up either one also leaves a
    // missing list unbuilt.
    EXPECT_FALSE(fs::exists(list_file())) << c.what;
    EXPECT_TRUE(bbs_->herald_jobs().empty()) << c.what;
    EXPECT_TRUE(network_log().empty()) << c.what;
  }
}

} // namespace

} // namespace requests
