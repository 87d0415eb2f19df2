// Whole runs of the orb binary with command-line commands, as cron runs it: standard input
// closed (/dev/null), standard output a pipe, each run under a ten-second guard.
#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using fixture::count;
using fixture::has;
using fixture::packet_destinations;
using OrbRun = fixture::LoggedRun;

OrbRun run_orb(const fixture::FixtureBbs& bbs, const std::vector<std::string>& arguments) {
  return fixture::run_orb_logged(bbs, arguments);
}

// Counted in the log to tell how a run ended: once after an ordinary end, not at all after the
// abrupt end that a missing BBSDATA.NET brings.
const std::string kEndLine = "\xAF ORB ended @ ";

// "/F" has no text, so fdl_in gives FDL 0, which stands for every hosted FDL; the confirmation for
// FDL 300 shows that it was reached without being named.
TEST(CommandLineRun, NightlyRunFinishesAtOnceWithItsConfirmations) {
  fixture::FixtureBbs bbs;
  const OrbRun run = run_orb(bbs, {"/L5", "/F"});
  // A fatal failure inside a helper returns only from the helper. The macro makes it end the test
  // too, so the checks below don't go on with a run that ended wrongly.
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  // Well under the ten-second guard, so a wait for a key or a time-out fails here even when the
  // run still finishes.
  EXPECT_LT(run.seconds, 1.5) << "no time-out waits in line mode\n" << context(run);
  EXPECT_TRUE(has(run.output, "File List Request Sent To @5!")) << context(run);
  EXPECT_TRUE(has(run.output, "FDL 300 Processed!")) << context(run);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << "no escape sequence on a pipe";
  EXPECT_EQ(packet_destinations(bbs), std::vector<std::uint16_t>{5});
  // One string for both lines, so nothing may be logged between them. command_loop writes "\n";
  // the log holds "\r\n".
  EXPECT_TRUE(has(run.log, "\xFE Command : /L5\r\n\xFE Command : /F\r\n")) << context(run);
  EXPECT_EQ(count(run.log, kEndLine), 1) << context(run);
}

// With standard input closed, the question about the file already here meets end of input, which
// counts as N. Declining is no failure: the status stays 0 and the next command still runs.
TEST(CommandLineRun, FileAlreadyHereIsNotRequestedWithoutAnAnswer) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.allow = std::vector<std::string>{"myfile.zip"};
  fixture::FixtureBbs bbs(plan);
  const OrbRun run = run_orb(bbs, {"/Rmyfile.zip@45", "/Rother.zip@46"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  EXPECT_LT(run.seconds, 1.5) << context(run);
  EXPECT_EQ(count(run.output, "File Already Exists On This System!"), 1) << context(run);
  EXPECT_EQ(packet_destinations(bbs), std::vector<std::uint16_t>{46}) << "end of input answers N\n"
                                                                      << context(run);
}

TEST(CommandLineRun, SendTakesThePathAsDataAndRunsNothingElse) {
  struct Case {
    const char* argument;
    const char* file; // created under drive C:
    const char* sent; // the path the sender is given: whole, with backslashes
    const char* name; // the name in the job's record
  };
  // Each path holds text that would be a command if markers counted further in: "/f" in the
  // second, "/f", "-d" and "-a" in the third. command_text drops only the first two characters,
  // and split_at cuts at "@", so "-s/srv/f-d/b-a.zip@5" gives the path "/srv/f-d/b-a.zip" and node
  // 5.
  const Case cases[] = {
      {"/Sc:\\my-file.zip@5", "my-file.zip", "C:\\MY-FILE.ZIP", "MY-FILE.ZIP"},
      {"/S/srv/files/a.zip@5", "srv/files/a.zip", "C:\\SRV\\FILES\\A.ZIP", "A.ZIP"},
      {"-s/srv/f-d/b-a.zip@5", "srv/f-d/b-a.zip", "C:\\SRV\\F-D\\B-A.ZIP", "B-A.ZIP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    fixture::FixtureBbs bbs;
    // Created in lower case although the command turns the path to upper case, so the send works
    // only if the look-up ignores case.
    fixture::write_bytes(bbs.root() / c.file, "file bytes");
    const OrbRun run = run_orb(bbs, {c.argument});
    ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
    EXPECT_TRUE(has(run.output, "SUCCESS!  File Sent!")) << context(run);
    const auto jobs = bbs.herald_jobs();
    ASSERT_EQ(jobs.size(), 1u) << context(run);
    ASSERT_FALSE(jobs[0].arguments.empty());
    EXPECT_EQ(jobs[0].arguments[0], c.sent);
    const auto job = jobs[0].job();
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->header.to_node, 5);
    EXPECT_EQ(job->record.file_name, c.name);
    // A sent file leaves a job and no packet, so a packet here could only come from a second
    // command.
    EXPECT_TRUE(packet_destinations(bbs).empty()) << "no /A or /F ran\n" << context(run);
    EXPECT_EQ(count(run.log, "Command : "), 1) << context(run);
  }
}

TEST(CommandLineRun, FdlCommandsReachTheirOperations) {
  fixture::FixtureBbs bbs;
  fixture::write_bytes(bbs.root() / "NEW" / "ORB129.ZIP", "the new release");
  // "-d100" is a drop of FDL 100: the hyphen is the marker, not a sign. In "##300" the split at
  // the first "#" leaves "#300", and one more "#" is taken off before the number is read.
  const OrbRun run = run_orb(bbs, {"/A200", "-d100", "/Pc:\\new\\orb129.zip##300"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  const auto packets = bbs.packets().value_or(std::vector<fixture::Packet>{});
  ASSERT_EQ(packets.size(), 2u) << context(run);
  // The checks below dereference request(), so a packet that holds none must stop the test here.
  ASSERT_TRUE(packets[0].request() && packets[1].request());
  EXPECT_EQ(packets[0].request()->fdl, 200);
  EXPECT_EQ(packets[0].request()->fdl_add, 1);
  EXPECT_EQ(packets[1].request()->fdl, 100);
  EXPECT_EQ(packets[1].request()->fdl_add, 0);
  const auto jobs = bbs.herald_jobs();
  ASSERT_EQ(jobs.size(), 1u) << context(run);
  const auto job = jobs[0].job();
  ASSERT_TRUE(job.has_value());
  // One post makes one job that carries both nodes, not a job for each.
  EXPECT_EQ(job->nodes, (std::vector<std::uint16_t>{12, 312}));
  EXPECT_EQ(job->record.file_name, "ORB129.ZIP");
}

TEST(CommandLineRun, MissingMailFileIsReportedAndTheNextCommandRuns) {
  fixture::FixtureBbs bbs;
  const OrbRun run = run_orb(bbs, {"/Mabsent.txt@5", "/L6"});
  // The failed command makes the run's status 3; the request after it still went out.
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 3));
  // The message names the file as the command folded it, in upper case; the reason adds the full
  // path that was tried.
  const std::string reason =
      " (" + (bbs.main_dir() / "ABSENT.TXT").string() + ": No such file or directory)";
  EXPECT_TRUE(has(run.output, "!! Error!  File ABSENT.TXT Does Not Exist!" + reason))
      << context(run);
  EXPECT_TRUE(has(run.log, "!! Error!  File ABSENT.TXT Does Not Exist!" + reason + "\r\n"))
      << context(run);
  EXPECT_EQ(packet_destinations(bbs), std::vector<std::uint16_t>{6}) << context(run);
}

TEST(CommandLineRun, MailToAllReachesEveryNodeOfTheNodeList) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  plan.nodes.clear();
  // Gives 199 nodes, 2, 5, 8 and so on up to 596; this system's own node makes the 200 expected
  // below.
  for (std::uint16_t node = 2; plan.nodes.size() < 199; node += 3) {
    plan.nodes.push_back(bbsdata::NodeRecord{node, "", "System " + std::to_string(node)});
  }
  fixture::FixtureBbs bbs(plan);
  fixture::write_lines(bbs.main_file("NEWS.TXT"), {"The hub moves on Friday."});
  // The path of "/~" is not folded, so "news.txt" must find NEWS.TXT by the look-up alone.
  const OrbRun run = run_orb(bbs, {"/~news.txt"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  const std::vector<std::uint16_t> nodes = packet_destinations(bbs);
  ASSERT_EQ(nodes.size(), 200u) << context(run);
  EXPECT_EQ(std::count(nodes.begin(), nodes.end(), plan.node), 1) << "this system's own node";
  for (const fixture::Packet& packet : bbs.packets().value_or(std::vector<fixture::Packet>{})) {
    EXPECT_EQ(packet.header.main_type, 2);
    EXPECT_EQ(packet.header.to_user, 1);
  }
  EXPECT_EQ(count(run.log, "\xFE Sending to "), 200) << context(run);
  EXPECT_EQ(count(run.log, kEndLine), 1) << context(run);
}

TEST(CommandLineRun, MailToANodeListSkipsLinesWithoutANode) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // The second and third lines both read as 0, which mail_node_list passes over; 12 and 34 remain.
  plan.network_texts.push_back({"FRIENDS.LST", {"12", "", "the hub", "34"}});
  fixture::FixtureBbs bbs(plan);
  fixture::write_lines(bbs.main_file("NOTE.TXT"), {"Hello"});
  // The second command must replace the node-list mark left in destination_node by the first;
  // otherwise the list would be mailed again instead of node 56.
  const OrbRun run = run_orb(bbs, {"/Mnote.txt@&friends.lst", "/Mnote.txt@56"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  EXPECT_EQ(packet_destinations(bbs), (std::vector<std::uint16_t>{12, 34, 56})) << context(run);
}

TEST(CommandLineRun, MailToAllWithoutANodeListStopsAtOnce) {
  fixture::FixtureBbs bbs;
  fs::remove(bbs.net_file("BBSDATA.NET"));
  // The mail file must exist: mail_all checks it first, and without it would report that and let
  // "/L6" run.
  fixture::write_lines(bbs.main_file("NOTE.TXT"), {"Hello"});
  const OrbRun run = run_orb(bbs, {"/~NOTE.TXT", "/L6"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 1));
  EXPECT_TRUE(has(run.output, "Error 1301!")) << context(run);
  EXPECT_TRUE(packet_destinations(bbs).empty()) << "nothing after it runs\n" << context(run);
  EXPECT_EQ(count(run.log, kEndLine), 0) << context(run);
}

TEST(CommandLineRun, NamesThatFillTheirFieldsStopBeforeTheBbsOwnFields) {
  // The BBS's name and the sysop's fill their fields without a NUL; the BBS's phone number
  // and its event command follow them in CONFIG.DAT.
  fixture::FixtureBbs bbs;
  // 51 characters with no NUL, so a reader that looks for the end of the string runs on into the
  // bytes behind the field.
  const std::string bbs_name(51, 'B');
  const std::string sysop(51, 'S');
  fixture::overwrite_bytes(bbs.main_file("CONFIG.DAT"), 772, bbs_name);
  fixture::overwrite_bytes(bbs.main_file("CONFIG.DAT"), 836, sysop);
  fixture::write_lines(bbs.main_file("NOTE.TXT"), {"Hello"});
  const OrbRun run = run_orb(bbs, {"/L5", "/A200", "/Mnote.txt@6"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 0));
  const auto packets = bbs.packets().value_or(std::vector<fixture::Packet>{});
  ASSERT_EQ(packets.size(), 3u) << context(run);
  ASSERT_TRUE(packets[0].request() && packets[1].request());
  EXPECT_EQ(packets[0].request()->bbs_name, bbs_name);
  EXPECT_EQ(packets[1].request()->description, sysop);
  const std::string mail(packets[2].payload.begin(), packets[2].payload.end());
  EXPECT_TRUE(has(mail, sysop + " #1@1234")) << mail;
  // This text would show up if a name were read on into the event command.
  EXPECT_FALSE(has(mail, "EVENT.BAT")) << mail;
}

// Arguments without a command are refused before anything runs; the shell does not start.
TEST(CommandLineRun, ArgumentsWithoutACommandAreRefused) {
  fixture::FixtureBbs bbs;
  // An unknown letter, a word without a marker, and a command that doesn't start its argument.
  // Each must be told, not just the first.
  const OrbRun run = run_orb(bbs, {"/X", "plain", "x/L5"});
  ASSERT_NO_FATAL_FAILURE(fixture::expect_exit(run, 1));
  EXPECT_FALSE(has(run.output, "Thanks for using ORB!")) << context(run);
  for (const char* argument : {"/X", "plain", "x/L5"}) {
    EXPECT_TRUE(has(run.output, std::string("orb: ") + argument + ": ")) << context(run);
  }
  EXPECT_FALSE(has(run.log, "Command : ")) << context(run);
  EXPECT_TRUE(packet_destinations(bbs).empty()) << context(run);
}

} // namespace

} // namespace frame
