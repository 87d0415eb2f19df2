// orb at a terminal that cannot place the cursor (TERM=dumb), where the menus come out as
// plain lines: every list, picker and listing the menus reach prints its header, its entries
// and a prompt that names its keys, and the keys it names work.
#include "e2e/terminal_test.h"

#include <thread>

namespace {

using e2e::OrbInTerminal;
using e2e::OrbStart;
using namespace std::chrono_literals;

// What orb wrote to the terminal, read in order: each expected text must come after the one
// found before it.
class Transcript {
public:
  // Keeps only a reference and starts searching at byte 0 of the recorded output, so orb must be
  // declared before the transcript and outlive it, as it does in each test here.
  explicit Transcript(const OrbInTerminal& orb) : orb_(orb) {}

  // Waits until the text comes after the last one found and moves past it.
  ::testing::AssertionResult next(const std::string& text) {
    // Declared outside the lambda because the position found by the last poll is needed after the
    // polling ends, to move from_.
    std::size_t at = std::string::npos;
    // The output is fetched anew on each try because orb may still be writing. The search starts
    // at from_, so a prompt that was printed earlier and already passed cannot satisfy a later
    // wait for the same words.
    const bool found = e2e::poll_until(
        [&] {
          at = orb_.output().find(text, from_);
          return at != std::string::npos;
        },
        e2e::TmuxTerminal::kWait);
    // On failure from_ stays where it was, and the message shows what was printed after the last
    // text found instead of the whole session.
    if (!found) {
      return ::testing::AssertionFailure() << "not printed next: " << text << "\nafter:\n"
                                           << orb_.output().substr(from_);
    }
    // Moving past the whole match keeps one printed text from being counted twice: a text of 4
    // bytes found at 100 makes the next search start at 104.
    from_ = at + text.size();
    return ::testing::AssertionSuccess();
  }

  // The texts in order.
  ::testing::AssertionResult in_order(const std::vector<std::string>& texts) {
    // Other output may stand between two of the texts, since only their order counts. Each next
    // has its own waiting time, and the texts found before a failure stay passed.
    for (const std::string& text : texts) {
      ::testing::AssertionResult printed = next(text);
      if (!printed) {
        return printed;
      }
    }
    return ::testing::AssertionSuccess();
  }

  // Nothing printed since the last text found holds this one.
  ::testing::AssertionResult not_since(const std::string& text) const {
    // Looks once at what has been printed so far and neither waits nor moves from_. Call it after
    // a next for something orb prints later, or the unwanted text may simply not have arrived yet.
    const std::string since = orb_.output().substr(from_);
    if (since.find(text) == std::string::npos) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "printed: " << text << "\nin:\n" << since;
  }

private:
  const OrbInTerminal& orb_;
  // Byte offset just past the last text found. Only next changes it, and it never goes back.
  std::size_t from_ = 0;
};

// Printed whenever a menu is ready for a letter, which is how the tests know that a command has
// ended and the menu is back.
constexpr const char* kMenuPrompt = "Type a letter (Esc leaves this menu):";
// Comes after each page and again after the viewer's notices, so finding it means the viewer is
// waiting for a key.
constexpr const char* kViewerPrompt =
    "[ENTER] To Continue, [PgUp, PgDn, HOME, END] To Scroll, [ESC] To Abort!";
// Follows the entries of a picker. The line "Bar on:" comes after it and is printed again for each
// move, because a dumb terminal cannot show a highlighted entry.
constexpr const char* kPickerKeys =
    "Move: arrows, PgUp, PgDn, Home, End, first letter.  Enter chooses, Esc quits.";
// The rule of the listings as UTF-8: 79 horizontal lines.
std::string rule() {
  // The character takes three bytes in UTF-8, so it is appended as a string and not as a char. The
  // result is 79 characters but 237 bytes, and Transcript compares and counts bytes.
  std::string line;
  for (int i = 0; i < 79; ++i) {
    line += "\u2500";
  }
  return line;
}

// Each test starts orb with dumb(), waits for the main menu through a Transcript, and then
// alternates press with next or in_order, so that a key is sent only when the question it answers
// has been printed.
class LineModeListsTest : public e2e::TerminalTest<> {
protected:
  // TERM=dumb brings out the plain lines, and record_output is what gives Transcript the whole run
  // to search, including text that has scrolled off the pane.
  static OrbStart dumb() { return {.environment = {{"TERM", "dumb"}}, .record_output = true}; }

  // Types the keys one after the other, each once orb has printed what comes before it.
  static void press(const OrbInTerminal& orb, const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      // Nothing is checked between the keys of one call, so the pause gives orb time to open the
      // next menu. The keys r, l, f therefore take at least 600 ms.
      std::this_thread::sleep_for(200ms);
      // Keys go by their tmux names, such as Enter, PPage for PgUp and NPage for PgDn, while a
      // plain letter stands for itself.
      orb.terminal().key(key);
    }
  }
};

TEST_F(LineModeListsTest, ViewFileListPicksAListAndShowsItsPages) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, dumb());
  ASSERT_TRUE(orb.started());
  Transcript out(orb);
  ASSERT_TRUE(out.next(kMenuPrompt));
  press(orb, {"r", "v"});
  // The bar starts on the first entry, which is the parent directory and not a list. The moves
  // below count from there.
  ASSERT_TRUE(out.in_order({"L*.FTS", "..\\", "L1.FTS", "L12.FTS", kPickerKeys, "Bar on: ..\\"}));
  // A letter moves the bar to the first entry that begins with it, here from the parent directory
  // to L1.FTS, without choosing it.
  press(orb, {"l"});
  ASSERT_TRUE(out.next("Bar on: L1.FTS"));
  press(orb, {"Right"});
  ASSERT_TRUE(out.next("Bar on: L12.FTS"));
  press(orb, {"Home"});
  ASSERT_TRUE(out.next("Bar on: ..\\"));
  press(orb, {"End"});
  ASSERT_TRUE(out.next("Bar on: L12.FTS"));
  press(orb, {"Enter"});
  // Of the lists in the picker only the chosen one may open: its name stands in the header,
  // followed by the rule, its entries and the keys.
  ASSERT_TRUE(out.in_order({"L12.FTS             Page 1 of 1", rule(),
                            "UNZIP   .EXE  31000 Unpacker", "BACKUP  .ZIP", kViewerPrompt}));
  // The list has a single page, so PgUp and PgDn both have nowhere to go. Each must say so and
  // then print the prompt again, or the user would not know that the viewer is still waiting.
  press(orb, {"PPage"});
  ASSERT_TRUE(out.in_order({"Top Of File!", kViewerPrompt}));
  press(orb, {"NPage"});
  ASSERT_TRUE(out.in_order({"End of File!", kViewerPrompt}));
  // F1 requests a file from the list's node; afterwards the viewer's prompt is printed again.
  press(orb, {"F1"});
  ASSERT_TRUE(out.next("Filename To Request :"));
  press(orb, {"Escape"});
  ASSERT_TRUE(out.next(kViewerPrompt));
  // The first Escape left only the filename question. This second one leaves the viewer, and the
  // Request menu is printed again.
  press(orb, {"Escape"});
  ASSERT_TRUE(out.in_order({"[V]iew  File List", kMenuPrompt}));
  e2e::quit_from_the_menus(orb);
}

TEST_F(LineModeListsTest, TheNodeListingShowsItsHeaderOnEveryPage) {
  fixture::BbsPlan plan = fixture::standard_bbs();
  // Adds the 14 nodes 3000 to 3013 to the 7 of the standard BBS, just enough to push the listing
  // over one page.
  for (std::uint16_t node = 3000; node < 3014; ++node) {
    plan.nodes.push_back({node, "555-555-" + std::to_string(node), "Node " + std::to_string(node)});
  }
  fixture::FixtureBbs bbs(plan); // 21 nodes: 18 on the first page, 3 on the second
  const OrbInTerminal orb(bbs, dumb());
  ASSERT_TRUE(orb.started());
  Transcript out(orb);
  ASSERT_TRUE(out.next(kMenuPrompt));
  press(orb, {"m", "l"});
  // The 7 standard nodes and 3000 to 3010 make the 18 lines of the first page, so @3010 is its
  // last entry and @3011 the first of the second page.
  ASSERT_TRUE(
      out.in_order({"Network Listing for KESTREL", rule(), "@1      555-555-0001   Kestrel Central",
                    "@3010", "Press a key to continue! [ESC] Aborts!"}));
  EXPECT_TRUE(out.not_since("@3011"));
  press(orb, {"x"});
  // The header must be printed again with the second page. The last page ends with another prompt,
  // since there is nothing left to abort.
  ASSERT_TRUE(out.in_order({"Network Listing for KESTREL", rule(), "@3011", "@3013",
                            "Press a key to return to main menu!"}));
  press(orb, {"x"});
  ASSERT_TRUE(out.in_order({"[L]ist Kestrel Nodes", kMenuPrompt}));
  // Esc on the first page ends the listing there.
  press(orb, {"l"});
  // The Maintenance menu is still open after the first listing, so its own letter is enough to
  // start the second.
  ASSERT_TRUE(out.next("Press a key to continue! [ESC] Aborts!"));
  press(orb, {"Escape"});
  ASSERT_TRUE(out.next(kMenuPrompt));
  EXPECT_TRUE(out.not_since("@3011"));
  e2e::quit_from_the_menus(orb);
}

TEST_F(LineModeListsTest, TheNodeLookupListsOnF1AndOffersEachCandidate) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, dumb());
  ASSERT_TRUE(orb.started());
  Transcript out(orb);
  ASSERT_TRUE(out.next(kMenuPrompt));
  press(orb, {"r", "l", "f"});
  ASSERT_TRUE(out.in_order(
      {"Enter BBS Name, Partial Name, or Node #", "A Blank Entry Quits - F1 Lists all nodes"}));
  // F1 shows all nodes in the middle of the question. Leaving the listing must bring back the same
  // question and not the menu.
  press(orb, {"F1"});
  ASSERT_TRUE(out.in_order({"Network Listing for KESTREL", rule(), "Riverside BBS",
                            "Starlight Express", "Press a key to return to main menu!"}));
  press(orb, {"x"});
  ASSERT_TRUE(out.next(">")) << "the lookup's prompt again";
  // The number is matched by its beginning: @12 offers 12, then 120, then 1200, and skips 312,
  // which only ends in 12.
  orb.terminal().type("@12");
  press(orb, {"Enter"});
  // The run of spaces after the number belongs to the expected text, so that the entry for 12
  // cannot be mistaken for 120 or 1200.
  ASSERT_TRUE(out.in_order(
      {"Node       System Name", "12      Riverside BBS", "Is This The Node You Want? (Y/N/Q)"}));
  press(orb, {"n"});
  ASSERT_TRUE(out.next("120      The Night Owl"));
  press(orb, {"n"});
  ASSERT_TRUE(out.in_order({"Node       System Name", "1200      Copper Kettle BBS",
                            "Is This The Node You Want? (Y/N/Q)"}));
  press(orb, {"y"});
  ASSERT_TRUE(out.next("File List Request Sent To @1200!"));
  ASSERT_TRUE(out.next(kMenuPrompt));
  e2e::quit_from_the_menus(orb);
  const auto packets = bbs.packets();
  ASSERT_TRUE(packets.has_value());
  // Two candidates were declined on the way. One packet, addressed to 1200, shows that only the
  // accepted node was asked.
  ASSERT_EQ(packets->size(), 1U);
  EXPECT_EQ(packets->front().header.to_node, 1200);
}

TEST_F(LineModeListsTest, TheReceivedListsTablePagesAndChooses) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, dumb());
  ASSERT_TRUE(orb.started());
  Transcript out(orb);
  ASSERT_TRUE(out.next(kMenuPrompt));
  // One page of the table, used three times below. Spelling and brackets are those orb prints, so
  // they must not be tidied here alone.
  const std::vector<std::string> table = {
      "[ BBS File Listings Availible To Update On Kestrel Test BBS ]",
      "[A] L1.FTS",
      "Kestrel Central",
      "[B] L12.FTS",
      "Riverside BBS",
      "[Choose A List [A-B], [SPACE] for more, [X] to quit."};
  press(orb, {"r", "l", "o"});
  ASSERT_TRUE(out.in_order(table));
  press(orb, {"Space"});
  ASSERT_TRUE(out.in_order(table)) << "SPACE shows the (only) page again";
  // The letters belong to the rows of the table and not to the file names: b is the second row,
  // L12.FTS from node 12.
  press(orb, {"b"});
  ASSERT_TRUE(out.in_order({"File List for @12 is", "Request This File?"}));
  press(orb, {"n"});
  ASSERT_TRUE(out.next(kMenuPrompt));
  // Declining the request went back to the Lists menu, so o alone opens the table again.
  press(orb, {"o"});
  ASSERT_TRUE(out.in_order(table));
  press(orb, {"x"});
  ASSERT_TRUE(out.next(kMenuPrompt));
  e2e::quit_from_the_menus(orb);
  const auto packets = bbs.packets();
  // An empty list of packets and an unreadable one are different results. The optional must hold a
  // value before its emptiness means that nothing was requested.
  ASSERT_TRUE(packets.has_value());
  EXPECT_TRUE(packets->empty()) << "nothing requested";
}

// The FDL listings, from their menu items and from F1 in the FDL prompts; after a listing
// that F1 showed, the prompt is printed again.
TEST_F(LineModeListsTest, TheFdlListingsShowTheirHeaderEntriesAndKeys) {
  // One way to reach a listing: the keys from the main menu, the title and one entry it must show,
  // and the prompt that must return when it closes.
  struct Case {
    std::vector<std::string> keys;
    const char* header;
    const char* entry;
    const char* prompt_again; // "" for a menu item
  };
  const Case cases[] = {
      {{"f", "v"}, "File: C:\\BBS\\KESTREL\\SUBS.FDL", "300  ORB Releases  @1234", ""},
      {{"m", "f"}, "File: C:\\BBS\\KESTREL\\SUBS.FDL", "300  ORB Releases  @1234", ""},
      {{"f", "a", "F1"},
       "File: C:\\BBS\\KESTREL\\SUBS.FDL",
       "200  DOS Utilities  @12",
       "FDL Type To Add :"},
      {{"f", "d", "F1"}, "Subscribed FDLs             Page 1 of 1", "100", "FDL Type To Drop :"},
      {{"f", "m", "u", "F1"}, "Hosted FDLs             Page 1 of 1", "300", "Which FDL? :"},
      {{"f", "m", "p", "F1"}, "Hosted FDLs             Page 1 of 1", "300", "Which FDL? :"},
      {{"f", "m", "h", "F1"},
       "File: C:\\BBS\\KESTREL\\SUBS.FDL",
       "100  KESTREL News and Notices  @1",
       "FDL Type To Host :"},
  };
  // Each case gets its own BBS and its own orb, so every key path starts from the main menu and
  // nothing carries over.
  for (const Case& c : cases) {
    // Several cases share a title, so the trace adds the last key, which tells a menu item from F1
    // in a prompt.
    SCOPED_TRACE(c.header + std::string(" from ") + c.keys.back());
    fixture::FixtureBbs bbs;
    const OrbInTerminal orb(bbs, dumb());
    ASSERT_TRUE(orb.started());
    Transcript out(orb);
    ASSERT_TRUE(out.next(kMenuPrompt));
    press(orb, c.keys);
    ASSERT_TRUE(out.in_order({c.header, rule(), c.entry, kViewerPrompt}));
    press(orb, {"Escape"});
    // A listing opened with F1 lies over a prompt, which needs an Escape of its own before the
    // menu returns. A listing opened from a menu item returns to the menu directly.
    if (*c.prompt_again != '\0') {
      ASSERT_TRUE(out.next(c.prompt_again));
      press(orb, {"Escape"});
    }
    ASSERT_TRUE(out.next(kMenuPrompt));
    e2e::quit_from_the_menus(orb);
  }
}

TEST_F(LineModeListsTest, TheSendFormsBrowseDrivesInPlainLines) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, dumb());
  ASSERT_TRUE(orb.started());
  Transcript out(orb);
  ASSERT_TRUE(out.next(kMenuPrompt));
  press(orb, {"s", "s"});
  ASSERT_TRUE(out.next("BBS To Send To  :"));
  orb.terminal().type("RIVERSIDE");
  press(orb, {"Enter"});
  ASSERT_TRUE(out.next("Is This The Node You Want? (Y/N/Q)"));
  press(orb, {"y"});
  ASSERT_TRUE(out.next("Enter FULL Path and Filename.  <?> To Browse"));
  orb.terminal().type("?");
  press(orb, {"Enter"});
  ASSERT_TRUE(out.in_order({"Availible Drives", "Choose One:"}));
  press(orb, {"c"});
  // The root of the drive has no parent entry, so the bar starts on the first directory. One level
  // down it starts on the parent entry, and a letter is needed to reach FILES.
  ASSERT_TRUE(out.in_order({"C:\\*.*", "BBS\\", kPickerKeys, "Bar on: BBS\\"}));
  press(orb, {"Enter"});
  ASSERT_TRUE(out.in_order({"C:\\BBS\\*.*", "..\\", "FILES\\", kPickerKeys, "Bar on: ..\\"}));
  press(orb, {"f"});
  ASSERT_TRUE(out.next("Bar on: FILES\\"));
  press(orb, {"Enter"});
  ASSERT_TRUE(out.in_order({"C:\\BBS\\FILES\\*.*", "GENERAL\\", kPickerKeys}));
  press(orb, {"g"});
  ASSERT_TRUE(out.next("Bar on: GENERAL\\"));
  press(orb, {"Enter"});
  ASSERT_TRUE(out.in_order({"C:\\BBS\\FILES\\GENERAL\\*.*", "FOO.ZIP", kPickerKeys}));
  press(orb, {"f"});
  ASSERT_TRUE(out.next("Bar on: FOO.ZIP"));
  press(orb, {"Enter"});
  ASSERT_TRUE(out.next("File To Send    : C:\\BBS\\FILES\\GENERAL\\FOO.ZIP"));
  // The two Enters leave the description and the user blank, so the confirmation names the node
  // alone and no user number.
  press(orb, {"Enter", "Enter"});
  ASSERT_TRUE(out.next("File FOO.ZIP Sent To @12!"));
  ASSERT_TRUE(out.next(kMenuPrompt));

  // Send File to FDL browses the same way; Esc in the picker asks for the drive again.
  press(orb, {"d"});
  ASSERT_TRUE(out.next("Which FDL? :"));
  orb.terminal().type("300");
  press(orb, {"Enter"});
  ASSERT_TRUE(out.next("Enter FULL Path and Filename.  <?> To Browse"));
  orb.terminal().type("?");
  // The c answers the drive question that the ? brings up.
  press(orb, {"Enter", "c"});
  ASSERT_TRUE(out.in_order({"C:\\*.*", "BBS\\", kPickerKeys, "Bar on: BBS\\"}));
  press(orb, {"Escape"});
  ASSERT_TRUE(out.in_order({"Availible Drives", "Choose One:"}));
  // Space is no drive letter, so the browse is given up. The error waits for a key before the menu
  // returns.
  press(orb, {"Space"});
  ASSERT_TRUE(out.next("[ Error ] Aborted"));
  press(orb, {"x"});
  ASSERT_TRUE(out.next(kMenuPrompt));
  e2e::quit_from_the_menus(orb);
  // Only the first form was completed, so the sender must have been given exactly that one job and
  // none from the aborted form for the FDL.
  ASSERT_TRUE(e2e::the_one_job(bbs, "C:\\BBS\\FILES\\GENERAL\\FOO.ZIP").has_value());
}

TEST_F(LineModeListsTest, TheDirlistEditorShowsEachEntryAndWhereTheCursorIs) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, dumb());
  ASSERT_TRUE(orb.started());
  Transcript out(orb);
  ASSERT_TRUE(out.next(kMenuPrompt));
  // The four entries are one text with their line ends, so they must be printed directly below
  // each other. The mark before the last line shows where the cursor is, as no bar can be drawn.
  const std::vector<std::string> page = {"Editing DIRLIST.FTS - Page 1 of 1",
                                         rule(),
                                         "[S] Sysop Uploads\r\n[R] General Files\r\n"
                                         "[R] KESTREL Files\r\n[-] Private Files\r\n",
                                         "Arrow Keys Move.  PgUp/PgDn for Next Screen",
                                         "S = Sysop   R = Regular   [SPACE] = Skip   Q = Quit",
                                         "\u00BB[S] Sysop Uploads"};
  press(orb, {"m", "d"});
  ASSERT_TRUE(out.in_order(page));
  press(orb, {"Down"});
  ASSERT_TRUE(out.next("\u00BB[R] General Files"));
  // Setting a class prints the line again with the new letter and leaves the cursor where it is.
  press(orb, {"s"});
  ASSERT_TRUE(out.next("\u00BB[S] General Files"));
  press(orb, {"Up"});
  ASSERT_TRUE(out.next("\u00BB[S] Sysop Uploads"));
  // There is only one page, so PgDn prints it anew, now with the changed class and with the cursor
  // on its first entry.
  press(orb, {"NPage"});
  ASSERT_TRUE(out.in_order(
      {"Editing DIRLIST.FTS - Page 1 of 1", "[S] General Files", "\u00BB[S] Sysop Uploads"}));
  press(orb, {"q"});
  ASSERT_TRUE(out.next("Save Changes?"));
  press(orb, {"y"});
  ASSERT_TRUE(out.next(kMenuPrompt));
  e2e::quit_from_the_menus(orb);
  const std::string dirlist = fixture::read_text(bbs.net_file("DIRLIST.FTS"));
  // GENERAL was a regular directory before. Finding it directly after UBSYSOP under !SYSOP shows
  // that the change made with s reached the file.
  EXPECT_NE(dirlist.find("!SYSOP\r\nUBSYSOP\r\nGENERAL\r\n"), std::string::npos) << dirlist;
}

TEST_F(LineModeListsTest, TheDirectoryListingOfTheHandlerEditorShowsOnF1) {
  fixture::FixtureBbs bbs;
  const OrbInTerminal orb(bbs, dumb());
  ASSERT_TRUE(orb.started());
  Transcript out(orb);
  ASSERT_TRUE(out.next(kMenuPrompt));
  press(orb, {"m", "c"});
  ASSERT_TRUE(out.next("Main BBS Directory.  MANDATORY!"));
  press(orb, {"F1"});
  // Directories are numbered from 0, so the last of the four has number 3.
  ASSERT_TRUE(out.in_order({"Directory Listing for Kestrel Test BBS",
                            " Num  Directory Name                  Filename  Path", rule(),
                            "   0  Sysop Uploads", "   3  Private Files",
                            "Press a key to return to main menu!"}));
  press(orb, {"x"});
  ASSERT_TRUE(out.next("Main BBS Directory.  MANDATORY!")) << "the field's help again";
  press(orb, {"Escape"});
  ASSERT_TRUE(out.next(kMenuPrompt));
  e2e::quit_from_the_menus(orb);
}

} // namespace
