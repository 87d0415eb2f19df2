// Whole runs whose error messages end with the program's own CR LF: in line mode those end
// the line and never show as the glyphs of CR and LF.
#include "fixture/fixture_bbs.h"
#include "fixture/fixture_files.h"
#include "fixture/orb_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace frame {

namespace {

namespace fs = std::filesystem;

TEST(MessageLineEnds, AnErrorBoxMessageEndsItsLineInLineMode) {
  const struct {
    const char* name;
    const char* command;
  } cases[] = {
      {"a send", "/SC:\\BBS\\SEND.ZIP@12"},
      {"a post", "/PC:\\BBS\\SEND.ZIP#300"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fixture::FixtureBbs bbs;
    fixture::write_bytes(bbs.main_dir() / "SEND.ZIP", "zip");
    // The sender's job file cannot be created: a directory has its name.
    fs::create_directory(bbs.net_file("ORB$$$$$.TMP"));
    const fixture::OrbRun run = fixture::run_orb(bbs.main_dir(), bbs.root(), {"/Q", c.command});
    EXPECT_NE(run.output.find("[ Error ] Error Creating C:\\BBS\\KESTREL\\ORB$$$$$.TMP"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("\u266A"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\u25D9"), std::string::npos) << run.output;
  }
}

} // namespace

} // namespace frame
