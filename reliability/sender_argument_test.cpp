// A sent file's name is outside input (typed, given on the command line, taken from a
// directory database): blanks, single quotes, ';', '$()' and backticks in it must reach the sender
// HERALD.EXE as one argument, unchanged, and never run anything.
#include "child_process.h"

#include "fixture_bbs.h"
#include "fixture_files.h"

#include <gtest/gtest.h>

namespace reliability {
namespace {

using namespace std::chrono_literals;

struct HostileName {
  const char* label;
  const char* name; // the file's name in the General Files directory
};

constexpr HostileName kNames[] = {
    {"blanks", "two  blanks and more.zip"},
    {"single quotes", "it's 'quoted'.zip"},
    {"semicolon", "a;touch MARKER;b.zip"},
    {"command substitution", "$(touch MARKER).zip"},
    {"backticks", "`touch MARKER`.zip"},
    {"everything", "x' ; $(touch MARKER) `touch MARKER` ;y.zip"},
};

TEST(SenderArgument, HostileNamesReachTheSenderUnchangedAndRunNothing) {
  for (const HostileName& hostile : kNames) {
    SCOPED_TRACE(hostile.label);
    fixture::FixtureBbs bbs;
    const fs::path file = bbs.directory(1) / hostile.name;
    fixture::write_bytes(file, std::string_view("payload"));
    const std::string dos_path = std::string("C:\\BBS\\FILES\\GENERAL\\") + hostile.name;

    ChildPlan plan;
    plan.arguments = {helper_program(), "send", dos_path};
    plan.directory = bbs.main_dir();
    plan.drive_c = bbs.root();
    const ChildResult result = run_child(plan, 10s);
    EXPECT_EQ(result.exit_code, 0) << describe(result);

    const std::vector<fixture::HeraldJob> jobs = bbs.herald_jobs();
    ASSERT_EQ(jobs.size(), 1U) << describe(result);
    ASSERT_EQ(jobs[0].arguments.size(), 2U);
    EXPECT_EQ(jobs[0].arguments[0], dos_path) << "the file's path, as one argument";
    EXPECT_EQ(jobs[0].arguments[1], bbs.plan().net_dir);
    for (const auto& entry : fs::recursive_directory_iterator(bbs.root())) {
      EXPECT_NE(entry.path().filename(), "MARKER") << "a command ran: " << entry.path();
    }
  }
}

// A double quote is no character of a DOS name: such a path is refused before anything runs.
TEST(SenderArgument, ADoubleQuoteInTheNameIsRefusedAndRunsNothing) {
  fixture::FixtureBbs bbs;
  const char* name = "say \"$(touch MARKER)\".zip";
  fixture::write_bytes(bbs.directory(1) / name, std::string_view("payload"));
  ChildPlan plan;
  plan.arguments = {helper_program(), "send", std::string("C:\\BBS\\FILES\\GENERAL\\") + name};
  plan.directory = bbs.main_dir();
  plan.drive_c = bbs.root();
  const ChildResult result = run_child(plan, 10s);
  EXPECT_EQ(result.exit_code, 1) << describe(result);
  EXPECT_NE(result.output.find("Can't find"), std::string::npos) << describe(result);
  EXPECT_TRUE(bbs.herald_jobs().empty());
  for (const auto& entry : fs::recursive_directory_iterator(bbs.root())) {
    EXPECT_NE(entry.path().filename(), "MARKER") << "a command ran: " << entry.path();
  }
}

} // namespace
} // namespace reliability
