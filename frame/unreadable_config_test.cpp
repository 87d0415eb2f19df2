// Whole runs of the orb binary on a fixture BBS whose ZENDAR.CFG exists but cannot be
// opened: the run ends at start-up with exit code 1, names the file and the reason, and
// leaves the file and the network directory exactly as they were.
#include "fixture_bbs.h"
#include "fixture_files.h"
#include "orb_run.h"
#include "other_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>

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
  bool from_network_directory; // else from the main BBS directory
  bool unprivileged;           // run as a user who cannot read a file of mode 000
  // Makes ZENDAR.CFG unusable; what it returns lives as long as the run.
  std::function<std::shared_ptr<void>(const fs::path& zendar)> spoil;
  const char* reason;
};

std::shared_ptr<void> no_permission(const fs::path& zendar) {
  fs::permissions(zendar, fs::perms::none);
  return nullptr;
}

TEST(UnreadableZendarCfg, EndsTheStartWithOneAndTouchesNothing) {
  const Case cases[] = {
      {"no read permission, in the network directory", false, true, no_permission,
       "Permission denied"},
      {"no read permission, in the start directory", true, true, no_permission,
       "Permission denied"},
      {"locked by another program", false, false,
       [](const fs::path& zendar) -> std::shared_ptr<void> {
         auto lock = std::make_shared<fixture::HeldLock>(zendar);
         EXPECT_TRUE(lock->held());
         return lock;
       },
       "Locked by another program"},
      {"a directory at its name", false, false,
       [](const fs::path& zendar) -> std::shared_ptr<void> {
         fs::remove(zendar);
         fixture::write_lines(zendar / "KEEP.TXT", {"a file of the sysop's"});
         return nullptr;
       },
       "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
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
}

} // namespace
