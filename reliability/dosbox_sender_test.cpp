// The network's sender as a sysop has it: a real DOS program (dos_sender.asm, assembled
// with nasm into an MZ executable) run under Debian's DOSBox by the wrapper
// packaging/examples/herald-dosbox, installed in the network directory exactly as the
// README's "The sender on Linux" says. Whole runs of orb send through it; the DOS program
// records what it read, and the wrapper's own cases and the file locks between DOSBox and
// the host are tried on it directly. nasm and dosbox are installed by scripts/setup: without
// them these tests fail.
#include "reliability/child_process.h"

#include "e2e/orb_in_terminal.h"
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/fixture_packets.h"
#include "fixture/run_checks.h"
#include "outbound/sender_handoff.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <thread>

namespace reliability {
namespace {

using namespace std::chrono_literals;

const fs::path kDosSenderSource = DOS_SENDER_SOURCE;
const fs::path kWrapper = HERALD_DOSBOX_PATH;
const fs::path kReadme = ORB_README_PATH;

constexpr const char* kNetDir = "C:\\BBS\\KESTREL\\";

// A shell command line run with its words as positional parameters ("$1" ...), so that no
// path is ever part of the command's text.
ChildResult shell(const std::string& script, const std::vector<std::string>& words,
                  std::vector<std::pair<std::string, std::string>> environment = {},
                  std::chrono::milliseconds guard = 30s) {
  ChildPlan plan;
  plan.arguments = {"/bin/sh", "-c", script, "sh"};
  plan.arguments.insert(plan.arguments.end(), words.begin(), words.end());
  plan.directory = fs::temp_directory_path();
  plan.environment = std::move(environment);
  return run_child(plan, guard);
}

// The DOS program's bytes, assembled once; empty (and a failure reported) without nasm.
const std::vector<std::uint8_t>& dos_sender() {
  static const std::vector<std::uint8_t> bytes = [] {
    const fixture::TempTree tree;
    const fs::path program = tree.root() / "HERALD.EXE";
    const ChildResult result =
        shell("nasm -f bin -o \"$2\" \"$1\"", {kDosSenderSource.string(), program.string()});
    if (result.exit_code != 0) {
      ADD_FAILURE() << "nasm cannot assemble " << kDosSenderSource
                    << " (./scripts/setup installs nasm): " << describe(result);
      return std::vector<std::uint8_t>{};
    }
    return fixture::read_bytes(program);
  }();
  return bytes;
}

void expect_dosbox_installed() {
  const ChildResult result = shell("command -v dosbox", {});
  ASSERT_EQ(result.exit_code, 0) << "dosbox is not installed (./scripts/setup installs it)";
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The commands of the README's "The sender on Linux": its first indented block.
std::string readme_steps() {
  const std::vector<std::string> lines = fixture::read_lines(kReadme);
  auto line = std::find(lines.begin(), lines.end(), "## The sender on Linux");
  EXPECT_NE(line, lines.end()) << "README.md has no section \"The sender on Linux\"";
  while (line != lines.end() && line->rfind("    ", 0) != 0) {
    ++line;
  }
  std::string steps;
  for (; line != lines.end() && line->rfind("    ", 0) == 0; ++line) {
    steps += line->substr(4) + "\n";
  }
  return steps;
}

// The BBS's HERALD.EXE is the DOS program; then the README's steps put the wrapper in its
// place, run as written with the BBS's drive C: and the package's examples directory
// standing for /srv/bbs and /usr/share/doc/orb/examples.
void install_as_the_readme_says(const fixture::FixtureBbs& bbs) {
  ASSERT_FALSE(dos_sender().empty());
  fixture::write_bytes(bbs.net_file("HERALD.EXE"), dos_sender());
  std::string steps = readme_steps();
  ASSERT_NE(steps.find("herald-dosbox"), std::string::npos) << steps;
  steps = replaced(steps, "/usr/share/doc/orb/examples", "\"$EXAMPLES\"");
  steps = replaced(steps, "/srv/bbs", "\"$DRIVE_C\"");
  const ChildResult result =
      shell("set -e\n" + steps, {},
            {{"EXAMPLES", kWrapper.parent_path().string()}, {"DRIVE_C", bbs.root().string()}});
  ASSERT_EQ(result.exit_code, 0) << steps << describe(result);
  ASSERT_EQ(fixture::read_bytes(bbs.net_file("HERALD.DOS.EXE")), dos_sender());
  ASSERT_EQ(fixture::read_bytes(bbs.net_file("HERALD.EXE")), fixture::read_bytes(kWrapper));
  // Followed twice, the steps keep the DOS program.
  (void)shell(steps, {},
              {{"EXAMPLES", kWrapper.parent_path().string()}, {"DRIVE_C", bbs.root().string()}});
  ASSERT_EQ(fixture::read_bytes(bbs.net_file("HERALD.DOS.EXE")), dos_sender());
}

// One run of the DOS program as it recorded it in SENDER.OUT.
struct SenderSaw {
  std::uint16_t lock_result = 0;
  std::uint16_t open_result = 0;
  std::uint16_t file_result = 0;
  std::uint32_t file_size = 0;
  std::string directory;
  std::string command_tail;
  std::vector<std::uint8_t> job;
};

std::vector<SenderSaw> sender_saw(const fs::path& file) {
  constexpr std::size_t kFixed = 4 + 2 + 2 + 2 + 2 + 4 + 67 + 128;
  const std::vector<std::uint8_t> bytes = fixture::bytes_if_there(file);
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
  };
  std::vector<SenderSaw> runs;
  std::size_t at = 0;
  while (at + kFixed <= bytes.size()) {
    EXPECT_EQ(std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                          bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)),
              "JOB!");
    SenderSaw run;
    const std::size_t length = u16(at + 4);
    run.lock_result = u16(at + 6);
    run.open_result = u16(at + 8);
    run.file_result = u16(at + 10);
    run.file_size = u16(at + 12) | static_cast<std::uint32_t>(u16(at + 14)) << 16;
    const char* text = reinterpret_cast<const char*>(bytes.data() + at + 16);
    run.directory = std::string(text, strnlen(text, 67));
    run.command_tail = std::string(text + 68, static_cast<unsigned char>(text[67]));
    EXPECT_LE(at + kFixed + length, bytes.size()) << "SENDER.OUT ends inside a run";
    const std::size_t end = std::min(bytes.size(), at + kFixed + length);
    run.job.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + kFixed),
                   bytes.begin() + static_cast<std::ptrdiff_t>(end));
    runs.push_back(std::move(run));
    at = end;
  }
  EXPECT_EQ(at, bytes.size()) << "SENDER.OUT holds part of a run";
  return runs;
}

// The first word of a command tail (" FILE NETDIR") and the second.
std::pair<std::string, std::string> tail_words(const std::string& tail) {
  const std::size_t first = tail.find_first_not_of(' ');
  const std::size_t blank = tail.find(' ', first);
  if (first == std::string::npos || blank == std::string::npos) {
    return {tail, ""};
  }
  return {tail.substr(first, blank - first), tail.substr(blank + 1)};
}

// orb in the BBS's main directory, the wrapper's temporary directories going to `temporary`;
// with `keys`, standard input is that file.
ChildPlan orb_plan(const fixture::FixtureBbs& bbs, const std::vector<std::string>& arguments,
                   const fs::path& temporary, const fs::path& keys = {}) {
  ChildPlan plan = keys.empty()
                       ? plan_in(bbs.main_dir(), bbs.root(), orb_program(), arguments)
                       : plan_in(bbs.main_dir(), bbs.root(), "/bin/sh",
                                 {"-c", "exec \"$0\" <\"$1\"", orb_program(), keys.string()});
  plan.environment = {{"TMPDIR", temporary.string()}};
  return plan;
}

// What one sender run is to have been given.
struct ExpectedRun {
  std::string file_name;         // the record's name
  std::uint16_t to_node;         // the header's destination (0 for a list)
  std::vector<std::uint16_t> to; // the destination list
};

struct WholeRunCase {
  const char* name;
  std::vector<std::string> arguments; // empty: the file list sent from the menus
  int dos_exit_code;
  int orb_exit_code;
  std::vector<ExpectedRun> runs;
};

void PrintTo(const WholeRunCase& run, std::ostream* out) {
  *out << run.name;
}

// The menu keys of "Send File List" to node 12, user 1; the list is built first.
constexpr const char* kListSendKeys = "sl12\ry\r\rx";

// A fixture BBS whose hosted FDL 300 sends both files of its directory at the next
// processing, with the wrapper and the DOS program in place.
class DosboxSender : public ::testing::TestWithParam<WholeRunCase> {
protected:
  static fixture::BbsPlan plan() {
    fixture::BbsPlan plan = fixture::standard_bbs();
    for (fixture::FdlPlan& fdl : plan.fdls) {
      if (fdl.number == 300) {
        fdl.mark = 0;
      }
    }
    for (fixture::DirectoryPlan& directory : plan.directories) {
      for (fixture::FilePlan& file : directory.files) {
        file.on_disk = file.on_disk || file.name == "SHELF.ARJ";
      }
    }
    plan.network_texts.push_back({"FRIENDS.LST", {"12", "", "312"}});
    return plan;
  }

  void SetUp() override {
    expect_dosbox_installed();
    install_as_the_readme_says(bbs_);
    fs::create_directories(temporary_);
  }

  ChildResult run(const std::vector<std::string>& arguments, int dos_exit_code) {
    fixture::write_bytes(bbs_.net_file("HERALD.RC"), std::to_string(dos_exit_code));
    if (!arguments.empty()) {
      return run_child(orb_plan(bbs_, arguments, temporary_), 60s);
    }
    // The menus in line mode, their keys piped in.
    const fs::path keys = bbs_.root() / "keys";
    fixture::write_bytes(keys, std::string_view(kListSendKeys));
    return run_child(orb_plan(bbs_, {}, temporary_, keys), 60s);
  }

  // The wrapper left nothing in its temporary directory.
  void expect_cleaned_up() {
    EXPECT_TRUE(fs::is_empty(temporary_)) << fs::directory_iterator(temporary_)->path();
  }

  fixture::FixtureBbs bbs_{plan()};
  fs::path temporary_ = bbs_.root() / "tmp";
};

TEST_P(DosboxSender, TheDosProgramReadsEachJobAndItsExitCodeIsOrbs) {
  const WholeRunCase& whole = GetParam();
  const ChildResult result = run(whole.arguments, whole.dos_exit_code);
  const std::string log = fixture::text_if_there(bbs_.root() / "ORB.LOG");
  ASSERT_FALSE(result.timed_out) << describe(result);
  if (!whole.arguments.empty()) {
    EXPECT_EQ(result.exit_code, whole.orb_exit_code) << describe(result) << log;
  }
  if (whole.dos_exit_code == 0) {
    EXPECT_EQ(log.find("HERALD.EXE Failed"), std::string::npos) << log;
  } else {
    EXPECT_EQ(fixture::count(log, "!! HERALD.EXE Failed Sending"),
              static_cast<int>(whole.runs.size()))
        << log;
    EXPECT_EQ(fixture::count(log, "Error Code " + std::to_string(whole.dos_exit_code) + "!"),
              static_cast<int>(whole.runs.size()))
        << log;
  }
  // The DOS program's own output reached orb's standard output.
  EXPECT_EQ(fixture::count(result.output, "HERALD (stand-in): job read"),
            static_cast<int>(whole.runs.size()))
      << describe(result);

  const std::vector<SenderSaw> saw = sender_saw(bbs_.net_file("SENDER.OUT"));
  ASSERT_EQ(saw.size(), whole.runs.size()) << describe(result);
  for (std::size_t i = 0; i < saw.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    const ExpectedRun& expected = whole.runs[i];
    EXPECT_EQ(saw[i].directory, "C:\\BBS\\KESTREL");
    EXPECT_EQ(saw[i].open_result, 0);
    const auto [file, network] = tail_words(saw[i].command_tail);
    EXPECT_EQ(network, kNetDir);
    // The file argument names the file on the drive DOSBox mounted for it.
    EXPECT_EQ(saw[i].file_result, 0) << file;
    const fs::path host = file.starts_with("C:\\") ? bbs_.host(file) : bbs_.net_dir() / file;
    EXPECT_EQ(saw[i].file_size, fs::file_size(host)) << file;
    const auto job = fixture::decode_sender_job(saw[i].job);
    ASSERT_TRUE(job.has_value()) << saw[i].job.size() << " bytes";
    EXPECT_EQ(job->record.file_name, expected.file_name);
    EXPECT_TRUE(file.ends_with(expected.file_name)) << file;
    EXPECT_EQ(job->header.to_node, expected.to_node);
    EXPECT_EQ(job->nodes, expected.to);
    EXPECT_EQ(job->header.from_node, 1234);
  }
  // The last job read is the job file's start, byte for byte.
  const std::vector<std::uint8_t> job_file = fixture::read_bytes(bbs_.net_file("ORB$$$$$.TMP"));
  ASSERT_GE(job_file.size(), saw.back().job.size());
  EXPECT_TRUE(std::equal(saw.back().job.begin(), saw.back().job.end(), job_file.begin()));
  expect_cleaned_up();
}

const std::vector<std::uint16_t> kNone;

INSTANTIATE_TEST_SUITE_P(
    Runs, DosboxSender,
    ::testing::Values(WholeRunCase{"SendToANode",
                                   {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
                                   0,
                                   0,
                                   {{"FOO.ZIP", 12, kNone}}},
                      WholeRunCase{"SendToANodeFails",
                                   {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"},
                                   3,
                                   3,
                                   {{"FOO.ZIP", 12, kNone}}},
                      WholeRunCase{"SendToANodeListFile",
                                   {"/SC:\\BBS\\FILES\\GENERAL\\README@&FRIENDS.LST"},
                                   0,
                                   0,
                                   {{"README", 0, {12, 312}}}},
                      WholeRunCase{"PostToAnFdl",
                                   {"/PC:\\BBS\\FILES\\KESTREL\\ORB128.ZIP#300"},
                                   0,
                                   0,
                                   {{"ORB128.ZIP", 0, {12, 312}}}},
                      WholeRunCase{"PostToAnFdlFails",
                                   {"/PC:\\BBS\\FILES\\KESTREL\\ORB128.ZIP#300"},
                                   3,
                                   3,
                                   {{"ORB128.ZIP", 0, {12, 312}}}},
                      WholeRunCase{"ProcessAnFdl",
                                   {"/F300"},
                                   0,
                                   0,
                                   {{"ORB128.ZIP", 0, {312}}, {"SHELF.ARJ", 0, {12, 312}}}},
                      WholeRunCase{"ProcessAnFdlFails",
                                   {"/F300"},
                                   3,
                                   3,
                                   {{"ORB128.ZIP", 0, {312}}, {"SHELF.ARJ", 0, {12, 312}}}},
                      WholeRunCase{"SendTheFileList", {}, 0, 0, {{"L1234.FTS", 12, kNone}}},
                      WholeRunCase{"SendTheFileListFails", {}, 3, 0, {{"L1234.FTS", 12, kNone}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Two copies sending at once: DOSBox takes most of a second to start, so without the
// sender lock over the wrapper's whole run the first DOS program would read the second
// copy's job. Each run reads the job of the file it was started for.
TEST_F(DosboxSender, TwoOrbsSendingAtOnceEachHandTheirOwnJob) {
  fixture::write_bytes(bbs_.net_file("HERALD.RC"), std::string_view("0"));
  std::optional<Child> first =
      Child::start(orb_plan(bbs_, {"/SC:\\BBS\\FILES\\GENERAL\\FOO.ZIP@12"}, temporary_));
  ASSERT_TRUE(first.has_value());
  std::this_thread::sleep_for(200ms);
  std::optional<Child> second =
      Child::start(orb_plan(bbs_, {"/SC:\\BBS\\FILES\\GENERAL\\README@312"}, temporary_));
  ASSERT_TRUE(second.has_value());
  const ChildResult first_result = first->finish(60s);
  const ChildResult second_result = second->finish(60s);
  EXPECT_EQ(first_result.exit_code, 0) << describe(first_result);
  EXPECT_EQ(second_result.exit_code, 0) << describe(second_result);

  const std::vector<SenderSaw> saw = sender_saw(bbs_.net_file("SENDER.OUT"));
  ASSERT_EQ(saw.size(), 2U);
  std::map<std::string, int> sent;
  for (const SenderSaw& run : saw) {
    const auto job = fixture::decode_sender_job(run.job);
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(tail_words(run.command_tail).first,
              "C:\\BBS\\FILES\\GENERAL\\" + job->record.file_name);
    ++sent[job->record.file_name];
  }
  EXPECT_EQ(sent, (std::map<std::string, int>{{"FOO.ZIP", 1}, {"README", 1}}));
  expect_cleaned_up();
}

// In the menus the DOS program's output would land on orb's screen: the wrapper keeps it
// off a terminal, and the screen after the send shows only orb's own windows.
TEST_F(DosboxSender, TheMenusStayWholeAroundASendInATerminal) {
  ASSERT_TRUE(e2e::tmux_available()) << "tmux is not installed (./scripts/setup installs it)";
  fixture::write_bytes(bbs_.net_file("HERALD.RC"), std::string_view("0"));
  const e2e::OrbInTerminal orb(bbs_, {.environment = {{"TMPDIR", temporary_.string()}}});
  const e2e::TmuxTerminal& terminal = orb.terminal();
  ASSERT_TRUE(orb.wait_for_bar_on("FDL Menu")) << e2e::describe_pane(terminal);
  terminal.key("s");
  ASSERT_TRUE(terminal.wait_for("Send File List")) << e2e::describe_pane(terminal);
  const std::string menus = terminal.text();
  terminal.key("l");
  ASSERT_TRUE(terminal.wait_for("Enter BBS Name, Partial Name, or Node #"))
      << e2e::describe_pane(terminal);
  terminal.type("12");
  terminal.key("Enter");
  ASSERT_TRUE(terminal.wait_for("Is This The Node You Want? (Y/N/Q)"))
      << e2e::describe_pane(terminal);
  terminal.key("y");
  ASSERT_TRUE(terminal.wait_for("User to Send File To ([ENTER] For User #1)"))
      << e2e::describe_pane(terminal);
  terminal.key("Enter");
  ASSERT_TRUE(terminal.wait_for("New list (L1234.FTS) left in")) << e2e::describe_pane(terminal);
  terminal.key("x");
  ASSERT_TRUE(terminal.wait_for("File List Sent To @12!")) << e2e::describe_pane(terminal);
  ASSERT_TRUE(terminal.wait_for("File List Sent To @12!", false)) << e2e::describe_pane(terminal);
  EXPECT_TRUE(terminal.text() == menus) << "before the send:\n"
                                        << menus << e2e::describe_pane(terminal);
  EXPECT_TRUE(orb.bar_on("Send File List")) << e2e::describe_pane(terminal);
  EXPECT_EQ(sender_saw(bbs_.net_file("SENDER.OUT")).size(), 1U);
  expect_cleaned_up();
}

// The wrapper run by itself, as orb runs it, with drive C: at a directory whose name has a
// blank in it and the sent file on drive D:.
class Wrapper : public ::testing::Test {
protected:
  void SetUp() override {
    expect_dosbox_installed();
    ASSERT_FALSE(dos_sender().empty());
    fs::create_directories(net_);
    fs::create_directories(temporary_);
    fixture::write_bytes(net_ / "HERALD.DOS.EXE", dos_sender());
    fs::copy_file(kWrapper, net_ / "HERALD.EXE", fs::copy_options::overwrite_existing);
    outbound::SenderJob job;
    job.header.to_node = 12;
    job.header.from_node = 1234;
    job.record.file_name = "FOO.ZIP";
    job.destinations = {12, 312, 1200};
    job_ = outbound::encode_sender_job(job);
    fixture::write_bytes(net_ / "ORB$$$$$.TMP", job_);
    fs::create_directories(drive_d_ / "FILES");
    fixture::write_bytes(drive_d_ / "FILES" / "FOO.ZIP", std::string(4321, 'x'));
  }

  ChildResult run(std::string_view ending, const std::string& file = "D:\\FILES\\FOO.ZIP",
                  std::vector<std::pair<std::string, std::string>> environment = {}) {
    fixture::write_bytes(net_ / "HERALD.RC", ending);
    ChildPlan plan =
        plan_in(net_, drive_c_, (net_ / "HERALD.EXE").string(), {file, "C:\\BBS\\KESTREL\\"});
    environment.emplace_back("TMPDIR", temporary_.string());
    environment.emplace_back("ORB_DRIVE_D", drive_d_.string());
    plan.environment = std::move(environment);
    return run_child(plan, 60s);
  }

  std::vector<SenderSaw> saw() const { return sender_saw(net_ / "SENDER.OUT"); }

  void expect_cleaned_up() {
    EXPECT_TRUE(fs::is_empty(temporary_)) << fs::directory_iterator(temporary_)->path();
  }

  fixture::TempTree tree_;
  fs::path drive_c_ = tree_.root() / "the bbs drive";
  fs::path drive_d_ = tree_.root() / "a cd drive";
  fs::path net_ = drive_c_ / "BBS" / "KESTREL";
  fs::path temporary_ = tree_.root() / "tmp";
  std::vector<std::uint8_t> job_;
};

TEST_F(Wrapper, EndsWithTheDosProgramsExitCode) {
  for (const int code : {0, 1, 254, 255}) {
    SCOPED_TRACE(code);
    fs::remove(net_ / "SENDER.OUT");
    const ChildResult result = run(std::to_string(code));
    EXPECT_EQ(result.exit_code, code) << describe(result);
    const std::vector<SenderSaw> runs = saw();
    ASSERT_EQ(runs.size(), 1U);
    EXPECT_EQ(runs[0].job, job_);
    EXPECT_EQ(runs[0].command_tail, " D:\\FILES\\FOO.ZIP C:\\BBS\\KESTREL\\");
    EXPECT_EQ(runs[0].directory, "C:\\BBS\\KESTREL");
    EXPECT_EQ(runs[0].file_result, 0);
    EXPECT_EQ(runs[0].file_size, 4321U);
    expect_cleaned_up();
  }
}

// orb takes / and \ alike; the DOS program is given backslashes, since DOS reads / as a
// switch.
TEST_F(Wrapper, GivesTheDosProgramBackslashes) {
  const ChildResult result = run("0", "D:/FILES/FOO.ZIP");
  EXPECT_EQ(result.exit_code, 0) << describe(result);
  const std::vector<SenderSaw> runs = saw();
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0].command_tail, " D:\\FILES\\FOO.ZIP C:\\BBS\\KESTREL\\");
  EXPECT_EQ(runs[0].file_size, 4321U);
}

TEST_F(Wrapper, StopsADosProgramThatHangsAtTheTimeLimit) {
  const auto started = std::chrono::steady_clock::now();
  const ChildResult result = run("H", "D:\\FILES\\FOO.ZIP", {{"HERALD_DOSBOX_TIMEOUT", "2"}});
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(result.exit_code, 124) << describe(result);
  EXPECT_LT(took, 10s);
  EXPECT_NE(result.output.find("HERALD_DOSBOX_TIMEOUT"), std::string::npos) << describe(result);
  expect_cleaned_up();
}

// Nothing the wrapper cannot run may end as success: each of these ends with 125, says why
// and runs no DOS program.
TEST_F(Wrapper, RefusesWhatItCannotRunFaithfully) {
  struct Refusal {
    const char* label;
    std::string file;
    std::vector<std::pair<std::string, std::string>> environment;
    std::function<void()> change;
  };
  const std::vector<Refusal> refusals = {
      {"a redirection in the file", "C:\\FILES\\FOO.ZIP>NUL", {}, nullptr},
      {"a batch variable in the file", "C:\\FILES\\%PATH%.ZIP", {}, nullptr},
      {"a blank in the file", "C:\\FILES\\FOO ZIP", {}, nullptr},
      {"no DOS program", "D:\\FILES\\FOO.ZIP", {}, [&] { fs::remove(net_ / "HERALD.DOS.EXE"); }},
      {"the wrapper as the DOS program",
       "D:\\FILES\\FOO.ZIP",
       {},
       [&] {
         fs::copy_file(kWrapper, net_ / "HERALD.DOS.EXE", fs::copy_options::overwrite_existing);
       }},
      {"no job in the DOS directory",
       "D:\\FILES\\FOO.ZIP",
       {},
       [&] { fs::remove(net_ / "ORB$$$$$.TMP"); }},
      {"a time limit that is no number",
       "D:\\FILES\\FOO.ZIP",
       {{"HERALD_DOSBOX_TIMEOUT", "soon"}},
       nullptr},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    SetUp();
    if (refusal.change) {
      refusal.change();
    }
    fs::remove(net_ / "SENDER.OUT");
    const ChildResult result = run("0", refusal.file, refusal.environment);
    EXPECT_EQ(result.exit_code, 125) << describe(result);
    EXPECT_NE(result.output.find("herald-dosbox: "), std::string::npos) << describe(result);
    EXPECT_FALSE(fs::exists(net_ / "SENDER.OUT"));
    expect_cleaned_up();
  }
}

// An exclusive open-file-description lock on the whole file, as orb's deny-all open takes.
int lock_whole_file(const fs::path& file) {
  const int fd = open(file.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// DOSBox passes no DOS file lock on to the host, and a host lock does not stop a DOS
// program: a program under DOSBox opens a file that orb holds locked, with deny-all
// sharing, and reads it; its own lock (INT 21h function 5Ch) fails with DOS error 1
// (no such function, as on DOS without SHARE); and while it holds the file open deny-all,
// the host takes an exclusive lock on it at once.
TEST_F(Wrapper, DosboxAndTheHostDoNotSeeEachOthersLocks) {
  const int held = lock_whole_file(net_ / "ORB$$$$$.TMP");
  ASSERT_GE(held, 0);
  const ChildResult locked_out = run("0");
  close(held);
  EXPECT_EQ(locked_out.exit_code, 0) << describe(locked_out);
  std::vector<SenderSaw> runs = saw();
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0].open_result, 0);
  EXPECT_EQ(runs[0].job, job_);
  EXPECT_EQ(runs[0].lock_result, 1);

  fs::remove(net_ / "SENDER.OUT");
  fixture::write_bytes(net_ / "HERALD.RC", std::string_view("W"));
  ChildPlan plan = plan_in(net_, drive_c_, (net_ / "HERALD.EXE").string(),
                           {"D:\\FILES\\FOO.ZIP", "C:\\BBS\\KESTREL\\"});
  plan.environment = {{"TMPDIR", temporary_.string()}, {"ORB_DRIVE_D", drive_d_.string()}};
  std::optional<Child> holding = Child::start(plan);
  ASSERT_TRUE(holding.has_value());
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(net_ / "LOCKED.NOW") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(fs::exists(net_ / "LOCKED.NOW"));
  const int taken = lock_whole_file(net_ / "ORB$$$$$.TMP");
  EXPECT_GE(taken, 0) << "the DOS program's deny-all open reached the host as a lock";
  const ChildResult result = holding->finish(60s);
  if (taken >= 0) {
    close(taken);
  }
  EXPECT_EQ(result.exit_code, 0) << describe(result);
  runs = saw();
  ASSERT_EQ(runs.size(), 1U);
  EXPECT_EQ(runs[0].job, job_);
  expect_cleaned_up();
}

} // namespace
} // namespace reliability
