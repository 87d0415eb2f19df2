// Whole runs of the orb binary where a command cannot do what it asks: a node or FDL number
// that names none, a file name the request record cannot hold, an FDL entry whose file is
// not in the FDL's directory, a date mark that cannot be read or written. Each run must
// say so and send nothing it was not asked to send.
#include "fixture/full_directory.h"
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;

using fixture::count;
using fixture::FullDirectory;
using fixture::has;
using fixture::packet_destinations;
using OrbRun = fixture::LoggedRun;

OrbRun run_orb(const fixture::FixtureBbs& bbs, const std::vector<std::string>& arguments,
               std::chrono::seconds guard = std::chrono::seconds(10)) {
  return fixture::run_orb_logged(bbs, arguments, guard);
}

std::vector<std::string> sent_paths(const fixture::FixtureBbs& bbs) {
  std::vector<std::string> sent;
  for (const fixture::HeraldJob& job : bbs.herald_jobs()) {
    sent.push_back(job.arguments.empty() ? "" : job.arguments.front());
  }
  return sent;
}

// The standard BBS with ALLOW.DAT empty (no request asks first) and FDL 300 hosted here,
// its mark at `mark` so that every file of its directory C:\BBS\FILES\KESTREL\ is newer.
fixture::BbsPlan hosting_plan(std::uint32_t mark = 1) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.allow = std::vector<std::string>{};
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.number == 300) {
      fdl.mark = mark;
    }
  }
  return plan;
}

TEST(RefusalsRun, NodeAndFdlNumbersThatNameNoneSendNothing) {
  fixture::FixtureBbs bbs(hosting_plan());
  const std::vector<std::string> refused_nodes = {"/L4294967341", "/L-5",          "/L99999",
                                                  "/Lfoo",        "/RFOO.ZIP@",    "/RFOO.ZIP",
                                                  "/K0",          "/Sx.zip@70000", "/Mx.txt@"};
  std::vector<std::string> arguments = refused_nodes;
  arguments.insert(arguments.end(), {"/F99999", "/Ffoo", "/A-40000", "/L45 Kestrel Hub"});
  const OrbRun run = run_orb(bbs, arguments);
  // Refused commands make the run's status 3; the last request still went out.
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  EXPECT_EQ(packet_destinations(bbs), std::vector<std::uint16_t>{45}) << context(run);
  EXPECT_TRUE(bbs.herald_jobs().empty()) << context(run);
  EXPECT_EQ(count(run.network_log, "? REQ"), 1) << context(run);
  EXPECT_FALSE(has(run.output, "Processed!")) << "/Ffoo is not every FDL\n" << context(run);
  for (const std::string& argument : refused_nodes) {
    const std::string report =
        "!! Error!  Bad Node Number in " + argument + " (1 to 65535)!  Nothing Sent.";
    EXPECT_TRUE(has(run.output, report)) << argument << '\n' << context(run);
    EXPECT_TRUE(has(run.log, report + "\r\n")) << argument << '\n' << context(run);
  }
  for (const std::string argument : {"/F99999", "/Ffoo", "/A-40000"}) {
    EXPECT_TRUE(has(run.output, "!! Error!  Bad FDL Number in " + argument +
                                    " (-32768 to 32767)!  Nothing Sent."))
        << argument << '\n'
        << context(run);
  }
}

TEST(RefusalsRun, RequestNamesInItsPacketTheFileItLogs) {
  fixture::FixtureBbs bbs(hosting_plan());
  const OrbRun run = run_orb(bbs, {"/RLONGFILENAME.ZIP@45", "/RABCDEFGH.ZIP@46"});
  ASSERT_FALSE(run.timed_out) << context(run);
  EXPECT_EQ(run.exit_code, 3) << "the long name was refused\n" << context(run);
  const auto packets = bbs.packets().value_or(std::vector<fixture::Packet>{});
  ASSERT_EQ(packets.size(), 1u) << context(run);
  EXPECT_EQ(packets[0].header.to_node, 46);
  ASSERT_TRUE(packets[0].request().has_value());
  EXPECT_EQ(packets[0].request()->file_name, "ABCDEFGH.ZIP");
  EXPECT_TRUE(has(run.network_log, "? REQ  ABCDEFGH.ZIP  From  @46")) << context(run);
  EXPECT_FALSE(has(run.network_log, "LONGFILENAME")) << context(run);
  EXPECT_TRUE(has(run.output, "!! Error!  File Name 'LONGFILENAME.ZIP' Does Not Fit 8.3!  "
                              "Nothing Requested."))
      << context(run);
  EXPECT_EQ(count(run.output, "File Request Sent To @"), 1) << context(run);
}

TEST(RefusalsRun, FdlEntryMissingFromItsDirectoryIsNotTakenFromTheNetworkDirectory) {
  fixture::BbsPlan plan = hosting_plan();
  // ZENDAR.CFG lies in the network directory; an entry of that name must not send it.
  plan.directories.at(2).files.push_back(
      {"ZENDAR.CFG", "not a file of this directory", 900, false, 5'000'000, 0});
  fixture::FixtureBbs bbs(plan);
  ASSERT_TRUE(fs::exists(bbs.net_file("ZENDAR.CFG")));
  const OrbRun run = run_orb(bbs, {"/F300"});
  ASSERT_FALSE(run.timed_out) << context(run);
  EXPECT_EQ(run.exit_code, 3) << "entries were not sent\n" << context(run);
  EXPECT_EQ(sent_paths(bbs), std::vector<std::string>{"C:\\BBS\\FILES\\KESTREL\\ORB128.ZIP"})
      << context(run);
  EXPECT_TRUE(has(run.log, "!! FDL 300: ZENDAR.CFG is not in C:\\BBS\\FILES\\KESTREL\\, not "
                           "sent (" +
                               (bbs.directory(2) / "ZENDAR.CFG").string() +
                               ": No such file or directory)\r\n"))
      << context(run);
  EXPECT_TRUE(has(run.output, "FDL 300 Processed!")) << context(run);
}

TEST(RefusalsRun, MarkHeldByAnotherProgramIsLeftAloneAndItsFdlSkipped) {
  fixture::FixtureBbs bbs(hosting_plan(1));
  const fs::path mark = bbs.net_file("FDL300.MRK");
  const int held = ::open(mark.c_str(), O_RDWR);
  ASSERT_NE(held, -1) << std::strerror(errno);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0) << std::strerror(errno);

  const OrbRun run = run_orb(bbs, {"/F"});
  ::close(held);
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  EXPECT_TRUE(bbs.herald_jobs().empty()) << "not every file again\n" << context(run);
  EXPECT_EQ(fixture::read_text(mark), "1") << "the mark is kept";
  EXPECT_TRUE(has(run.output, "FDL 300 Mark Unreadable!")) << context(run);
  EXPECT_FALSE(has(run.output, "FDL 300 Processed!")) << context(run);
  EXPECT_TRUE(has(run.log, "!! Couldn't read C:\\BBS\\KESTREL\\FDL300.MRK: FDL 300 skipped, "
                           "nothing sent (" +
                               mark.string() + ": Locked by another program)\r\n"))
      << context(run);
}

// ORB_BINARY pointed at a wrapper that runs the real binary as the unprivileged user 65534
// (root reads every file, so only a user without rights meets a mark it may not read);
// restored when it goes. Not root: the binary runs as it is, as this user.
class UnprivilegedOrb {
public:
  explicit UnprivilegedOrb(const fs::path& wrapper_dir) {
    const char* binary = std::getenv("ORB_BINARY");
    real_ = binary != nullptr ? binary : "";
    if (::geteuid() != 0 || real_.empty()) {
      return;
    }
    const fs::path wrapper = wrapper_dir / "orb-as-nobody";
    fixture::write_bytes(wrapper, "#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 "
                                  "--clear-groups -- '" +
                                      real_ + "' \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    ::setenv("ORB_BINARY", wrapper.c_str(), 1);
  }
  ~UnprivilegedOrb() {
    if (!real_.empty()) {
      ::setenv("ORB_BINARY", real_.c_str(), 1);
    }
  }
  UnprivilegedOrb(const UnprivilegedOrb&) = delete;
  UnprivilegedOrb& operator=(const UnprivilegedOrb&) = delete;

private:
  std::string real_;
};

TEST(RefusalsRun, MarkWithoutReadPermissionIsLeftAloneAndItsFdlSkipped) {
  if (::geteuid() == 0 && ::access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "no setpriv to run as another user";
  }
  fixture::FixtureBbs bbs(hosting_plan(1));
  if (::geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(bbs.root())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
    }
    ASSERT_EQ(::chown(bbs.root().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(bbs.net_file("FDL300.MRK").c_str(), 0, 0), 0);
  }
  fs::permissions(bbs.net_file("FDL300.MRK"), fs::perms::none);
  fixture::TempTree wrappers;
  UnprivilegedOrb as_nobody(wrappers.root());

  const OrbRun run = run_orb(bbs, {"/F"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  EXPECT_TRUE(bbs.herald_jobs().empty()) << context(run);
  fs::permissions(bbs.net_file("FDL300.MRK"), fs::perms::owner_read);
  EXPECT_EQ(fixture::read_text(bbs.net_file("FDL300.MRK")), "1") << "the mark is kept";
  EXPECT_TRUE(has(run.output, "FDL 300 Mark Unreadable!")) << context(run);
  EXPECT_FALSE(has(run.output, "FDL 300 Processed!")) << context(run);
  EXPECT_TRUE(has(run.log, "!! Couldn't read C:\\BBS\\KESTREL\\FDL300.MRK")) << context(run);
  if (::geteuid() == 0) {
    EXPECT_TRUE(has(run.log, bbs.net_file("FDL300.MRK").string() + ": Permission denied)\r\n"))
        << context(run);
  }
}

TEST(RefusalsRun, MarkThatCannotBeWrittenIsNotReportedAsProcessed) {
  fixture::FixtureBbs bbs(hosting_plan(1));
  // The sender's job file is there already, so the job itself needs no new space.
  fixture::write_bytes(bbs.net_file("ORB$$$$$.TMP"), std::string(4096, '\0'));
  FullDirectory network(bbs.net_dir());
  if (!network.mounted()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  }
  network.fill();

  const OrbRun run = run_orb(bbs, {"/F300"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  EXPECT_EQ(sent_paths(bbs), std::vector<std::string>{"C:\\BBS\\FILES\\KESTREL\\ORB128.ZIP"})
      << context(run);
  EXPECT_EQ(fixture::read_text(bbs.net_file("FDL300.MRK")), "1") << "the old mark is whole";
  EXPECT_TRUE(has(run.output, "FDL 300 Mark Not Written!")) << context(run);
  EXPECT_FALSE(has(run.output, "FDL 300 Processed!")) << context(run);
  EXPECT_TRUE(has(run.log, "!! Couldn't write C:\\BBS\\KESTREL\\FDL300.MRK! (")) << context(run);
  EXPECT_TRUE(has(run.log, ": No space left on device)\r\n")) << context(run);
}

// A mark of ten digits is overwritten in place, so a full disk does not stop it: the
// processing is marked and reported as done. (The standard BBS's files are older than this
// mark, so nothing is sent and nothing else needs space.)
TEST(RefusalsRun, MarkOfTheSameLengthIsWrittenEvenOnAFullDisk) {
  fixture::FixtureBbs bbs(hosting_plan(1000000000));
  FullDirectory network(bbs.net_dir());
  if (!network.mounted()) {
    GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
  }
  network.fill();

  const std::time_t started = std::time(nullptr);
  const OrbRun run = run_orb(bbs, {"/F300"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  EXPECT_TRUE(sent_paths(bbs).empty()) << context(run);
  const std::string mark = fixture::read_text(bbs.net_file("FDL300.MRK"));
  ASSERT_EQ(mark.size(), 10U) << mark;
  EXPECT_GE(std::stoll(mark), static_cast<long long>(started)) << mark;
  EXPECT_TRUE(has(run.output, "FDL 300 Processed!")) << context(run);
  EXPECT_FALSE(has(run.output, "Mark Not Written")) << context(run);
}

TEST(RefusalsRun, EveryHostedFdlIsProcessedHoweverMany) {
  fixture::BbsPlan plan = hosting_plan();
  constexpr int kMore = 130;
  for (int k = 0; k < kMore; ++k) {
    fixture::FdlPlan fdl;
    fdl.number = static_cast<std::int16_t>(1000 + k);
    fdl.name = "Hosted " + std::to_string(k);
    fdl.hosted = true;
    fdl.dir_file = "GENERAL";
    fdl.dir_path = "C:\\BBS\\FILES\\GENERAL\\";
    plan.fdls.push_back(fdl);
  }
  fixture::FixtureBbs bbs(plan);
  const OrbRun run = run_orb(bbs, {"/F"}, std::chrono::seconds(30));
  // SHELF.ARJ of FDL 300 is listed but not on disk.
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  EXPECT_EQ(count(run.output, " Processed!"), kMore + 1) << context(run);
  EXPECT_TRUE(has(run.output, "FDL 1129 Processed!")) << context(run);
  for (int k = 0; k < kMore; ++k) {
    EXPECT_TRUE(fs::exists(bbs.net_file("FDL" + std::to_string(1000 + k) + ".MRK"))) << k;
  }
}

} // namespace

} // namespace frame
