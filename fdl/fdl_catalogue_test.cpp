/*
 * Runs the subscriber's operations against a test BBS and compares what they leave behind:
 * packets, network log, screens and the bytes of the line files. Each test starts the BBS, queues
 * the typed answers before calling the operation, since the operation reads them while it runs,
 * and then looks at the results. The operations share orb and fdl_state, so cases set the fields
 * they depend on beforehand. Cases that change the BBS get a fresh one, while those that share one
 * give each case a new screen backend, so that messages are counted per case.
 */
#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_line_file.h"

#include "fdl/fdl_records.h"
#include "fixture/fdl_test_bbs.h"
#include "fixture/other_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace fdl {

namespace {

using namespace fdl_test;

// An FDL ADD or DROP request from node 1234, header and record.
std::vector<std::uint8_t> fdl_request(std::uint16_t host, std::int16_t fdl, bool add) {
  // A 24-byte packet header is followed by a 208-byte record, 232 bytes in all; the header holds
  // the record's length at offset 18. The time at offset 14 is the constant kNow, so the
  // comparison needs the program's clock to stand at that moment.
  Bytes p(232);
  p.u16(0, host).u16(2, 1).u16(4, 1234).u16(6, 1).u16(8, 2).u16(10, 0).u16(12, 0);
  p.u32(14, static_cast<std::uint32_t>(kNow)).u32(18, 208).u16(22, 600);
  const std::size_t r = 24;
  // Offsets from here on count from the record's start: the FDL number at r + 82 lies at byte 106
  // of the packet. The flag at r + 84 is the bool widened to 16 bits, 1 for ADD and 0 for DROP.
  // The host stands in the header and again at r + 164, so a wrong host shows up in both.
  p.text(r + 17, "Test Sysop").u16(r + 82, static_cast<std::uint16_t>(fdl)).u16(r + 84, add);
  p.text(r + 88, "Kestrel Test BBS").text(r + 148, "KESTREL").u16(r + 164, host);
  p.u16(r + 166, 1).text(r + 168, "KESTREL").u16(r + 184, 1234).u16(r + 186, 1).u16(r + 188, 4);
  return p.get();
}

// Joins header and payload into the form that fdl_request builds, so that one comparison covers
// the whole packet.
std::vector<std::uint8_t> packet_bytes(const fixture::Packet& packet) {
  const auto head = packet.header.encode();
  std::vector<std::uint8_t> bytes(head.size() + packet.payload.size());
  // The inner copy returns the position just after the header, which is where the payload has to
  // start. The vector was sized beforehand because std::copy does not grow it.
  std::copy(packet.payload.begin(), packet.payload.end(),
            std::copy(head.begin(), head.end(), bytes.begin()));
  return bytes;
}

// Sets just number, name and host; the plan's other fields keep their defaults.
fixture::FdlPlan catalogue_only(std::int16_t number, std::string name, std::uint16_t host) {
  fixture::FdlPlan fdl;
  fdl.number = number;
  fdl.name = std::move(name);
  fdl.host = host;
  return fdl;
}

// The standard BBS with ZENDAR.CFG made of these lines.
fixture::BbsPlan with_zendar(std::vector<std::string> lines) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // These lines replace those of the standard BBS, they are not added to them, so a test knows the
  // whole file.
  plan.zendar_lines = std::move(lines);
  return plan;
}

// FDL 100 and 300 are subscribed and 200 is not, which is why the tests that add a new
// subscription use 200.
const std::vector<std::string> kSubscriptions = {
    ": ZENDAR Configuration File",
    "MAIN_BBS C:\\BBS\\",
    "FDL 100 GENERAL C:\\BBS\\FILES\\GENERAL\\",
    "MAX_LOG 200",
    "FDL 300 KESTFILE C:\\BBS\\FILES\\KESTREL\\",
    ":",
};

// In a child: a new subscription line while files may grow to `limit` bytes only; exit
// code 0 when the failure was reported.
[[noreturn]] void add_line_with_room(rlim_t limit) {
  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error instead, and that error is what is to be tested.
  std::signal(SIGXFSZ, SIG_IGN);
  // The hard limit is lowered too, and an ordinary process cannot raise it again, so this must run
  // in a child.
  const rlimit room{limit, limit};
  setrlimit(RLIMIT_FSIZE, &room);
  // The rewrite is first called directly because add_fdl_line returns nothing. The first function
  // keeps each line as it is, the second supplies the line to append.
  const bool rewritten = rewrite_line_file(
      orb.netpath + "ZENDAR.CFG", [](const std::string& line) { return line; },
      [] { return std::optional<std::string>("FDL 200 GENERAL C:\\G\\\n"); });
  add_fdl_line(200, "GENERAL", "C:\\G\\");
  // Exactly one box is expected although two rewrites failed: the direct call only returns false,
  // and add_fdl_line is the one that reports.
  const bool reported = screens_with("Error Writing ZENDAR.CFG!") == 1;
  platform::end_process(!rewritten && reported ? 0 : 3, platform::ExitKind::abrupt);
}

using FdlCatalogueTest = FdlTest;

// The catalogue built here holds FDL 5, 7 and 5 again as whole records, then the beginning of a
// record for FDL 9.
TEST_F(FdlCatalogueTest, LookupTakesTheFirstWholeRecordOfTheNumber) {
  auto& bbs = start();
  FdlDataRecord five{"Five", 5, 10, {}};
  FdlDataRecord seven{std::string(61, 'N'), 7, 20, {}};
  FdlDataRecord again{"Second five", 5, 30, {}};
  std::vector<std::uint8_t> bytes =
      record::encode_all<FdlDataRecord>(std::vector<FdlDataRecord>{five, seven, again});
  // The name of the second record fills its field without a NUL.
  bytes[FdlDataRecord::kSize + 60] = 'N'; // the last byte of the name
  const auto nine = FdlDataRecord{"Nine", 9, 40, {}}.encode();
  // Only the first 100 bytes of the record for FDL 9 are written, so the file ends inside it and
  // the lookup must not find 9.
  bytes.insert(bytes.end(), nine.begin(), nine.begin() + 100);
  fixture::write_bytes(bbs.net_file("FDLDATA.FDL"), bytes);

  struct Case {
    std::int16_t fdl;
    int found;
    std::string name;
    std::uint16_t host;
  };
  // FDL 5 must give host 10 of its first record, not 30 of its second. The name of FDL 7 must end
  // after 61 characters although no NUL stops it. For 9 and 11 the name is emptied and the node
  // keeps its marker 0xABCD.
  const Case cases[] = {
      {5, 1, "Five", 10},
      {7, 1, std::string(61, 'N'), 20},
      {9, 0, "", 0xABCD},
      {11, 0, "", 0xABCD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fdl);
    // Both values are set again for each case; otherwise a result left over from the case before
    // could pass for a correct one.
    fdl_state.fdl_name = "stale";
    orb.destination_node = 0xABCD;
    EXPECT_EQ(get_fdl(c.fdl), c.found);
    EXPECT_EQ(fdl_state.fdl_name, c.name);
    EXPECT_EQ(orb.destination_node, c.host);
  }
  // A number that is not found is no read error. The error box comes only once the file itself is
  // gone, as the next lines check.
  EXPECT_EQ(screens_with("Error Reading FDLDATA.FDL"), 0);

  fs::remove(bbs.net_file("FDLDATA.FDL"));
  EXPECT_EQ(get_fdl(5), 0);
  EXPECT_EQ(screens_with("Error Reading FDLDATA.FDL"), 1);
}

TEST_F(FdlCatalogueTest, CommandLineAddAndDropOnlySendTheRequest) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // The added FDL 400 has host 0 in the catalogue, so its request must be addressed to node 1 in
  // the packet, the log and the confirmation.
  plan.fdls.push_back(catalogue_only(400, "Hosted at node zero", 0));
  auto& bbs = start(plan);
  const std::string zendar = net_bytes("ZENDAR.CFG");
  orb.command_line = 1;

  struct Case {
    const char* what;
    void (*operation)();
    std::int16_t fdl;
    std::uint16_t host;
    bool add;
    const char* confirmation;
    const char* log;
  };
  const Case cases[] = {
      {"add", add_fdl, 200, 12, true, "FDL ADD Request (FDL 200) Sent To @12!",
       "\xFE SENT To @12, FDL 200, Action ADD  (ORB)"},
      {"drop", drop_fdl, 100, 1, false, "FDL DROP Request (FDL 100) Sent To @1!",
       "\xFE SENT To @1, FDL 100, Action DROP  (ORB)"},
      {"host 0 is node 1", add_fdl, 400, 1, true, "FDL ADD Request (FDL 400) Sent To @1!",
       "\xFE SENT To @1, FDL 400, Action ADD  (ORB)"},
  };
  // The packets of earlier cases stay in place, so the expected count rises from 1 to 3 and back()
  // is the packet of the current case.
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::use_test_backend();
    orb.thisfdl = c.fdl;
    c.operation();
    const auto written = packets();
    ASSERT_EQ(written.size(), ++sent);
    EXPECT_EQ(packet_bytes(written.back()), fdl_request(c.host, c.fdl, c.add));
    // The newest log entry comes first: each case finds its own at the front although the earlier
    // ones are still there.
    EXPECT_EQ(network_log().front(), c.log);
    EXPECT_EQ(screens_with(c.confirmation), 1);
  }

  kit::use_test_backend();
  orb.thisfdl = 999;
  add_fdl();
  drop_fdl();
  EXPECT_EQ(packets().size(), sent) << "an FDL not in the catalogue sends nothing";
  // Covers the successful requests above as well as the failed ones, because the bytes were taken
  // before the first operation.
  EXPECT_EQ(net_bytes("ZENDAR.CFG"), zendar);
  (void)bbs;
}

TEST_F(FdlCatalogueTest, InteractiveAddSendsTheRequestThenWritesTheLine) {
  start(with_zendar(kSubscriptions));
  // The first entry is the FDL number, the second the number of the directory; 1 is GENERAL, as
  // the new line shows.
  type_line("200");
  type_line("1");
  add_fdl();

  const auto written = packets();
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(packet_bytes(written[0]), fdl_request(12, 200, true));
  std::vector<std::string> expected = kSubscriptions;
  // The new line goes at the very end, after the closing ":" line, and the others keep their
  // places.
  expected.push_back("FDL 200 GENERAL C:\\BBS\\FILES\\GENERAL\\");
  EXPECT_EQ(net_lines("ZENDAR.CFG"), expected);
  EXPECT_EQ(network_log().front(), "\xFE SENT To @12, FDL 200, Action ADD  (ORB)");
  EXPECT_EQ(screens_with("200 12 DOS Utilities"), 2) << "the summary above the directory entry";
  EXPECT_EQ(screens_with("FDL ADD Request (FDL 200) Sent To @12!"), 1);
}

TEST_F(FdlCatalogueTest, InteractiveAddThatStopsWritesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> entries;
    const char* message;
  };
  // The entries end where the dialog should stop: the first two cases never reach the directory
  // question.
  const Case cases[] = {
      {"blank number", {""}, nullptr},
      {"not in the catalogue", {"999"}, "Could Not Read FDL from FDLDATA.FDL!  Aborting!"},
      {"directory beyond the table", {"200", "4"}, "Invalid Directory Number!"},
      {"directory far beyond the table", {"200", "9999"}, "Invalid Directory Number!"},
  };
  // One BBS serves all the cases, since none of them may change it; a packet or a line left by one
  // would also fail those after it.
  start(with_zendar(kSubscriptions));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two cases expect the same message exactly once, so each needs screens of its own.
    kit::use_test_backend();
    for (const std::string& entry : c.entries) {
      type_line(entry);
    }
    add_fdl();
    EXPECT_TRUE(packets().empty());
    EXPECT_EQ(net_lines("ZENDAR.CFG"), kSubscriptions);
    if (c.message != nullptr) {
      EXPECT_EQ(screens_with(c.message), 1);
    }
  }
}

// FDL 100 has two lines here. Only the first may be shown and replaced, while the OTHER line stays
// even after a Y.
TEST_F(FdlCatalogueTest, AddOfASubscribedFdlAsksOnceWhetherToReplace) {
  const std::vector<std::string> lines = {
      ": comment",       "FDL 100 GENERAL C:\\BBS\\FILES\\GENERAL\\",
      "MAX_LOG 200",     "FDL 100 OTHER C:\\OTHER\\",
      "ALT_DIR UBSYSOP",
  };
  struct Case {
    const char* answer;
    std::vector<std::string> expected;
  };
  std::vector<std::string> replaced = lines;
  replaced[1] = "FDL 100 KESTFILE C:\\BBS\\FILES\\KESTREL\\";
  const Case cases[] = {{"N", lines}, {"Y", replaced}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    start(with_zendar(lines));
    type_line("100");
    type_line("2");
    kit::push_text(c.answer);
    add_fdl();
    EXPECT_EQ(net_lines("ZENDAR.CFG"), c.expected);
    EXPECT_EQ(screens_with("Entry Already Exists in ZENDAR.CFG!"), 1);
    EXPECT_EQ(screens_with("Replace? "), 1);
    EXPECT_EQ(screens_with("FDL 100 GENERAL C:\\BBS\\FILES\\GENERAL\\"), 1);
    EXPECT_EQ(packets().size(), 1U) << "the request goes out either way";
    // Ends this BBS and prepares the fixture for the next case, which needs the unreplaced file
    // and an empty packet list.
    TearDown();
    SetUp();
  }
}

// Seven lines become four: both lines of FDL 100 go, and "max_log 200" goes as a repeat of
// "MAX_LOG 200", since the comparison ignores case.
TEST_F(FdlCatalogueTest, DropRemovesEveryLineOfTheFdlAndMergesRepeatedLines) {
  start(with_zendar({
      ": ZENDAR",
      "MAX_LOG 200",
      "max_log 200",
      "FDL 100 GENERAL C:\\BBS\\FILES\\GENERAL\\",
      "FDL 200 UTILS C:\\UTILS\\",
      "FDL 100 OTHER C:\\OTHER\\",
      ":",
  }));
  type_line("100");
  kit::push_text("Y");
  drop_fdl();

  EXPECT_EQ(net_lines("ZENDAR.CFG"), (std::vector<std::string>{": ZENDAR", "MAX_LOG 200",
                                                               "FDL 200 UTILS C:\\UTILS\\", ":"}));
  const auto written = packets();
  ASSERT_EQ(written.size(), 1U);
  EXPECT_EQ(packet_bytes(written[0]), fdl_request(1, 100, false));
  EXPECT_EQ(network_log().front(), "\xFE SENT To @1, FDL 100, Action DROP  (ORB)");
  EXPECT_EQ(screens_with("Are you sure you want to delete this FDL?"), 1);
  EXPECT_EQ(screens_with("100 KESTREL News and Notices"), 1);
  EXPECT_EQ(screens_with("FDL DROP Request (FDL 100) Sent To @1!"), 1);
}

// A ZENDAR.CFG held locked by another program keeps its lines through a drop, and the drop
// then goes no further: no DROP request, and no claim that the FDL is not subscribed.
TEST_F(FdlCatalogueTest, DropOfALineThatCannotBeRemovedSendsNothing) {
  start(with_zendar(kSubscriptions));
  const std::string before = net_bytes("ZENDAR.CFG");
  const fixture::HeldLock lock(bbs_->net_file("ZENDAR.CFG"));
  ASSERT_TRUE(lock.held());
  type_line("100");
  kit::push_text("Y");
  drop_fdl();
  EXPECT_EQ(screens_with("Error Writing ZENDAR.CFG!"), 1);
  // A failed removal sets the node to 0xFFFF, not to kNotSubscribed, so the drop must stop without
  // the message meant for a missing line.
  EXPECT_EQ(screens_with("not subscribed"), 0);
  EXPECT_EQ(screens_with("Sent To"), 0);
  EXPECT_TRUE(packets().empty());
  EXPECT_EQ(net_bytes("ZENDAR.CFG"), before);
}

TEST_F(FdlCatalogueTest, DropWithoutBothSidesSendsNoRequest) {
  const std::vector<std::string> lines = {": ZENDAR", "FDL 100 GENERAL C:\\GENERAL\\",
                                          "FDL 555 LOCAL C:\\LOCAL\\"};
  struct Case {
    const char* what;
    const char* entry;
    const char* answer;
    std::vector<std::string> expected;
    const char* message;
  };
  // FDL 200 is only in the catalogue, 999 is in neither place, and 555 is only in ZENDAR.CFG. The
  // line of 555 is still removed, but without a catalogue record there is no host to send a
  // request to. The two messages differ in their capitals, which tells the first two cases apart.
  const Case cases[] = {
      {"in the catalogue, not subscribed", "200", "Y", lines,
       "Error!  You are not subscribed to that FDL!"},
      {"neither", "999", "", lines, "Error!  You Are Not Subscribed To That FDL!"},
      {"subscribed, not in the catalogue",
       "555",
       "Y",
       {": ZENDAR", "FDL 100 GENERAL C:\\GENERAL\\"},
       nullptr},
      {"declined", "100", "N", lines, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(with_zendar(lines));
    type_line(c.entry);
    kit::push_text(c.answer);
    drop_fdl();
    EXPECT_EQ(net_lines("ZENDAR.CFG"), c.expected);
    EXPECT_TRUE(packets().empty());
    if (c.message != nullptr) {
      EXPECT_EQ(screens_with(c.message), 1);
    } else {
      EXPECT_EQ(screens_with("[ Error ]"), 0);
    }
    TearDown();
    SetUp();
  }
}

TEST_F(FdlCatalogueTest, RewriteCopiesOtherLinesByteForByte) {
  start();
  // Mixes what a rewrite could damage: a line of 200 characters, tabs as separators, an FDL line
  // without a proper number, a bare "FDL", and a last line without a line ending.
  const std::string before = "A line\r\n" + std::string(200, 'x') + "\r\n" +
                             "FDL\t300\tKESTFILE\tC:\\K\\\r\n"
                             "FDL 12abc X C:\\X\\\r\n"
                             "FDL\r\n"
                             "LAST";
  write_net_bytes("ZENDAR.CFG", before);
  EXPECT_EQ(check_for_fdl(300), 1) << "fields separated by tabs";
  EXPECT_EQ(check_for_fdl(12), 0) << "a number field with letters is no number";

  add_fdl_line(200, "GENERAL", "C:\\G\\");
  // The unfinished last line first gets its line ending, or the new entry would run on from
  // "LAST".
  EXPECT_EQ(net_bytes("ZENDAR.CFG"), before + "\r\nFDL 200 GENERAL C:\\G\\\r\n");
  EXPECT_EQ(check_for_fdl(200), 1);

  remove_fdl_line(200);
  // Removing the entry does not take back the line ending given to "LAST", so the file is two
  // bytes longer than at the start.
  EXPECT_EQ(net_bytes("ZENDAR.CFG"), before + "\r\n");
  EXPECT_NE(orb.destination_node, kNotSubscribed);
  // The second removal finds no line, and only then does the node become kNotSubscribed.
  remove_fdl_line(200);
  EXPECT_EQ(orb.destination_node, kNotSubscribed);
}

TEST_F(FdlCatalogueTest, FailedRewriteLeavesTheOldFile) {
  start(with_zendar(kSubscriptions));
  const std::string before = net_bytes("ZENDAR.CFG");
  const std::vector<std::string> names = net_names();
  // The first two lines alone have 27 and 16 characters, more than the 40 bytes allowed, so the
  // rewrite must fail early. EXPECT_EXIT runs it in a child, which keeps the limit away from the
  // other tests.
  EXPECT_EXIT(add_line_with_room(40), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(net_bytes("ZENDAR.CFG"), before);
  EXPECT_EQ(net_names(), names) << "no temporary file stays behind";
}

// A line file that exists but cannot be opened is never taken for a missing one: adding or
// removing a line writes nothing in its place, so none of its lines is lost.
TEST_F(FdlCatalogueTest, ALineFileThatCannotBeOpenedIsLeftAsItIs) {
  enum class Spoil { lock, directory, dangling_link };
  struct Case {
    const char* name;
    Spoil spoil;
    const char* reason;
  };
  const Case cases[] = {
      {"held lock", Spoil::lock, "Locked by another program"},
      {"directory", Spoil::directory, "Is a directory"},
      {"link to a missing file", Spoil::dangling_link, "A link to a missing file"},
  };
  for (const Case& c : cases) {
    for (const char* file_name : {"ZENDAR.CFG", "FDL.CFG"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + file_name);
      start(with_zendar(kSubscriptions));
      kit::use_test_backend();
      const fs::path file = bbs_->net_file(file_name);
      std::string before;
      std::optional<fixture::HeldLock> lock;
      // Clears the name first, so that the directory or link can be created under it.
      fs::remove(file);
      switch (c.spoil) {
      case Spoil::lock:
        write_net_lines(file_name, kSubscriptions);
        before = net_bytes(file_name);
        // The optional lets only this case hold a lock and lets it be released before the contents
        // are compared.
        lock.emplace(file);
        ASSERT_TRUE(lock->held());
        break;
      case Spoil::directory:
        fs::create_directory(file);
        break;
      case Spoil::dangling_link:
        fs::create_symlink("ON-A-DISK-NOT-MOUNTED", file);
        break;
      }
      // The directory was changed directly through the file system, so names remembered from
      // before may no longer be right.
      platform::forget_cached_names();
      // Taken after the spoiling, so that the comparison shows only what the operations added or
      // removed.
      const std::vector<std::string> names = net_names();
      const std::string error = std::string("Error Writing ") + file_name + "!";

      if (std::string_view(file_name) == "FDL.CFG") {
        EXPECT_FALSE(put_fdl_line(FdlLineFile::hosted, 400, "GENERAL", "C:\\G\\"));
        EXPECT_EQ(screens_with(error), 1);
      } else {
        add_fdl_line(200, "GENERAL", "C:\\G\\");
        remove_fdl_line(100);
        // Adding and removing each report their own failure, hence two boxes; the hosted file gets
        // one call and one box.
        EXPECT_EQ(screens_with(error), 2);
        EXPECT_EQ(orb.destination_node, 0xFFFF) << "the drop goes no further";
      }

      lock.reset();
      EXPECT_EQ(net_names(), names) << "nothing was added beside it";
      switch (c.spoil) {
      case Spoil::lock:
        EXPECT_EQ(net_bytes(file_name), before);
        break;
      case Spoil::directory:
        // symlink_status looks at the entry itself. A status that followed the link would report
        // the dangling one as missing.
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(file)));
        break;
      case Spoil::dangling_link:
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
        break;
      }
      EXPECT_NE(program_log().find("!! C:\\BBS\\KESTREL\\" + std::string(file_name) +
                                   " exists but cannot be opened (" + c.reason +
                                   "): it was left as it is\r\n"),
                std::string::npos)
          << program_log();
    }
  }
}

TEST_F(FdlCatalogueTest, ListingShowsSubscriptionsOrHostedLists) {
  // Only two of these lines are entries for the report. The keyword must be "FDL" in capitals,
  // which leaves out "FDL's", both lowercase lines and the comment; "abc" is no number, and the
  // first line of 555 lacks its directory.
  start(with_zendar({
      "FDL's of this system",
      "FDL 100 GENERAL C:\\BBS\\FILES\\GENERAL\\",
      "fdl 100 general c:\\bbs\\files\\general\\",
      "fdl 200 UTILS C:\\UTILS\\",
      ": FDL 200 UTILS C:\\UTILS\\",
      "FDL abc X C:\\X\\",
      "FDL 555",
      "FDL 555 LOCAL C:\\LOCAL\\",
  }));
  const std::vector<std::string> names = net_names();
  struct Case {
    std::int16_t listmode;
    const char* title;
    std::vector<std::string> report;
  };
  // FDL 555 is not in the catalogue, so it is listed with host 0 and an empty name, not left out.
  // The hosted report gives no host.
  const Case cases[] = {
      {0,
       "Subscribed FDLs",
       {"FDL's Subscribed to by Kestrel Test BBS (1234.KESTREL)", "",
        "\xFE 100 1 KESTREL News and Notices", "      Directory: GENERAL", "", "\xFE 555 0 ",
        "      Directory: LOCAL", ""}},
      {1,
       "Hosted FDLs",
       {"FDL's Hosted by Kestrel Test BBS (1234.KESTREL)", "", "\xFE 300 ORB Releases",
        "      Directory: KESTFILE", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listmode);
    viewed_files().clear();
    fdl_state.listmode = c.listmode;
    list_fdls();
    ASSERT_EQ(viewed_files().size(), 1U);
    EXPECT_EQ(viewed_files()[0].lines, c.report);
    EXPECT_EQ(viewed_files()[0].title, c.title) << "not the report's temporary name";
    // rfind with position 0 tests for a prefix: the report must lie in the network directory.
    EXPECT_EQ(viewed_files()[0].dos_path.rfind(orb.netpath, 0), 0U);
    EXPECT_EQ(net_names(), names) << "the report is deleted after it was shown";
  }
}

TEST_F(FdlCatalogueTest, ListingWithoutEntriesSaysSo) {
  fixture::BbsPlan plan = with_zendar({": nothing subscribed", "MAX_LOG 200"});
  // With no list hosted, mode 1 has nothing to show either; both modes share the one message.
  for (fixture::FdlPlan& fdl : plan.fdls) {
    fdl.hosted = false;
  }
  start(plan);
  for (std::int16_t listmode : {0, 1}) {
    SCOPED_TRACE(listmode);
    kit::use_test_backend();
    fdl_state.listmode = listmode;
    list_fdls();
    EXPECT_TRUE(viewed_files().empty());
    EXPECT_EQ(screens_with("Not Subscribed to any FDL's!"), 1);
  }
}

// The viewer receives a DOS path, and the first line shows that the file was found and read
// through it.
TEST_F(FdlCatalogueTest, ViewFdlShowsSubsFdl) {
  start();
  view_fdl();
  ASSERT_EQ(viewed_files().size(), 1U);
  EXPECT_EQ(viewed_files()[0].dos_path, "C:\\BBS\\KESTREL\\SUBS.FDL");
  EXPECT_EQ(viewed_files()[0].lines.front(), "FDLs of KESTREL");
}

} // namespace

} // namespace fdl
