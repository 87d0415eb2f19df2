/*
 * Drives the node search and the node listing through scripted keys on the kit's test backend and
 * inspects the screens recorded at each wait for a key. A test pushes its keys first, since the
 * lookup runs to its end within one call, and then checks the screens, the printed lines and the
 * result left in orb. The fixture rebuilds a BBS on disk whenever use_nodes is called, so a test
 * can replace the standard nodes. Expected rows and columns are screen positions, counted from 0
 * and including window borders.
 */
#include "bbsdata/node_lookup.h"

#include "bbsdata/bbs_config.h"
#include "fixture/active_bbs.h"
#include "fixture/fixture_bbs.h"
#include "fixture/state_reset.h"
#include "kit/window_kit.h"
#include "platform/dos_path.h"
#include "services/program_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace bbsdata {

namespace {

namespace fs = std::filesystem;

// This text and the next must match what the lookup prints letter for letter, because the helpers
// recognise screens by them.
constexpr const char* kQuestion = "Is This The Node You Want? (Y/N/Q)";
constexpr const char* kPrompt = "Enter BBS Name, Partial Name, or Node #";

// The order and the overlaps matter to the expected results: "river" is in two names, "bbs" in two
// others or the same, and the digits 12 are in four numbers. The seven nodes also fix the row of
// the closing prompt in the listing's layout test.
std::vector<NodeRecord> standard_nodes() {
  return {
      {1, "555-555-0001", "Kestrel Central"},      {12, "555-555-0112", "Riverside BBS"},
      {45, "555-555-0045", "Silver River"},        {120, "555-555-0120", "The Night Owl"},
      {312, "555-555-0312", "Harbour Lights"},     {1200, "555-555-1200", "Copper Kettle BBS"},
      {2001, "555-555-2001", "Starlight Express"},
  };
}

// Numbers run from 1 without gaps, so a test can work out which node belongs on a given page and
// row.
std::vector<NodeRecord> numbered_nodes(int count) {
  std::vector<NodeRecord> nodes;
  for (int i = 1; i <= count; ++i) {
    nodes.push_back({static_cast<std::uint16_t>(i), "555-0000", "System " + std::to_string(i)});
  }
  return nodes;
}

// A fixture BBS with the given node list, the kit on its test backend and the KESTREL
// network in the state start-up leaves it.
class LookupTest : public ::testing::Test {
protected:
  // May be called again inside a test, after SetUp: emplace destroys the earlier BBS before it
  // builds the new one. The network is set after set_system_state so that these values are the
  // ones that stand.
  void use_nodes(std::vector<NodeRecord> nodes) {
    fixture::BbsPlan plan = fixture::standard_bbs();
    plan.nodes = std::move(nodes);
    plan.list_own_node = false;
    bbs_.emplace(plan);
    fixture::set_system_state(plan);
    bbs_data.net_networks = {NetworkRecord{0, "KESTREL", plan.net_dir, plan.node, {}}};
    bbs_data.net_num_max = 1;
    kit::use_test_backend();
  }

  void SetUp() override { use_nodes(standard_nodes()); }
  void TearDown() override { bbs_.reset(); }

  // Optional because the BBS is built from a plan that use_nodes prepares, and is replaced or
  // dropped on demand.
  std::optional<fixture::ActiveBbs> bbs_;
};

// The candidate window lies at rows 4-8, columns 10-70: its inner row 1 is screen row 6.
std::vector<int> offered_nodes() {
  std::vector<int> nodes;
  for (const kit::ScreenShot& shot : kit::key_wait_screens()) {
    if (shot.contains(kQuestion)) {
      // Column 11 is the first inside the left border, and the number is printed with %5u, so five
      // characters hold it. stoi skips the leading blanks: "   12" gives 12.
      nodes.push_back(std::stoi(shot.text(6).substr(11, 5)));
    }
  }
  return nodes;
}

// Counts waits for a key, not windows: a prompt that stays open while three keys are read counts
// three times.
int screens_with(std::string_view text) {
  const auto& shots = kit::key_wait_screens();
  return static_cast<int>(std::count_if(
      shots.begin(), shots.end(), [&](const kit::ScreenShot& s) { return s.contains(text); }));
}

bool printed(std::string_view text) {
  const auto& lines = kit::printed_lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// No keys are pushed, and the question then counts as answered with N. The lookup thus runs
// through all candidates and ends without a node, which makes the offered list the full set of
// matches.
TEST_F(LookupTest, CandidatesMatchNamePartsAndNumberDigits) {
  struct Case {
    const char* text;
    std::vector<int> offered;
  };
  // The number is matched as "@" plus its digits. "12" is therefore found in @312, but "@12" is
  // not, while @120 and @1200 contain both.
  const Case cases[] = {
      {"river", {12, 45}},
      {"RiVeRsIdE", {12}},
      {"bbs", {12, 1200}},
      {"12", {12, 120, 312, 1200}},
      {"@12", {12, 120, 1200}},
      {"@312", {312}},
      {"@", {1, 12, 45, 120, 312, 1200, 2001}},
      {"1", {1, 12, 120, 312, 1200, 2001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts the case with fresh recordings, or offered_nodes would also return the candidates of
    // earlier cases.
    kit::use_test_backend();
    // Neither a candidate nor the value for no node, so the check below proves that the lookup
    // wrote to it.
    orb.destination_node = 5;
    search_net_listing(1, c.text);
    EXPECT_EQ(offered_nodes(), c.offered);
    EXPECT_EQ(orb.destination_node, 0xFFFF);
    EXPECT_EQ(screens_with(kPrompt), 0);
  }
}

TEST_F(LookupTest, AnswersAtTheCandidates) {
  struct Case {
    const char* name;
    std::vector<int> keys; // after typing the search text and Enter
    const char* text;
    std::vector<int> offered;
    std::uint16_t node;
    const char* system;
    bool asks_again;
  };
  const int n = kit::key_for('n');
  // Enter takes the default answer N, while Esc gives neither yes nor no and so abandons the
  // search. In the last case both matches are declined, and the second prompt finds no more input,
  // which counts as a blank entry.
  const Case cases[] = {
      {"yes at the second", {n, kit::key_for('Y')}, "river", {12, 45}, 45, "Silver River", false},
      {"q leaves", {n, kit::key_for('q')}, "12", {12, 120}, 0xFFFF, "", false},
      {"esc leaves", {kit::kKeyEsc}, "12", {12}, 0xFFFF, "", false},
      {"enter declines",
       {kit::kKeyEnter, kit::key_for('y')},
       "river",
       {12, 45},
       45,
       "Silver River",
       false},
      {"declining all asks again", {n, n}, "river", {12, 45}, 0xFFFF, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::use_test_backend();
    // The lookup writes the name just when a node is chosen, so an empty name afterwards shows
    // that it was left alone.
    orb.destination_system.clear();
    // The keys are used in the order pushed: the search text, the Enter that ends it, then the
    // answers.
    kit::push_text(c.text);
    kit::push_keys({kit::kKeyEnter});
    for (int key : c.keys) {
      kit::push_keys({key});
    }
    search_net_listing(0, "");
    EXPECT_EQ(offered_nodes(), c.offered);
    EXPECT_EQ(orb.destination_node, c.node);
    EXPECT_EQ(orb.destination_system, c.system);
    // The first prompt reads each typed character and Enter; a second one reads the end of
    // the input.
    const int first_prompt_reads = static_cast<int>(std::string_view(c.text).size()) + 1;
    // For "river" that is 5 + 1 = 6 screens, and 7 when the prompt comes back.
    EXPECT_EQ(screens_with(kPrompt), first_prompt_reads + (c.asks_again ? 1 : 0));
  }
}

TEST_F(LookupTest, PromptWindowLayout) {
  kit::push_keys({kit::kKeyEnter});
  orb.destination_node = 12;
  search_net_listing(0, "");
  const auto& shots = kit::key_wait_screens();
  ASSERT_EQ(shots.size(), 1u);
  const kit::ScreenShot& shot = shots[0];
  // Window rows 8-12, columns 10-70, double border: inner row 0 is screen row 9.
  EXPECT_EQ(shot.text(9).substr(11, 59),
            "          Enter BBS Name, Partial Name, or Node #          ");
  // The inner width is 59 and the text has 39 characters, so 10 blanks stand on either side and it
  // starts at column 11 + 10 = 21.
  EXPECT_EQ(shot.attr(9, 21), 0x1E);
  EXPECT_EQ(shot.text(12).substr(13, 42), " A Blank Entry Quits - F1 Lists all nodes ");
  EXPECT_EQ(shot.attr(12, 13), 0x1C);
  EXPECT_EQ(shot.text(10).substr(13, 2), "> ");
  EXPECT_EQ(shot.attr(10, 13), 0x9C);
  EXPECT_TRUE(shot.cursor_shown);
  EXPECT_EQ(shot.cursor_row, 10);
  // Inner column 5 of the window, where the lookup puts the cursor, is screen column 11 + 5.
  EXPECT_EQ(shot.cursor_column, 16);
  // The 12 set above is gone because the lookup clears the node before it asks.
  EXPECT_EQ(orb.destination_node, 0xFFFF) << "a blank entry chooses no node";
  EXPECT_FALSE(kit::screen().cursor_shown);
}

TEST_F(LookupTest, SecondPromptFindsAnotherNode) {
  kit::push_text("river");
  // Two nodes match "river", so two answers of N use up the candidates and bring the prompt back
  // for the next text.
  kit::push_keys({kit::kKeyEnter, kit::key_for('n'), kit::key_for('n')});
  kit::push_text("@312");
  kit::push_keys({kit::kKeyEnter, kit::key_for('y')});
  search_net_listing(0, "");
  EXPECT_EQ(offered_nodes(), (std::vector<int>{12, 45, 312}));
  EXPECT_EQ(orb.destination_node, 312);
  EXPECT_EQ(orb.destination_system, "Harbour Lights");
}

TEST_F(LookupTest, CandidateWindowShowsTheNodeAndFortyCharactersOfTheName) {
  // A name that fills its field of 40 bytes without a NUL; the node's group, speed and route
  // follow it in the record.
  const std::string long_name = "A System Name Of Exactly Forty Letters!!";
  ASSERT_EQ(long_name.size(), 40u);
  use_nodes({{77, "555", "Short"}});
  // The list holds a single record, so offset 15 in the file is the name's offset in that record.
  // The 40 letters run up to offset 55 and leave no byte of the field for a NUL.
  fixture::overwrite_bytes(bbs_->net_file("BBSDATA.NET"), 15, long_name); // system_name
  kit::push_keys({kit::key_for('y')});
  search_net_listing(1, "@77");
  const auto& shots = kit::key_wait_screens();
  ASSERT_EQ(shots.size(), 1u);
  const kit::ScreenShot& shot = shots[0];
  EXPECT_EQ(shot.text(5).substr(12, 23), " Node       System Name");
  // Five columns of number, six blanks and the 40 letters make 51 of the 59 inner columns; eight
  // blanks are left.
  EXPECT_EQ(shot.text(6).substr(11, 59), "   77      " + long_name + "        ");
  EXPECT_EQ(shot.attr(6, 11), 0x1C);
  EXPECT_EQ(shot.text(7).substr(21, 34), kQuestion);
  EXPECT_EQ(shot.attr(7, 21), 0x1B);
  EXPECT_EQ(orb.destination_node, 77);
  EXPECT_EQ(orb.destination_system, long_name);
}

TEST_F(LookupTest, NoMatchShowsTheBoxAndRingsUnlessQuiet) {
  for (int quiet : {0, 1}) {
    SCOPED_TRACE(quiet);
    kit::use_test_backend();
    orb.quiet = static_cast<std::int16_t>(quiet);
    // No name or number contains this text, so the search ends in the box and not in a question.
    search_net_listing(1, "zzz");
    EXPECT_EQ(screens_with("No Match Found!"), 1);
    EXPECT_EQ(kit::bell_count(), quiet == 0 ? 1 : 0);
    EXPECT_EQ(orb.destination_node, 0xFFFF);
    EXPECT_TRUE(kit::screen().trimmed(9).empty()) << "the box is closed";
  }
}

TEST_F(LookupTest, MissingNodeListEndsAPresetLookupAndAsksAgainAtThePrompt) {
  fs::remove(bbs_->net_file("BBSDATA.NET"));
  // The file was removed without the platform layer, so names it remembers from before must go.
  platform::forget_cached_names();
  orb.destination_node = 5;
  search_net_listing(1, "river");
  EXPECT_TRUE(printed("Error 1301!"));
  EXPECT_EQ(orb.destination_node, 0xFFFF);
  EXPECT_EQ(screens_with(kPrompt), 0);

  // The first half has already printed the error. Without a new backend its line could satisfy the
  // check below.
  kit::use_test_backend();
  kit::push_text("x");
  kit::push_keys({kit::kKeyEnter, kit::kKeyEnter});
  search_net_listing(0, "");
  EXPECT_TRUE(printed("Error 1301!"));
  EXPECT_EQ(orb.destination_node, 0xFFFF);
  EXPECT_EQ(screens_with(kPrompt), 3) << "x, Enter, then Enter at the second prompt";
}

TEST_F(LookupTest, F1ListsTheNodesDuringTheLookupOnly) {
  // F1 opens the listing over the prompt, the first Enter closes it, and the second is the blank
  // entry that ends the lookup. Seven nodes fit on one page, so the listing waits once.
  kit::push_keys({kit::kKeyF1, kit::kKeyEnter, kit::kKeyEnter});
  search_net_listing(0, "");
  EXPECT_EQ(screens_with("Network Listing for KESTREL"), 1);
  EXPECT_EQ(orb.destination_node, 0xFFFF);

  kit::push_keys({kit::kKeyF1});
  // The key itself comes back because no action is bound to it any more; a binding left behind
  // would run the listing instead.
  EXPECT_EQ(getxch(), kit::kKeyF1) << "F1 is unbound after the lookup";
}

// Does nothing, as the test just compares its address with the action bound after the lookup.
static void earlier_f1_action() {}

TEST_F(LookupTest, AnEarlierF1BindingComesBackAfterTheLookup) {
  setonkey(kit::kKeyF1, earlier_f1_action, 0);
  kit::push_keys({kit::kKeyEnter});
  search_net_listing(0, "");
  EXPECT_EQ(onkey_action(kit::kKeyF1), earlier_f1_action);
  // Takes the binding away again so that it does not outlast this test.
  setonkey(kit::kKeyF1, nullptr, 0);
}

TEST_F(LookupTest, WithoutKestrelTheLookupLeavesTheNodeAlone) {
  // Selecting the network fails before the lookup clears the node or opens the prompt, so the 77
  // must survive and no key may be waited for.
  bbs_data.net_networks.clear();
  bbs_data.net_num_max = 0;
  orb.destination_node = 77;
  search_net_listing(0, "");
  EXPECT_EQ(orb.destination_node, 77);
  EXPECT_TRUE(kit::key_wait_screens().empty());
}

TEST_F(LookupTest, ListingPagesHoldEighteenNodes) {
  struct Case {
    int nodes;
    int pages;
  };
  // The line count starts at 3 for the heading, and a page ends when it reaches 21, after 18
  // nodes, provided another node follows. So 18 and 36 fill their last page without opening an
  // empty one, and 19 and 37 put a single node on a new page.
  for (const Case c : {Case{1, 1}, Case{18, 1}, Case{19, 2}, Case{36, 2}, Case{37, 3}}) {
    SCOPED_TRACE(c.nodes);
    use_nodes(numbered_nodes(c.nodes));
    // Three keys are enough for the largest case, 37 nodes on three pages.
    kit::push_keys({kit::kKeyEnter, kit::kKeyEnter, kit::kKeyEnter});
    list_nodes();
    const auto& shots = kit::key_wait_screens();
    ASSERT_EQ(static_cast<int>(shots.size()), c.pages);
    for (int page = 0; page < c.pages; ++page) {
      const kit::ScreenShot& shot = shots[static_cast<std::size_t>(page)];
      const bool last = page + 1 == c.pages;
      // With 37 nodes the third page has index 2, starts at node 2 * 18 + 1 = 37 and shows 37 - 36
      // = 1 node.
      const int first = page * 18 + 1;
      const int shown = last ? c.nodes - page * 18 : 18;
      std::string first_node(1, '@');
      first_node += std::to_string(first);
      // The number is padded to six characters, so "@1" is compared with its blanks and cannot
      // pass for "@19".
      first_node.resize(6, ' ');
      EXPECT_EQ(shot.trimmed(3).substr(0, 6), first_node);
      // Column 8 follows the six of the number and two blanks. The text there is padded to 13
      // characters and followed by two more blanks, hence seven blanks after "555-0000".
      EXPECT_EQ(shot.trimmed(3 + shown - 1).substr(8),
                "555-0000       System " + std::to_string(first + shown - 1));
      EXPECT_TRUE(shot.trimmed(3 + shown).empty());
      EXPECT_EQ(shot.contains("Press a key to continue! [ESC] Aborts!"), !last);
      EXPECT_EQ(shot.contains("Press a key to return to main menu!"), last);
    }
    EXPECT_TRUE(kit::screen().trimmed(3).empty()) << "the listing window is closed";
  }
}

TEST_F(LookupTest, ListingHeadingAndLineLayout) {
  list_nodes();
  const auto& shots = kit::key_wait_screens();
  ASSERT_EQ(shots.size(), 1u);
  const kit::ScreenShot& shot = shots[0];
  // 27 characters centred in 80 columns leave 26 before them.
  EXPECT_EQ(shot.trimmed(0), std::string(26, ' ') + "Network Listing for KESTREL");
  EXPECT_EQ(shot.attr(0, 26), 0x0C);
  EXPECT_EQ(shot.trimmed(1), std::string(79, '\xC4'));
  EXPECT_EQ(shot.attr(1, 0), 13);
  EXPECT_EQ(shot.trimmed(4), "@12     555-555-0112   Riverside BBS");
  EXPECT_EQ(shot.attr(4, 0), 11);
  // The seven nodes fill rows 3 to 9. The line breaks before the prompt leave rows 10 and 11
  // empty.
  EXPECT_EQ(shot.trimmed(12), "Press a key to return to main menu!");
  EXPECT_EQ(shot.attr(12, 0), 10);
}

TEST_F(LookupTest, ListingEndsAtEscAndAtTheEndOfAShortFile) {
  use_nodes(numbered_nodes(40));
  // 40 nodes would take three pages, so Esc at the first prompt must stop the listing early and
  // skip the closing prompt.
  kit::push_keys({kit::kKeyEsc});
  show_net_listing();
  EXPECT_EQ(kit::key_wait_screens().size(), 1u);
  EXPECT_EQ(screens_with("Press a key to return to main menu!"), 0);

  // An index that counts 30 nodes for a list of 19: the listing ends after the 19th.
  use_nodes(numbered_nodes(19));
  // 60 bytes of index count as 30 nodes. The first page ends because a 19th node follows; the
  // second must end at the end of the file, not at the count.
  fixture::write_bytes(bbs_->net_file("BBSDATA.IND"), std::vector<std::uint8_t>(60, 0));
  kit::push_keys({kit::kKeyEnter});
  show_net_listing();
  const auto& shots = kit::key_wait_screens();
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(shots[1].trimmed(3).substr(0, 3), "@19");
  EXPECT_TRUE(shots[1].trimmed(4).empty());
  EXPECT_TRUE(shots[1].contains("Press a key to return to main menu!"));
}

TEST_F(LookupTest, ControlBytesOfANodeNeverMoveTheListing) {
  // Every control byte becomes one blank, so the columns keep their width: "Bad", two blanks,
  // "Name", two blanks, "!". A line feed that got through would push the next node below row 4.
  use_nodes({{5, "555\r\n", "Bad\r\nName\a\b!"}, {6, "555", "Next"}});
  list_nodes();
  const auto& shots = kit::key_wait_screens();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].trimmed(3), "@5      555            Bad  Name  !");
  EXPECT_EQ(shots[0].trimmed(4).substr(0, 2), "@6");
  EXPECT_EQ(kit::bell_count(), 0);
}

} // namespace

} // namespace bbsdata
