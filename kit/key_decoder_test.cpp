/*
 * Feeds raw terminal bytes to a KeyDecoder and checks the key codes that come out. TextSource
 * stands in for the terminal and plays pauses without waiting, so the escape delay costs no time.
 * decode collects the keys of a whole byte string, and the large table runs through it; the
 * smaller tests call next_key or key_for directly.
 */
#include "kit/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/window_kit.h"

namespace {

// Bytes of a text, then the end of input. A '|' in the text stands for a pause longer than
// the escape delay (a time-out), so a lone Esc can be told from a sequence.
class TextSource : public kit::ByteSource {
public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  int next_byte(int) override {
    if (at_ >= text_.size()) {
      // Repeats on every later call, since at_ no longer moves.
      return kit::kEndOfInput;
    }
    const char ch = text_[at_++];
    // The cast keeps high bytes positive; as negative numbers they would look like time-outs or
    // the end of input. A '|' cannot be tested as a key through this source.
    return ch == '|' ? kit::kNoKey : static_cast<unsigned char>(ch);
  }

private:
  std::string text_;
  std::size_t at_ = 0;
};

std::vector<int> decode(const std::string& bytes) {
  // One decoder serves the whole text, because a byte pushed back after an Esc belongs to the next
  // key.
  kit::KeyDecoder decoder;
  TextSource source(bytes);
  std::vector<int> keys;
  for (;;) {
    const int key = decoder.next_key(source, -1);
    if (key == kit::kEndOfInput) {
      return keys;
    }
    // A pause that falls between keys is passed over and decoding goes on; only the end of input
    // stops the loop.
    if (key != kit::kNoKey) {
      keys.push_back(key);
    }
  }
}

// The bytes with control and high bytes written as \xNN, for failure messages.
std::string shown(const std::string& bytes) {
  std::string out;
  for (unsigned char ch : bytes) {
    char part[8];
    std::snprintf(part, sizeof part, ch < 0x20 || ch >= 0x7F ? "\\x%02X" : "%c", ch);
    out += part;
  }
  return out;
}

struct SequenceCase {
  const char* terminal;
  std::string bytes;
  std::vector<int> keys;
};

TEST(KeyDecoder, TerminalSequencesGiveThePcKeys) {
  using namespace kit;
  // Key codes are scan code x 256 + character: 'a' is 0x1E61, and Ctrl-A keeps the scan code as
  // 0x1E01. In "27;5;13" the modifier 5 less 1 is 4, the Ctrl bit, and 13 is Enter. When adding a
  // case, note that a C++ \x escape swallows every hex digit after it, so an Esc cannot be
  // followed directly by a letter from a to f.
  const std::vector<SequenceCase> cases = {
      {"xterm", "\x1B[A", {kKeyUp}},
      {"xterm", "\x1B[B", {kKeyDown}},
      {"xterm", "\x1B[C", {kKeyRight}},
      {"xterm", "\x1B[D", {kKeyLeft}},
      {"xterm", "\x1B[H", {kKeyHome}},
      {"xterm", "\x1B[F", {kKeyEnd}},
      {"xterm", "\x1B[5~", {kKeyPgUp}},
      {"xterm", "\x1B[6~", {kKeyPgDn}},
      {"xterm", "\x1BOP", {kKeyF1}},
      {"xterm application mode", "\x1BOA", {kKeyUp}},
      {"xterm application mode", "\x1BOH", {kKeyHome}},
      {"xterm application mode", "\x1BOF", {kKeyEnd}},
      {"xterm ctrl-up", "\x1B[1;5A", {kKeyUp}},
      {"xterm shift-F1", "\x1B[1;2P", {kKeyF1}},
      {"xterm modifyOtherKeys", "\x1B[27;5;13~", {kKeyCtrlEnter}},
      {"CSI u", "\x1B[13;5u", {kKeyCtrlEnter}},
      {"tmux/screen", "\x1B[1~", {kKeyHome}},
      {"tmux/screen", "\x1B[4~", {kKeyEnd}},
      {"tmux/screen", "\x1BOP", {kKeyF1}},
      {"linux console", "\x1B[[A", {kKeyF1}},
      {"linux console", "\x1B[1~", {kKeyHome}},
      {"linux console", "\x1B[4~", {kKeyEnd}},
      {"rxvt", "\x1B[11~", {kKeyF1}},
      {"rxvt", "\x1B[7~", {kKeyHome}},
      {"rxvt", "\x1B[8~", {kKeyEnd}},
      {"control bytes",
       "\r\n\t\x08\x7F",
       {kKeyEnter, kKeyCtrlEnter, kKeyTab, kKeyBackspace, kKeyBackspace}},
      {"ctrl letters", "\x01\x1A", {0x1E01, 0x2C1A}},
      {"letters and digits", "aZ0 ", {0x1E61, 0x2C5A, 0x0B30, 0x3920}},
      {"lone Esc at the end", "\x1B", {kKeyEsc}},
      {"lone Esc, then a pause", "\x1B|a", {kKeyEsc, 0x1E61}},
      {"Esc Esc", "\x1B\x1B|", {kKeyEsc, kKeyEsc}},
      {"Alt-x is Esc then x", "\x1Bx", {kKeyEsc, 0x2D78}},
      {"keys in a row", "\x1B[Ab\x1B[B", {kKeyUp, 0x3062, kKeyDown}},
      {"UTF-8 e acute is CP437 0x82", "\xC3\xA9", {0x82}},
      {"UTF-8 box line is CP437 0xC4", "\xE2\x94\x80", {0xC4}},
      {"UTF-8 without a CP437 glyph is dropped", "\xE2\x82\xAC", {}},
      {"unknown sequence is dropped", "\x1B[99~x", {0x2D78}},
      {"cut-off sequence is dropped", "\x1B[1|x", {0x2D78}},
      {"stray continuation byte is dropped", "\x80q", {0x1071}},
  };
  // A dropped sequence must not take the next key with it, which is why several of those cases end
  // in a letter that has to come out.
  for (const SequenceCase& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << c.terminal << ": " << shown(c.bytes);
  }
}

TEST(KeyDecoder, TerminalsOwnSequencesAreAdded) {
  kit::KeyDecoder decoder;
  // No built-in table has the final byte 'z', so control_sequence falls back to the added
  // sequences, comparing all the bytes from the Esc on.
  decoder.add_sequence("\x1B[200z", kit::kKeyF1);
  TextSource source("\x1B[200z");
  EXPECT_EQ(decoder.next_key(source, -1), kit::kKeyF1);
}

TEST(KeyDecoder, NothingInTimeIsNoKey) {
  kit::KeyDecoder decoder;
  TextSource source("|");
  // The time-out passes through as kNoKey and leaves nothing behind, so the second call reads on
  // and meets the end.
  EXPECT_EQ(decoder.next_key(source, 0), kit::kNoKey);
  EXPECT_EQ(decoder.next_key(source, 0), kit::kEndOfInput);
}

TEST(KeyDecoder, PrintableCharactersCarryTheirScanCodes) {
  EXPECT_EQ(kit::key_for('a'), 0x1E61);
  EXPECT_EQ(kit::key_for('A'), 0x1E41);
  EXPECT_EQ(kit::key_for('1'), 0x0231);
  EXPECT_EQ(kit::key_for('?'), 0x353F);
  // Characters from 0x80 up have no scan code, so the high byte is 0.
  EXPECT_EQ(kit::key_for(0x82), 0x0082);
}

} // namespace
