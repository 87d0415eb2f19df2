/*
 * Checks the text helpers and the date and time texts against tables of inputs and expected
 * results. Each row of the first table goes through stridel, strisrep and striinc, with stridel
 * tried on both a string and a char buffer, so that its two forms must agree. The clock rows pass
 * fixed values to date_text and time_text, which keeps them independent of the current time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/kit_clock.h"
#include "kit/window_kit.h"

namespace {

struct TextCase {
  std::string text;
  std::string part;
  std::string replacement;
  std::string deleted;  // stridel
  std::string replaced; // strisrep
  int found;            // striinc: offset, -1 for none
};

TEST(KitTexts, FirstOccurrenceIgnoringCase) {
  // The rows also cover a match in the other case, a part longer than the text, an empty part and
  // an empty text. In "aAa" the part "aa" matches at 0, and only that one match is removed or
  // replaced.
  const std::vector<TextCase> cases = {
      {"-L1234", "-", "/", "L1234", "/L1234", 0},
      {"file-name-x", "-", "/", "filename-x", "file/name-x", 4},
      {"/l12 /L34", "/L", "", "12 /L34", "12 /L34", 0},
      {"Riverside BBS", "RIVER", "Lake", "side BBS", "Lakeside BBS", 0},
      {"abc", "abcd", "x", "abc", "abc", -1},
      {"abc", "", "x", "abc", "abc", -1},
      {"", "a", "x", "", "", -1},
      {"aAa", "aa", "b", "a", "ba", 0},
  };
  for (const TextCase& c : cases) {
    std::string deleted = c.text;
    EXPECT_EQ(stridel(deleted, c.part), c.deleted) << c.text << " - " << c.part;
    // stridel edits in place, so it needs a writable copy, and the NUL is added by hand because
    // the string's range leaves it out.
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    EXPECT_STREQ(stridel(buffer.data(), c.part.c_str()), c.deleted.c_str()) << c.text;
    std::string replaced = c.text;
    EXPECT_EQ(strisrep(replaced, c.part, c.replacement), c.replaced) << c.text << " " << c.part;
    const char* at = striinc(c.text.c_str(), c.part.c_str());
    // The row with an empty part goes to neither branch: its -1 fits the two editing functions,
    // but striinc returns the start of the text for it.
    if (c.found < 0 && !c.part.empty()) {
      EXPECT_EQ(at, nullptr) << c.text << " / " << c.part;
    } else if (c.found >= 0) {
      EXPECT_EQ(at, c.text.c_str() + c.found) << c.text << " / " << c.part;
    }
  }
}

TEST(KitTexts, StrisrepOnABufferKeepsTheTextWhenTheResultWouldNotFit) {
  char fits[8] = "a-b";
  EXPECT_STREQ(strisrep(fits, sizeof fits, "-", "/"), "a/b");
  char exact[8] = "a-b";
  EXPECT_STREQ(strisrep(exact, sizeof exact, "-", "12345"), "a12345b") << "7 bytes and NUL fit";
  // Six digits make an 8-character result, which leaves no byte for the NUL in a buffer of 8, so
  // the text must stay unchanged.
  char tight[8] = "a-b";
  EXPECT_STREQ(strisrep(tight, sizeof tight, "-", "123456"), "a-b");
}

TEST(KitTexts, StrtrimCutsTrailingBlanksOnly) {
  // In the last row only the final space goes, because the tab before it ends the trimming.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ab  ", "ab"}, {"  ab", "  ab"}, {"    ", ""}, {"", ""}, {"a b \t ", "a b \t"}};
  for (const auto& [text, trimmed] : cases) {
    std::string s = text;
    EXPECT_EQ(strtrim(s), trimmed) << '"' << text << '"';
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    EXPECT_STREQ(strtrim(buffer.data()), trimmed.c_str()) << '"' << text << '"';
  }
}

struct ClockCase {
  int month, day, year, hour, minute;
  const char* date;
  const char* time;
};

TEST(KitTexts, DateAndTimeFormatThree) {
  // The rows include midnight, noon and the last minute before each, where the hour and the letter
  // change, and values below 10 that need a leading zero in the minute or year.
  const std::vector<ClockCase> cases = {
      {2, 18, 1997, 14, 5, "2/18/97", "2:05p"}, {12, 1, 2005, 0, 30, "12/1/05", "12:30a"},
      {1, 1, 2000, 12, 0, "1/1/00", "12:00p"},  {10, 31, 1999, 23, 59, "10/31/99", "11:59p"},
      {7, 4, 2024, 9, 7, "7/4/24", "9:07a"},    {3, 9, 2010, 11, 59, "3/9/10", "11:59a"},
  };
  for (const ClockCase& c : cases) {
    EXPECT_EQ(kit::date_text(c.month, c.day, c.year, 3), c.date) << c.date;
    EXPECT_EQ(kit::time_text(c.hour, c.minute, 3), c.time) << c.hour << ":" << c.minute;
  }
  EXPECT_EQ(kit::date_text(2, 18, 1997, 1), "");
  EXPECT_EQ(kit::time_text(14, 5, 0), "");
  // These two read the real clock, so only the form of the result can be checked.
  EXPECT_FALSE(sysdate(3).empty());
  EXPECT_NE(systime(3).find(':'), std::string::npos);
  EXPECT_STRNE(cxlver(), "");
}

} // namespace
