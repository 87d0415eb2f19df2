// Every leaf of the main menu tree reached in a real terminal by its hot letters, as a
// person would: it does its work (or gives its documented refusal), and the menu comes back
// with the bar on the leaf's item. Then the moves of the menus themselves.
#include "orb_in_terminal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// One exchange with the program: wait until the pane shows `wait` and no longer shows
// `wait_gone`, then type `text` literally and press `keys`. With `screen_stays` the keys
// must change nothing on the pane.
struct Step {
  std::string wait;
  std::string wait_gone = {};
  std::string text = {};
  std::vector<std::string> keys = {};
  bool screen_stays = false;
};

struct Leaf {
  const char* name;
  std::vector<std::string> path; // hot letters from the main menu to the leaf's own
  const char* item;              // the leaf's item text, which carries the bar afterwards
  std::vector<Step> steps;
  const char* gone;                          // a text of the leaf's last window
  void (*plan)(fixture::BbsPlan&);           // changes of the standard BBS, or null
  void (*check)(const fixture::FixtureBbs&); // what the leaf left behind, or null
};

// Test names and failure messages show a leaf by its name.
void PrintTo(const Leaf& leaf, std::ostream* out) {
  *out << leaf.name;
}

std::string kestrel_log(const fixture::FixtureBbs& bbs) {
  const fs::path log = bbs.net_file("KESTREL.LOG");
  return fs::exists(log) ? fixture::read_text(log) : "";
}

// The one request packet in P-ORB-1.NET: to the node, handler 602, for the name.
void expect_one_request(const fixture::FixtureBbs& bbs, std::uint16_t node, const char* name) {
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets.has_value()) << "a packet was cut short";
  ASSERT_EQ(packets->size(), 1u);
  const fixture::Packet& packet = packets->front();
  EXPECT_EQ(packet.header.to_node, node);
  EXPECT_EQ(packet.header.handler, 602);
  EXPECT_EQ(packet.header.main_type, 15);
  const auto request = packet.request();
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->file_name, name);
}

void news_of_three_pages(fixture::BbsPlan& plan) {
  for (fixture::TextFilePlan& text : plan.network_texts) {
    if (text.name == "KESTREL.NWS") {
      text.lines.clear();
      for (int line = 1; line <= 45; ++line) {
        text.lines.push_back(fixture::printf_text("News line %02d", line));
      }
    }
  }
}

const Leaf kLeaves[] = {
    {"About",
     {"a"},
     "     About  ORB     ",
     {{.wait = "Version: 1.28-2"}, {.wait = "Press a key to continue!", .keys = {"x"}}},
     "Press a key to continue!",
     nullptr,
     nullptr},
    {"RequestFileListFromTheListsMenu",
     {"r", "l", "f"},
     " Request File List ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "river", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "File List Request Sent To @12!"}},
     "File List Request Sent To @12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       expect_one_request(bbs, 12, "L");
       EXPECT_NE(kestrel_log(bbs).find("? REQ  File List  From  @12 by #1 (ORB)"),
                 std::string::npos);
     }},
    {"RequestPgpKeyWithTheNodeListingOnF1",
     {"r", "p"},
     "  Request PGP Key  ",
     {{.wait = "A Blank Entry Quits - F1 Lists all nodes", .keys = {"F1"}},
      {.wait = "Network Listing for KESTREL"},
      {.wait = "Press a key to return to main menu!", .keys = {"x"}},
      {.wait = "Enter BBS Name, Partial Name, or Node #", .text = "@12", .keys = {"Enter"}},
      {.wait = "Riverside BBS", .keys = {"n"}},
      {.wait = "The Night Owl", .keys = {"y"}},
      {.wait = "PGP Key Request Sent To @120!"}},
     "PGP Key Request Sent To @120!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       expect_one_request(bbs, 120, "Public Key");
       EXPECT_NE(kestrel_log(bbs).find("? REQ  Public Key  From  @120 by #1 (ORB)"),
                 std::string::npos);
     }},
    {"RequestFileCheckedAgainstTheListAndAllowDat",
     {"r", "f"},
     "   Request  File   ",
     {{.wait = "Enter BBS Name, Partial Name, or Node #", .text = "riverside", .keys = {"Enter"}},
      {.wait = "Is This The Node You Want? (Y/N/Q)", .keys = {"y"}},
      {.wait = "Filename To Request :", .text = "foo.zip", .keys = {"Enter"}},
      {.wait = "Is this the file you want?", .keys = {"y"}},
      {.wait = "File Already Exists On This System!", .keys = {"y"}},
      {.wait = "File Request Sent To @12!"}},
     "File Request Sent To @12!",
     nullptr,
     [](const fixture::FixtureBbs& bbs) {
       expect_one_request(bbs, 12, "FOO.ZIP");
       EXPECT_NE(kestrel_log(bbs).find("? REQ  FOO.ZIP  From  @12 by #1 (ORB)"), std::string::npos);
     }},
    {"ViewFileListAndRequestFromItOnF1",
     {"r", "v"},
     "  View  File List  ",
     {{.wait = "L12.FTS", .keys = {"Right", "Right", "Enter"}},
      {.wait = "Press 'F1' At Any Time To Request A File!", .keys = {"x"}},
      {.wait = "UNZIP   .EXE  31000 Unpacker", .keys = {"F1"}},
      {.wait = "Filename To Request :", .text = "unzip.exe", .keys = {"Enter"}},
      {.wait = "Is this the file you want?", .keys = {"y"}},
      {.wait = "File Request Sent To @12!"},
      {.wait = "Page 1 of 1", .wait_gone = "File Request Sent To @12!", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     [](const fixture::FixtureBbs& bbs) { expect_one_request(bbs, 12, "UNZIP.EXE"); }},
    {"ViewFileListWithoutLists",
     {"r", "v"},
     "  View  File List  ",
     {{.wait = "No File Lists Availible!", .keys = {"x"}}},
     "No File Lists Availible!",
     [](fixture::BbsPlan& plan) { plan.received_lists.clear(); },
     nullptr},
    {"ViewSubsList",
     {"m", "s"},
     "   View Subs List   ",
     {{.wait = "300  ORB Releases  hosted by @1234", .keys = {"Enter"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ViewLog",
     {"m", "v"},
     "      View Log      ",
     {{.wait = "? REQ  File List  From  @1 by #1 (ORB)", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     [](fixture::BbsPlan& plan) {
       plan.network_texts.push_back(
           {"KESTREL.LOG", {"12/01/26 - 10:00:00  ? REQ  File List  From  @1 by #1 (ORB)"}});
     },
     nullptr},
    {"ViewLogWithoutLog",
     {"m", "v"},
     "      View Log      ",
     {{.wait = "Couldn't Open C:\\BBS\\KESTREL\\KESTREL.LOG!", .keys = {"x"}}},
     "Couldn't Open",
     nullptr,
     nullptr},
    {"ViewNewsWithEveryKeyOfTheViewer",
     {"m", "n"},
     " View  Kestrel News ",
     {{.wait = "News line 01"},
      {.wait = "File: C:\\BBS\\KESTREL\\KESTREL.NWS"},
      {.wait = "Page 1 of 3", .keys = {"NPage"}},
      {.wait = "Page 2 of 3"},
      {.wait = "News line 21", .keys = {"End"}},
      {.wait = "Page 3 of 3", .keys = {"NPage"}},
      {.wait = "End of File!", .keys = {"Home"}},
      {.wait = "Page 1 of 3", .keys = {"PPage"}},
      {.wait = "Top Of File!", .keys = {"Enter"}},
      {.wait = "Page 2 of 3", .keys = {"x"}, .screen_stays = true},
      {.wait = "Page 2 of 3", .keys = {"PPage"}},
      {.wait = "Page 1 of 3", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     news_of_three_pages,
     nullptr},
    {"ViewPolicy",
     {"m", "p"},
     "    View  Policy    ",
     {{.wait = "Be kind to your neighbours' bandwidth.", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ViewHallOfFame",
     {"m", "h"},
     " View  Hall Of Fame ",
     {{.wait = "Riverside BBS: most files shared.", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ViewRegionNews",
     {"m", "r"},
     "  View Region News  ",
     {{.wait = "Harbour Lights joined the region.", .keys = {"Escape"}}},
     "[ENTER] To Continue",
     nullptr,
     nullptr},
    {"ListKestrelNodes",
     {"m", "l"},
     " List Kestrel Nodes ",
     {{.wait = "Network Listing for KESTREL"},
      {.wait = "Copper Kettle BBS"},
      {.wait = "Press a key to return to main menu!", .keys = {"x"}}},
     "Network Listing for KESTREL",
     nullptr,
     nullptr},
};

// The main menu's item that a hot letter opens.
std::string kMainItemOf(const std::string& letter) {
  if (letter == "f") {
    return "      FDL Menu     \xE2\x96\xBA";
  }
  if (letter == "r") {
    return "    Request Menu   \xE2\x96\xBA";
  }
  if (letter == "s") {
    return "     Send  Menu    \xE2\x96\xBA";
  }
  return "  Maintenence Menu \xE2\x96\xBA";
}

class MenuLeafTest : public ::testing::TestWithParam<Leaf> {
protected:
  void SetUp() override {
    if (!e2e::tmux_available()) {
      GTEST_SKIP() << "tmux is not installed";
    }
    ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  }
};

TEST_P(MenuLeafTest, DoesItsWorkAndReturnsWithTheBarOnItsItem) {
  const Leaf& leaf = GetParam();
  fixture::BbsPlan plan = fixture::standard_bbs();
  if (leaf.plan != nullptr) {
    leaf.plan(plan);
  }
  const fixture::FixtureBbs bbs(plan);
  const e2e::OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& terminal = orb.terminal();
  ASSERT_TRUE(terminal.wait_for("Quit Program")) << e2e::describe_pane(terminal);
  terminal.keys(leaf.path);
  for (const Step& step : leaf.steps) {
    SCOPED_TRACE("waiting for: " + step.wait);
    ASSERT_TRUE(terminal.wait_for(step.wait)) << e2e::describe_pane(terminal);
    if (!step.wait_gone.empty()) {
      ASSERT_TRUE(terminal.wait_for(step.wait_gone, false)) << e2e::describe_pane(terminal);
    }
    const std::string before = terminal.text();
    if (!step.text.empty()) {
      terminal.type(step.text);
    }
    terminal.keys(step.keys);
    if (step.screen_stays) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_EQ(terminal.text(), before);
    }
  }
  ASSERT_TRUE(terminal.wait_for(leaf.gone, false)) << e2e::describe_pane(terminal);
  EXPECT_TRUE(orb.wait_for_bar_on(leaf.item)) << e2e::describe_pane(terminal);
  if (leaf.check != nullptr) {
    leaf.check(bbs);
  }
  // The menus still answer: out of every sub-menu, and the program ends as it should.
  for (std::size_t level = 1; level < leaf.path.size(); ++level) {
    terminal.key("Escape");
  }
  EXPECT_TRUE(
      orb.wait_for_bar_on(leaf.path.size() > 1 ? kMainItemOf(leaf.path.front()) : leaf.item))
      << e2e::describe_pane(terminal);
  terminal.key("q");
  const auto status = orb.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << e2e::describe_pane(terminal);
  EXPECT_EQ(*status, 0);
}

TEST(MenuMovesTest, BarSkipsSeparatorsAndMenusOpenOnTheirFirstItem) {
  if (!e2e::tmux_available()) {
    GTEST_SKIP() << "tmux is not installed";
  }
  ASSERT_NE(std::getenv("ORB_BINARY"), nullptr) << "ORB_BINARY names the orb to test";
  const fixture::FixtureBbs bbs;
  const e2e::OrbInTerminal orb(bbs);
  ASSERT_TRUE(orb.started());
  const e2e::TmuxTerminal& terminal = orb.terminal();
  ASSERT_TRUE(terminal.wait_for("Quit Program")) << e2e::describe_pane(terminal);
  // Each key, then the item the bar must stand on.
  const std::vector<std::pair<std::string, std::string>> moves = {
      {"m", "   View Subs List   "},
      {"End", "  Build  File List  "},
      {"Up", "  Edit DIRLIST.FTS  "},
      {"Up", "  Edit  ZENDAR.CFG  "},
      {"Up", "  View Region News  "},
      {"Down", "  Edit  ZENDAR.CFG  "},
      {"Home", "   View Subs List   "},
      {"End", "  Build  File List  "},
      {"Escape", kMainItemOf("m")},
      {"m", "   View Subs List   "},
      {"Escape", kMainItemOf("m")},
      {"f", "     Add  FDL     "},
      {"Down", "     Drop FDL     "},
      {"Down", "  View  SUBS.FDL  "},
      {"Down", " FDL Maintenence \xE2\x96\xBA"},
      {"Enter", " Update  FDL Date "},
      {"End", "   Host New FDL   "},
      {"Escape", " FDL Maintenence \xE2\x96\xBA"},
      {"Up", "  View  SUBS.FDL  "},
      {"Escape", kMainItemOf("f")},
      {"End", "    Quit Program    "},
      {"Home", "      FDL Menu     \xE2\x96\xBA"},
  };
  for (const auto& [key, item] : moves) {
    SCOPED_TRACE(key + " to \"" + item + "\"");
    terminal.key(key);
    ASSERT_TRUE(orb.wait_for_bar_on(item)) << e2e::describe_pane(terminal);
  }
  terminal.key("q");
  const auto status = orb.wait_for_exit();
  ASSERT_TRUE(status.has_value()) << e2e::describe_pane(terminal);
  EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Leaves, MenuLeafTest, ::testing::ValuesIn(kLeaves),
                         [](const ::testing::TestParamInfo<Leaf>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
