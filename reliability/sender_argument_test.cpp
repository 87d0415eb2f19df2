// A sent file's name is outside input (typed, given on the command line, taken from a
// directory database): blanks, single quotes, ';', '$()' and backticks in it must reach the sender
// HERALD.EXE as one argument, unchanged, and never run anything.
#include "reliability/child_process.h"

#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "requests/list_records.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <span>

namespace reliability {
namespace {

using namespace std::chrono_literals;

struct HostileName {
  const char* label;
  const char* name; // the file's name in the General Files directory
};

// Each would run MARKIT, a program on the children's PATH that makes a file MARKER, if a
// shell ever saw it. MARKIT is in capitals, so the capitals of a command line still would.
constexpr HostileName kNames[] = {
    {"blanks", "two  blanks and more.zip"}, {"single quotes", "it's 'quoted'.zip"},
    {"semicolon", "a;MARKIT;b.zip"},        {"command substitution", "$(MARKIT).zip"},
    {"backticks", "`MARKIT`.zip"},          {"everything", "x' ; $(MARKIT) `MARKIT` ;y.zip"},
};

// A child in the BBS with MARKIT first on its PATH.
ChildPlan child_plan(const fixture::FixtureBbs& bbs, std::vector<std::string> arguments) {
  const fs::path bin = bbs.root() / "bin";
  fs::create_directories(bin);
  const fs::path markit = bin / "MARKIT";
  fixture::write_bytes(markit, "#!/bin/sh\n: > '" + (bbs.root() / "MARKER").string() + "'\n");
  fs::permissions(markit, fs::perms::owner_all);
  ChildPlan plan;
  plan.arguments = std::move(arguments);
  plan.directory = bbs.main_dir();
  plan.drive_c = bbs.root();
  const char* path = std::getenv("PATH");
  plan.environment = {{"PATH", bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")}};
  return plan;
}

// No file called MARKER anywhere in the tree.
void expect_nothing_ran(const fixture::FixtureBbs& bbs) {
  for (const auto& entry : fs::recursive_directory_iterator(bbs.root())) {
    std::string name = entry.path().filename().string();
    for (char& c : name) {
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_NE(name, "MARKER") << "a command ran: " << entry.path();
  }
}

std::string upper(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

TEST(SenderArgument, HostileNamesReachTheSenderUnchangedAndRunNothing) {
  for (const HostileName& hostile : kNames) {
    SCOPED_TRACE(hostile.label);
    fixture::FixtureBbs bbs;
    const fs::path file = bbs.directory(1) / hostile.name;
    fixture::write_bytes(file, std::string_view("payload"));
    const std::string dos_path = std::string("C:\\BBS\\FILES\\GENERAL\\") + hostile.name;

    const ChildResult result = run_child(child_plan(bbs, {helper_program(), "send", dos_path}));
    EXPECT_EQ(result.exit_code, 0) << describe(result);

    const std::vector<fixture::HeraldJob> jobs = bbs.herald_jobs();
    ASSERT_EQ(jobs.size(), 1U) << describe(result);
    ASSERT_EQ(jobs[0].arguments.size(), 2U);
    EXPECT_EQ(jobs[0].arguments[0], dos_path) << "the file's path, as one argument";
    EXPECT_EQ(jobs[0].arguments[1], bbs.plan().net_dir);
    expect_nothing_ran(bbs);
  }
}

// The same through the command line of orb, which takes the file part in capitals (and drops
// the first blank of a command, so these names hold none).
TEST(SenderArgument, TheSendCommandHandsTheNameOverAsOneArgument) {
  for (const HostileName& hostile : std::span(kNames).subspan(1)) {
    SCOPED_TRACE(hostile.label);
    if (std::string_view(hostile.name).find(' ') != std::string_view::npos) {
      continue;
    }
    fixture::FixtureBbs bbs;
    fixture::write_bytes(bbs.directory(1) / hostile.name, std::string_view("payload"));
    const std::string dos_path = std::string("C:\\BBS\\FILES\\GENERAL\\") + hostile.name;
    const ChildResult result = run_child(child_plan(bbs, {orb_program(), "/S" + dos_path + "@12"}));
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    const std::vector<fixture::HeraldJob> jobs = bbs.herald_jobs();
    ASSERT_EQ(jobs.size(), 1U) << describe(result);
    ASSERT_EQ(jobs[0].arguments.size(), 2U);
    EXPECT_EQ(jobs[0].arguments[0], upper(dos_path));
    expect_nothing_ran(bbs);
  }
}

// The names in a directory's database come from the BBS's uploaders. Processing a hosted
// FDL hands each new file over by its path in the FDL's directory: a name that would reach
// outside that directory is refused, a name with a shell's special characters is passed as
// it is.
TEST(SenderArgument, FdlProcessingSendsOnlyFilesOfItsDirectory) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  for (fixture::FdlPlan& fdl : plan.fdls) {
    if (fdl.number == 300) {
      fdl.mark = 0;
    }
  }
  fixture::FixtureBbs bbs(plan);
  const fs::path directory = bbs.directory(2); // C:\BBS\FILES\KESTREL\, the FDL's
  const std::vector<std::string> names = {"..\\NOTES.TXT", "\\BBS\\CONFIG", "C:SECRET.TXT",
                                          ";MARKIT;.ZIP",  "$(MARKIT).Z",   "`MARKIT`.ZIP"};
  std::vector<std::uint8_t> database;
  requests::DirHeaderRecord header;
  header.entry_count = static_cast<std::uint32_t>(names.size());
  const auto header_bytes = header.encode();
  database.insert(database.end(), header_bytes.begin(), header_bytes.end());
  for (const std::string& name : names) {
    requests::DirEntryRecord entry;
    entry.file_name = name;
    entry.description = "uploaded by a stranger";
    entry.upload_time = 1000;
    const auto bytes = entry.encode();
    database.insert(database.end(), bytes.begin(), bytes.end());
    if (name.find_first_of("\\:") == std::string::npos) {
      fixture::write_bytes(directory / name, std::string_view("payload"));
    }
  }
  fixture::write_bytes(bbs.data_file("KESTFILE.DIR"), database);

  const ChildResult result = run_child(child_plan(bbs, {orb_program(), "/F300"}));
  // The names with a path are refused, so the run reports a failure.
  EXPECT_EQ(result.exit_code, 3) << describe(result);
  std::vector<std::string> sent;
  for (const fixture::HeraldJob& job : bbs.herald_jobs()) {
    ASSERT_FALSE(job.arguments.empty());
    sent.push_back(job.arguments[0]);
  }
  const std::vector<std::string> expected = {"C:\\BBS\\FILES\\KESTREL\\;MARKIT;.ZIP",
                                             "C:\\BBS\\FILES\\KESTREL\\$(MARKIT).Z",
                                             "C:\\BBS\\FILES\\KESTREL\\`MARKIT`.ZIP"};
  EXPECT_EQ(sent, expected) << describe(result);
  expect_nothing_ran(bbs);
}

// The sender runs in the network directory and is a DOS program: a path relative to where
// orb was started names another place there, and "/BBS" may read as a switch. Whatever was
// typed, it is given the file's whole DOS path with backslashes, and the network log names
// the same path.
constexpr const char* kWholeUpload = "C:\\BBS\\UPLOADS\\NEW.ZIP";

struct TypedPath {
  const char* label;
  bool from_network_directory; // started in C:\BBS\KESTREL\, else in C:\BBS\ (main)
  std::string argument;
  std::string sent; // the path the sender is given and the network log names
};

// The standard BBS with C:\BBS\UPLOADS\NEW.ZIP and the node list NODES.LST (12 and 312).
fixture::FixtureBbs bbs_with_an_upload() {
  fixture::FixtureBbs bbs;
  fixture::write_bytes(bbs.main_dir() / "UPLOADS" / "NEW.ZIP", std::string_view("new"));
  fixture::write_lines(bbs.net_file("NODES.LST"), {"12", "312"});
  return bbs;
}

std::string network_log(const fixture::FixtureBbs& bbs) {
  return fixture::text_if_there(bbs.net_file("KESTREL.LOG"));
}

TEST(SenderArgument, TheSendCommandGivesTheSenderTheWholeDosPath) {
  const std::vector<TypedPath> cases = {
      {"relative, with slashes", false, "/SUPLOADS/NEW.ZIP@&NODES.LST", kWholeUpload},
      {"up and down, with slashes", false, "/S../BBS/./UPLOADS/NEW.ZIP@&NODES.LST", kWholeUpload},
      {"relative to the network directory", true, "/S..\\UPLOADS\\NEW.ZIP@&NODES.LST",
       kWholeUpload},
      {"typed with slashes", false, "/SC:/BBS/UPLOADS/NEW.ZIP@&NODES.LST", kWholeUpload},
      {"rooted, with slashes", false, "/S/BBS/UPLOADS/NEW.ZIP@&NODES.LST", kWholeUpload},
      {"in lower case", false, "/Suploads/new.zip@&NODES.LST", kWholeUpload},
      {"found under the network directory", false, "/SKESTREL.NWS@&NODES.LST",
       "C:\\BBS\\KESTREL\\KESTREL.NWS"},
  };
  for (const TypedPath& typed : cases) {
    SCOPED_TRACE(typed.label);
    const fixture::FixtureBbs bbs = bbs_with_an_upload();
    const fs::path start = typed.from_network_directory ? bbs.net_dir() : bbs.main_dir();
    const ChildResult result =
        run_child(plan_in(start, bbs.root(), orb_program(), {typed.argument}));
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    const std::vector<fixture::HeraldJob> jobs = bbs.herald_jobs();
    ASSERT_EQ(jobs.size(), 1U) << describe(result);
    ASSERT_EQ(jobs[0].arguments.size(), 2U);
    EXPECT_EQ(jobs[0].arguments[0], typed.sent) << describe(result);
    EXPECT_EQ(jobs[0].arguments[1], "C:\\BBS\\KESTREL\\");
    const auto job = jobs[0].job();
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->record.file_name, typed.sent.substr(typed.sent.rfind('\\') + 1));
    const std::string log = network_log(bbs);
    for (const char* node : {"@12 ", "@312"}) {
      EXPECT_NE(log.find("\xFE SENT " + typed.sent + " To " + node), std::string::npos)
          << node << "\n"
          << log;
    }
    const std::string as_typed = typed.argument.substr(2, typed.argument.find('@') - 2);
    EXPECT_EQ(log.find("SENT " + as_typed + " "), std::string::npos) << log;
    EXPECT_NE(result.output.find("Sending file " + typed.sent + " to @12, 312..."),
              std::string::npos)
        << describe(result);
  }
}

TEST(SenderArgument, PostingAndFdlProcessingGiveTheSenderTheWholeDosPath) {
  const std::vector<TypedPath> posted = {
      {"relative to the main directory, with slashes", false, "/PUPLOADS/NEW.ZIP#300",
       kWholeUpload},
      {"up and down", false, "/P..\\BBS\\UPLOADS\\NEW.ZIP#300", kWholeUpload},
      {"typed with slashes", false, "/PC:/BBS/UPLOADS/NEW.ZIP#300", kWholeUpload},
      {"rooted, with slashes", false, "/P/BBS/UPLOADS/NEW.ZIP#300", kWholeUpload},
  };
  for (const TypedPath& typed : posted) {
    SCOPED_TRACE(typed.label);
    const fixture::FixtureBbs bbs = bbs_with_an_upload();
    const ChildResult result =
        run_child(plan_in(bbs.main_dir(), bbs.root(), orb_program(), {typed.argument}));
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    const std::vector<fixture::HeraldJob> jobs = bbs.herald_jobs();
    ASSERT_EQ(jobs.size(), 1U) << describe(result);
    ASSERT_FALSE(jobs[0].arguments.empty());
    EXPECT_EQ(jobs[0].arguments[0], typed.sent) << describe(result);
  }

  // FDL.CFG names the FDL's directory as the sysop wrote it.
  for (const char* directory : {"C:/BBS/FILES/KESTREL/", "..\\BBS\\FILES\\.\\KESTREL"}) {
    SCOPED_TRACE(directory);
    fixture::BbsPlan plan = fixture::standard_bbs();
    for (fixture::FdlPlan& fdl : plan.fdls) {
      if (fdl.number == 300) {
        fdl.mark = 1;
        fdl.dir_path = directory;
      }
    }
    plan.directories.at(2).files.at(1).on_disk = true;
    const fixture::FixtureBbs bbs(plan);
    const ChildResult result =
        run_child(plan_in(bbs.main_dir(), bbs.root(), orb_program(), {"/F300"}));
    EXPECT_EQ(result.exit_code, 0) << describe(result);
    std::vector<std::string> sent;
    for (const fixture::HeraldJob& job : bbs.herald_jobs()) {
      sent.push_back(job.arguments.empty() ? "" : job.arguments[0]);
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"C:\\BBS\\FILES\\KESTREL\\ORB128.ZIP",
                                              "C:\\BBS\\FILES\\KESTREL\\SHELF.ARJ"}))
        << describe(result);
  }
}

// A double quote is no character of a DOS name: such a path is refused before anything runs.
TEST(SenderArgument, ADoubleQuoteInTheNameIsRefusedAndRunsNothing) {
  fixture::FixtureBbs bbs;
  const char* name = "say \"$(MARKIT)\".zip";
  fixture::write_bytes(bbs.directory(1) / name, std::string_view("payload"));
  const ChildResult result = run_child(
      child_plan(bbs, {helper_program(), "send", std::string("C:\\BBS\\FILES\\GENERAL\\") + name}));
  EXPECT_EQ(result.exit_code, 1) << describe(result);
  EXPECT_NE(result.output.find("Can't find"), std::string::npos) << describe(result);
  EXPECT_TRUE(bbs.herald_jobs().empty());
  expect_nothing_ran(bbs);
}

} // namespace
} // namespace reliability
