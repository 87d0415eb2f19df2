// Whole runs of the orb binary as a nightly event runs it: every command-line command and
// every start-up error, with standard input closed, at its end (/dev/null, an empty pipe),
// and without a controlling terminal. Each run is under a 10-second guard; none may wait on
// a time-out, and what it prints is plain text: no escape sequence, no bell, valid UTF-8.
#include "reliability/child_process.h"

#include "fixture/run_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>

namespace reliability {
namespace {

using namespace std::chrono_literals;

// A run that ends within this has waited on nothing (the orb binary starts in well under a
// second even with the sanitizers).
constexpr auto kNoWait = 3000ms;

struct RunCase {
  const char* name;
  std::vector<std::string> arguments;
  int exit_code;                                                // -1: not fixed
  std::function<void(fixture::BbsPlan&)> change_plan = nullptr; // null: the standard BBS
  std::function<void(const fixture::FixtureBbs&)> change_tree = nullptr;
  const char* start_directory = "C:\\BBS\\";
  // What the run must have left, checked after it (null: nothing beyond the exit).
  std::function<void(const fixture::FixtureBbs&, const ChildResult&)> check = nullptr;
};

// Writes the text that the mail cases name as C:\BBS\MAIL.TXT; MailMissingFile names a file that
// isn't written here.
void mail_file(const fixture::FixtureBbs& bbs) {
  fixture::write_lines(bbs.main_file("MAIL.TXT"), {"A note for the sysop.", "Thanks!"});
}

// A mail text longer than a mail may be.
void long_mail_file(const fixture::FixtureBbs& bbs) {
  fixture::write_bytes(bbs.main_file("LONG.TXT"), std::string(30'001, 'x'));
}

// A mail too long ends the run before anything is mailed, with a line in ORB.LOG that says
// so, for the sysop who reads it the next morning.
void too_long_to_mail(const fixture::FixtureBbs& bbs, const ChildResult& result) {
  EXPECT_FALSE(fs::exists(bbs.net_file("P-ORB-1.NET"))) << describe(result);
  const std::string log = fixture::text_if_there(bbs.root() / "ORB.LOG");
  EXPECT_NE(log.find("!! Mail File Exceeds 30k!  Nothing mailed.\r\n"), std::string::npos) << log;
}

// ZENDAR.CFG in the network directory naming the main directory, where CONFIG.DAT is gone.
void zendar_cfg_alone(const fixture::FixtureBbs& bbs) {
  fs::remove(bbs.main_file("CONFIG.DAT"));
  fixture::write_lines(bbs.net_file("ZENDAR.CFG"),
                       {"BBS_SYSTEM WWIV", "MAIN_BBS C:\\BBS\\", "HERALD.EXE"});
}

// The mail to all went to every node of BBSDATA.NET in its order, this system's own
// included, as one e-mail packet each holding the mail's text, and each is in ORB.LOG.
void mailed_to_every_node(const fixture::FixtureBbs& bbs, const ChildResult& result) {
  std::vector<std::uint16_t> nodes;
  for (const bbsdata::NodeRecord& node : bbs.plan().nodes) {
    if (bbs.plan().list_own_node && node.node > bbs.plan().node &&
        std::find(nodes.begin(), nodes.end(), bbs.plan().node) == nodes.end()) {
      nodes.push_back(bbs.plan().node);
    }
    nodes.push_back(node.node);
  }
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets.has_value()) << "P-ORB-1.NET ends inside a packet";
  ASSERT_EQ(packets->size(), nodes.size()) << describe(result);
  const std::string log = fixture::text_if_there(bbs.root() / "ORB.LOG");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const fixture::Packet& packet = (*packets)[i];
    EXPECT_EQ(packet.header.to_node, nodes[i]);
    EXPECT_EQ(packet.header.to_user, 1);
    EXPECT_EQ(packet.header.from_node, bbs.plan().node);
    EXPECT_EQ(packet.header.main_type, 2) << "an e-mail";
    const std::string text(packet.payload.begin(), packet.payload.end());
    EXPECT_NE(text.find("A note for the sysop.\r\nThanks!\r\n"), std::string::npos) << text;
    EXPECT_NE(log.find("\xFE Sending to " + std::to_string(nodes[i]) + "!\r\n"), std::string::npos)
        << log;
  }
}

// Adds the list that the "@&NODES.LST" cases address. Between its two numbers stand an empty line
// and a word, so those runs also meet lines that hold no node number.
void with_node_list(fixture::BbsPlan& plan) {
  plan.network_texts.push_back({"NODES.LST", {"12", "", "letters", "312"}});
}

const std::vector<RunCase>& run_cases() {
  static const std::vector<RunCase> cases = {
      {"FileListRequest", {"/L12"}, 0},
      {"FileListRequestWithHyphen", {"-l12"}, 0},
      {"KeyRequest", {"/K12"}, 0},
      {"FileRequest", {"/RNEWFILE.ZIP@12"}, 0},
      {"FileRequestTheBbsHas", {"/RFOO.ZIP@12"}, 0},
      {"SendToNode", {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"}, 0},
      {"SendToNodeList", {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@&NODES.LST"}, 0, with_node_list},
      {"SendMissingFile", {"/SC:\\NOWHERE\\GONE.ZIP@12"}, 3},
      {"PostToFdl", {"/PC:\\BBS\\FILES\\KESTREL\\ORB128.ZIP#300"}, 0},
      {"AddFdl", {"/A200"}, 0},
      {"DropFdl", {"/D100"}, 0},
      {"ProcessAllFdls", {"/F"}, 0},
      {"ProcessOneFdl", {"/F300"}, 0},
      {"MailToNode", {"/MC:\\BBS\\MAIL.TXT@12"}, 0, nullptr, mail_file},
      {"MailToNodeList", {"/MC:\\BBS\\MAIL.TXT@&NODES.LST"}, 0, with_node_list, mail_file},
      {"MailMissingFile", {"/MC:\\BBS\\NONE.TXT@12"}, 3},
      {"MailToAll",
       {"/~C:\\BBS\\MAIL.TXT"},
       0,
       nullptr,
       mail_file,
       "C:\\BBS\\",
       mailed_to_every_node},
      {"MailTooLong",
       {"/MC:\\BBS\\LONG.TXT@12"},
       1,
       nullptr,
       long_mail_file,
       "C:\\BBS\\",
       too_long_to_mail},
      {"QuietThenStacked", {"/Q", "/L12", "/K312", "/A200"}, 0},
      {"UnknownArgument", {"/X"}, 1},
      {"Help", {"/?"}, 0},
      {"HelpQuestionMark", {"?"}, 0},
      {"HelpHyphen", {"-?"}, 0},
      {"OpeningScreenAndShell", {"/!"}, 0},
      {"ShellWithoutArguments", {}, 0},
      {"StartedFromTheNetworkDirectory", {"/L12"}, 0, nullptr, nullptr, "C:\\BBS\\KESTREL\\"},
      {"NoConfiguration", {"/L12"}, 1, nullptr, nullptr, "C:\\BBS\\FILES\\"},
      {"NoConfigurationHelp", {"/?"}, 1, nullptr, nullptr, "C:\\BBS\\FILES\\"},
      {"KestrelMissing", {"/L12"}, 1, [](fixture::BbsPlan& p) { p.network_name = "BAYNET"; }},
      {"NetworksDatMissing", {"/L12"}, 1, [](fixture::BbsPlan& p) { p.networks_dat = false; }},
      {"SenderMissing", {"/L12"}, 1, [](fixture::BbsPlan& p) { p.herald = false; }},
      {"DirsDatMissing", {"/L12"}, 0, [](fixture::BbsPlan& p) { p.dirs_dat = false; }},
      {"HandlerConfigurationMissing",
       {"/L12"},
       0,
       [](fixture::BbsPlan& p) { p.zendar_cfg = false; }},
      {"ConfigDatMissingBehindZendarCfg",
       {"/L12"},
       1,
       nullptr,
       zendar_cfg_alone,
       "C:\\BBS\\KESTREL\\"},
  };
  return cases;
}

// One state of standard input. Its name becomes the second half of the test's name, after the
// underscore.
struct InputMode {
  const char* name;
  ChildInput input;
};

// Names the mode in the test's parameter, as ctest shows it.
void PrintTo(const InputMode& mode, std::ostream* out) {
  *out << mode.name;
}

constexpr InputMode kInputs[] = {
    {"InputClosed", ChildInput::closed},
    {"InputAtEnd", ChildInput::dev_null},
    {"InputEmptyPipe", ChildInput::empty_pipe},
};

// Why the output is not plain text, or "".
std::string plain_text_problem(const std::string& output) {
  // Walks the output character by character and stops at the first problem, giving its byte
  // offset. Empty output has no problem.
  for (std::size_t i = 0; i < output.size(); ++i) {
    const auto byte = static_cast<unsigned char>(output[i]);
    // ESC and the bell are tested ahead of the other control bytes so that the message can name
    // them.
    if (byte == 0x1B) {
      return "an ESC byte at " + std::to_string(i);
    }
    if (byte == 0x07) {
      return "a bell at " + std::to_string(i);
    }
    // Line ends, tabs and backspaces count as plain text; the remaining bytes below 0x20 do not.
    if (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t' && byte != '\b') {
      return "control byte " + std::to_string(byte) + " at " + std::to_string(i);
    }
    if (byte >= 0x80) {
      // The lead byte tells how many bytes must follow: 0xE2 gives 2, 0xC3 gives 1. A byte from
      // 0x80 to 0xBF can't begin a character and gives -1.
      const int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
      // The negative case is tested first, so -1 is never converted to an unsigned size. The
      // second half catches a character cut off by the end: 0xE2 as the last of 5 bytes gives 4 +
      // 2 >= 5.
      if (more < 0 || i + static_cast<std::size_t>(more) >= output.size() + 0) {
        return "a byte that is not UTF-8 at " + std::to_string(i);
      }
      for (int k = 1; k <= more; ++k) {
        // A following byte has the top bits 10, so 0xAC passes (0xAC & 0xC0 is 0x80) and the
        // letter 'A' (0x41) does not.
        if ((static_cast<unsigned char>(output[i + k]) & 0xC0) != 0x80) {
          return "a byte that is not UTF-8 at " + std::to_string(i);
        }
      }
      // Steps over the bytes just checked; the loop's own ++i then reaches the next character.
      // Without this, a following byte would be taken for a lead byte and reported.
      i += static_cast<std::size_t>(more);
    }
  }
  return "";
}

// The parameter holds a position in run_cases() rather than the case itself, together with the
// input mode.
class UnattendedRun : public ::testing::TestWithParam<std::tuple<std::size_t, InputMode>> {};

TEST_P(UnattendedRun, EndsAtOnceWithPlainText) {
  const RunCase& run = run_cases()[std::get<0>(GetParam())];
  const InputMode mode = std::get<1>(GetParam());
  const fixture::FixtureBbs bbs = fixture::changed_standard_bbs(run.change_plan, run.change_tree);
  ChildPlan child =
      plan_in(bbs.host(run.start_directory), bbs.root(), orb_program(), run.arguments);
  child.input = mode.input;
  child.no_terminal = true;
  const ChildResult result = run_child(child, 10s);
  EXPECT_FALSE(result.timed_out) << describe(result);
  EXPECT_LT(result.elapsed, kNoWait) << "the run waited on something: " << describe(result);
  if (run.exit_code >= 0) {
    EXPECT_EQ(result.exit_code, run.exit_code) << describe(result);
  } else {
    EXPECT_EQ(result.signal, 0) << describe(result);
  }
  EXPECT_EQ(plain_text_problem(result.output), "") << describe(result);
  if (run.check) {
    run.check(bbs, result);
  }
}

// Pairs each case with each input mode. The modes form the inner loop, so case 0 fills runs 0 to 2
// and case 1 fills runs 3 to 5.
std::vector<std::tuple<std::size_t, InputMode>> all_runs() {
  std::vector<std::tuple<std::size_t, InputMode>> runs;
  for (std::size_t i = 0; i < run_cases().size(); ++i) {
    for (const InputMode& mode : kInputs) {
      runs.emplace_back(i, mode);
    }
  }
  return runs;
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnattendedRun, ::testing::ValuesIn(all_runs()),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, InputMode>>& info) {
      // Gives names such as FileListRequest_InputClosed. GoogleTest wants them unique and made of
      // letters, digits and underscores, which binds the names in both tables.
      return std::string(run_cases()[std::get<0>(info.param)].name) + "_" +
             std::get<1>(info.param).name;
    });

} // namespace
} // namespace reliability
