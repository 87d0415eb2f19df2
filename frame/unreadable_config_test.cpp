// Whole runs of the orb binary on a fixture BBS whose ZENDAR.CFG exists but cannot be
// opened: the run ends at start-up with exit code 1, names the file and the reason, and
// leaves the file and the network directory exactly as they were.
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/orb_run.h"
#include "fixture/other_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace frame {

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

mode_t mode_of(const fs::path& file) {
  struct stat st {};
  return lstat(file.c_str(), &st) == 0 ? st.st_mode : 0;
}

struct Case {
  const char* name;
  const char* id;
  bool from_network_directory; // else from the main BBS directory
  bool unprivileged;           // run as a user who cannot read a file of mode 000
  // Makes ZENDAR.CFG unusable; what it returns lives as long as the run.
  std::function<std::shared_ptr<void>(const fs::path& zendar)> spoil;
  const char* reason;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::shared_ptr<void> no_permission(const fs::path& zendar) {
  fs::permissions(zendar, fs::perms::none);
  return nullptr;
}

const Case kCases[] = {
    {"no read permission, in the network directory", "NoPermissionStartedInMain", false, true,
     no_permission, "Permission denied"},
    {"no read permission, in the start directory", "NoPermissionStartedInNetwork", true, true,
     no_permission, "Permission denied"},
    {"locked by another program", "Locked", false, false,
     [](const fs::path& zendar) -> std::shared_ptr<void> {
       auto lock = std::make_shared<fixture::HeldLock>(zendar);
       EXPECT_TRUE(lock->held());
       return lock;
     },
     "Locked by another program"},
    {"a directory at its name", "Directory", false, false,
     [](const fs::path& zendar) -> std::shared_ptr<void> {
       fs::remove(zendar);
       fixture::write_lines(zendar / "KEEP.TXT", {"a file of the sysop's"});
       return nullptr;
     },
     "Is a directory"},
};

class UnreadableZendarCfg : public ::testing::TestWithParam<Case> {};

TEST_P(UnreadableZendarCfg, EndsTheStartWithOneAndTouchesNothing) {
  const Case& c = GetParam();
  fixture::FixtureBbs bbs;
  const fs::path zendar = bbs.net_file("ZENDAR.CFG");
  const std::vector<std::uint8_t> bytes = fixture::read_bytes(zendar);
  const std::shared_ptr<void> held = c.spoil(zendar);
  const fs::path cwd = c.from_network_directory ? bbs.net_dir() : bbs.main_dir();
  const std::set<std::string> before = names_in(bbs.net_dir());
  const mode_t mode = mode_of(zendar);

  fixture::OrbRun run;
  if (c.unprivileged) {
    const fixture::Identity nobody = fixture::unprivileged_identity();
    fixture::give_tree_to(bbs.root(), nobody);
    run = fixture::run_orb_as(nobody, cwd, bbs.root(), {"/?"});
    if (run.exit_code == 125) {
      GTEST_SKIP() << "cannot run as user " << nobody.uid;
    }
  } else {
    run = fixture::run_orb(cwd, bbs.root(), {"/?"});
  }
  const std::string log_text = fixture::text_if_there(bbs.root() / "ORB.LOG");
  const std::string context = "output:\n" + run.output + "\nORB.LOG:\n" + log_text;

  ASSERT_FALSE(run.timed_out) << context;
  EXPECT_EQ(run.exit_code, 1) << context;
  for (const std::string& text :
       {std::string("ZENDAR.CFG CANNOT BE OPENED!"), std::string("C:\\BBS\\KESTREL\\ZENDAR.CFG"),
        std::string(c.reason)}) {
    EXPECT_NE(run.output.find(text), std::string::npos) << text << "\n" << context;
  }
  EXPECT_NE(log_text.find("!! C:\\BBS\\KESTREL\\ZENDAR.CFG exists but cannot be opened (" +
                          std::string(c.reason) + "): it was left as it is\r\n"),
            std::string::npos)
      << context;
  EXPECT_NE(log_text.find("\xAF ORB ended @ "), std::string::npos) << context;
  EXPECT_EQ(log_text.find("Requested Help"), std::string::npos) << context;
  EXPECT_EQ(run.output.find("ZENDAR.CFG Not Found!"), std::string::npos) << context;

  EXPECT_EQ(mode_of(zendar), mode) << context;
  EXPECT_EQ(names_in(bbs.net_dir()), before) << "nothing was added beside it";
  if (fs::is_directory(zendar)) {
    EXPECT_EQ(names_in(zendar), std::set<std::string>{"KEEP.TXT"});
  } else {
    fs::permissions(zendar, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(fixture::read_bytes(zendar), bytes) << context;
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, UnreadableZendarCfg, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.id);
                         });

// The cases again in a test process of an ordinary user (nobody, through setpriv, when the
// suite runs as root), where a run "as another user" is a run as the runner itself: it must
// work there too, and no case may skip. The test program and orb are handed over as open
// files, since an ordinary user may not be able to enter the build tree.
TEST(UnreadableZendarCfgForAnOrdinaryUser, EveryCaseRunsAndNoneSkips) {
  const bool root = geteuid() == 0;
  if (root && access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "no setpriv to run the cases as user nobody";
  }
  const char* binary = std::getenv("ORB_BINARY");
  ASSERT_NE(binary, nullptr);
  const int self = open("/proc/self/exe", O_RDONLY);
  const int orb = open(binary, O_RDONLY);
  ASSERT_GE(self, 0);
  ASSERT_GE(orb, 0);
  const std::string command = "ORB_BINARY=/proc/self/fd/" + std::to_string(orb) + " " +
                              (root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") +
                              "/proc/self/fd/" + std::to_string(self) +
                              " '--gtest_filter=Ways/UnreadableZendarCfg.*' 2>&1";
  std::string output;
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, child)) > 0;) {
    output.append(buffer, got);
  }
  const int status = pclose(child);
  close(self);
  close(orb);
  // The child's "[  SKIPPED ]" lines, shown as they are, would make this test count as
  // skipped itself.
  for (std::size_t at; (at = output.find("[  SKIPPED ]")) != std::string::npos;) {
    output.replace(at, 12, "(skipped in the child)");
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] " + std::to_string(std::size(kCases)) + " tests."),
            std::string::npos)
      << output;
  EXPECT_EQ(output.find("(skipped in the child)"), std::string::npos) << output;
}

} // namespace

} // namespace frame
