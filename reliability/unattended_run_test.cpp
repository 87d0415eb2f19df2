// Whole runs of the orb binary as a nightly event runs it: every command-line command and
// every start-up error, with standard input closed, at its end (/dev/null, an empty pipe),
// and without a controlling terminal. Each run is under a 10-second guard; none may wait on
// a time-out, and what it prints is plain text: no escape sequence, no bell, valid UTF-8.
#include "child_process.h"

#include "run_checks.h"

#include <gtest/gtest.h>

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
  std::function<void(fixture::BbsPlan&)> change_plan; // null: the standard BBS
  std::function<void(const fixture::FixtureBbs&)> change_tree;
  int exit_code; // -1: not fixed
  const char* start_directory = "C:\\BBS\\";
};

void mail_file(const fixture::FixtureBbs& bbs) {
  fixture::write_lines(bbs.main_file("MAIL.TXT"), {"A note for the sysop.", "Thanks!"});
}

void with_node_list(fixture::BbsPlan& plan) {
  plan.network_texts.push_back({"NODES.LST", {"12", "", "letters", "312"}});
}

const std::vector<RunCase>& run_cases() {
  static const std::vector<RunCase> cases = {
      {"FileListRequest", {"/L12"}, nullptr, nullptr, 0},
      {"FileListRequestWithHyphen", {"-l12"}, nullptr, nullptr, 0},
      {"KeyRequest", {"/K12"}, nullptr, nullptr, 0},
      {"FileRequest", {"/RNEWFILE.ZIP@12"}, nullptr, nullptr, 0},
      {"FileRequestTheBbsHas", {"/RFOO.ZIP@12"}, nullptr, nullptr, 0},
      {"SendToNode", {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"}, nullptr, nullptr, 0},
      {"SendToNodeList",
       {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@&NODES.LST"},
       with_node_list,
       nullptr,
       0},
      {"SendMissingFile", {"/SC:\\NOWHERE\\GONE.ZIP@12"}, nullptr, nullptr, 3},
      {"PostToFdl", {"/PC:\\BBS\\FILES\\KESTREL\\ORB128.ZIP#300"}, nullptr, nullptr, 0},
      {"AddFdl", {"/A200"}, nullptr, nullptr, 0},
      {"DropFdl", {"/D100"}, nullptr, nullptr, 0},
      {"ProcessAllFdls", {"/F"}, nullptr, nullptr, 0},
      {"ProcessOneFdl", {"/F300"}, nullptr, nullptr, 0},
      {"MailToNode", {"/MC:\\BBS\\MAIL.TXT@12"}, nullptr, mail_file, 0},
      {"MailToNodeList", {"/MC:\\BBS\\MAIL.TXT@&NODES.LST"}, with_node_list, mail_file, 0},
      {"MailMissingFile", {"/MC:\\BBS\\NONE.TXT@12"}, nullptr, nullptr, 3},
      {"MailToAll", {"/~C:\\BBS\\MAIL.TXT"}, nullptr, mail_file, -1},
      {"MailTooLong",
       {"/MC:\\BBS\\LONG.TXT@12"},
       nullptr,
       [](const fixture::FixtureBbs& bbs) {
         fixture::write_bytes(bbs.main_file("LONG.TXT"), std::string(30'001, 'x'));
       },
       1},
      {"QuietThenStacked", {"/Q", "/L12", "/K312", "/A200"}, nullptr, nullptr, 0},
      {"UnknownArgument", {"/X"}, nullptr, nullptr, 0},
      {"Help", {"/?"}, nullptr, nullptr, 0},
      {"HelpQuestionMark", {"?"}, nullptr, nullptr, 0},
      {"HelpHyphen", {"-?"}, nullptr, nullptr, 0},
      {"OpeningScreenAndShell", {"/!"}, nullptr, nullptr, 0},
      {"ShellWithoutArguments", {}, nullptr, nullptr, 0},
      {"StartedFromTheNetworkDirectory", {"/L12"}, nullptr, nullptr, 0, "C:\\BBS\\KESTREL\\"},
      {"NoConfiguration", {"/L12"}, nullptr, nullptr, 1, "C:\\BBS\\FILES\\"},
      {"NoConfigurationHelp", {"/?"}, nullptr, nullptr, 1, "C:\\BBS\\FILES\\"},
      {"KestrelMissing",
       {"/L12"},
       [](fixture::BbsPlan& p) { p.network_name = "BAYNET"; },
       nullptr,
       1},
      {"NetworksDatMissing",
       {"/L12"},
       [](fixture::BbsPlan& p) { p.networks_dat = false; },
       nullptr,
       1},
      {"SenderMissing", {"/L12"}, [](fixture::BbsPlan& p) { p.herald = false; }, nullptr, 1},
      {"DirsDatMissing", {"/L12"}, [](fixture::BbsPlan& p) { p.dirs_dat = false; }, nullptr, 0},
      {"HandlerConfigurationMissing",
       {"/L12"},
       [](fixture::BbsPlan& p) { p.zendar_cfg = false; },
       nullptr,
       0},
      {"ConfigDatMissingBehindZendarCfg",
       {"/L12"},
       nullptr,
       [](const fixture::FixtureBbs& bbs) {
         fs::remove(bbs.main_file("CONFIG.DAT"));
         fixture::write_lines(bbs.net_file("ZENDAR.CFG"),
                              {"BBS_SYSTEM WWIV", "MAIN_BBS C:\\BBS\\", "HERALD.EXE"});
       },
       1,
       "C:\\BBS\\KESTREL\\"},
  };
  return cases;
}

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
  for (std::size_t i = 0; i < output.size(); ++i) {
    const auto byte = static_cast<unsigned char>(output[i]);
    if (byte == 0x1B) {
      return "an ESC byte at " + std::to_string(i);
    }
    if (byte == 0x07) {
      return "a bell at " + std::to_string(i);
    }
    if (byte < 0x20 && byte != '\n' && byte != '\r' && byte != '\t' && byte != '\b') {
      return "control byte " + std::to_string(byte) + " at " + std::to_string(i);
    }
    if (byte >= 0x80) {
      const int more = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
      if (more < 0 || i + static_cast<std::size_t>(more) >= output.size() + 0) {
        return "a byte that is not UTF-8 at " + std::to_string(i);
      }
      for (int k = 1; k <= more; ++k) {
        if ((static_cast<unsigned char>(output[i + k]) & 0xC0) != 0x80) {
          return "a byte that is not UTF-8 at " + std::to_string(i);
        }
      }
      i += static_cast<std::size_t>(more);
    }
  }
  return "";
}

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
}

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
      return std::string(run_cases()[std::get<0>(info.param)].name) + "_" +
             std::get<1>(info.param).name;
    });

} // namespace
} // namespace reliability
