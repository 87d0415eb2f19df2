#include "kit/key_decoder.h"

#include <array>
#include <utility>

#include "kit/cp437_glyphs.h"
#include "kit/window_kit.h"

namespace kit {
namespace {

constexpr int kSkip = -3; // bytes that made no key

// PC scan codes of the printable ASCII characters (US layout; shifted characters share the
// scan code of their key).
constexpr std::array<unsigned char, 128> kScanCodes = [] {
  std::array<unsigned char, 128> codes{};
  auto set = [&codes](const char* chars, unsigned char scan) {
    for (const char* p = chars; *p != '\0'; ++p) {
      codes[static_cast<unsigned char>(*p)] = scan;
    }
  };
  // A row of letter keys, lower and upper case, with consecutive scan codes from `first`.
  auto letters = [&codes](const char* row, unsigned char first) {
    for (int i = 0; row[i] != '\0'; ++i) {
      codes[static_cast<unsigned char>(row[i])] = static_cast<unsigned char>(first + i);
      codes[static_cast<unsigned char>(row[i] - 'a' + 'A')] = static_cast<unsigned char>(first + i);
    }
  };
  set("1!", 0x02);
  set("2@", 0x03);
  set("3#", 0x04);
  set("4$", 0x05);
  set("5%", 0x06);
  set("6^", 0x07);
  set("7&", 0x08);
  set("8*", 0x09);
  set("9(", 0x0A);
  set("0)", 0x0B);
  set("-_", 0x0C);
  set("=+", 0x0D);
  letters("qwertyuiop", 0x10);
  set("[{", 0x1A);
  set("]}", 0x1B);
  letters("asdfghjkl", 0x1E);
  set(";:", 0x27);
  set("'\"", 0x28);
  set("`~", 0x29);
  set("\\|", 0x2B);
  letters("zxcvbnm", 0x2C);
  set(",<", 0x33);
  set(".>", 0x34);
  set("/?", 0x35);
  set(" ", 0x39);
  return codes;
}();

// Single control bytes.
struct ControlByte {
  int byte;
  int key;
};
constexpr ControlByte kControlBytes[] = {
    {0x0D, kKeyEnter},
    {0x0A, kKeyCtrlEnter}, // Ctrl-J, which some terminals send for Ctrl-Enter
    {0x09, kKeyTab},
    {0x08, kKeyBackspace},
    {0x7F, kKeyBackspace}, // most terminals send DEL for Backspace
};

// CSI sequences ending in a letter: Esc [ (parameters) final. Modifier parameters are
// ignored, so Ctrl-Up is Up.
struct FinalLetter {
  char final_byte;
  int key;
};
constexpr FinalLetter kCsiLetters[] = {
    {'A', kKeyUp},   {'B', kKeyDown}, {'C', kKeyRight}, {'D', kKeyLeft},
    {'H', kKeyHome}, {'F', kKeyEnd},  {'P', kKeyF1}, // xterm Home/End, F1 with modifiers
};

// SS3 sequences: Esc O letter (xterm application mode, F1 of xterm and tmux).
constexpr FinalLetter kSs3Letters[] = {
    {'A', kKeyUp},   {'B', kKeyDown}, {'C', kKeyRight}, {'D', kKeyLeft},
    {'H', kKeyHome}, {'F', kKeyEnd},  {'P', kKeyF1},    {'M', kKeyEnter},
};

// Esc [ number ~ (vt220 style: tmux, screen, the Linux console, rxvt).
struct TildeNumber {
  int number;
  int key;
};
constexpr TildeNumber kTildeNumbers[] = {
    {1, kKeyHome}, {7, kKeyHome}, // tmux and screen; rxvt
    {4, kKeyEnd},  {8, kKeyEnd},  {5, kKeyPgUp}, {6, kKeyPgDn}, {11, kKeyF1}, // rxvt, PuTTY
    {12, 0x3C00},  {13, 0x3D00},  {14, 0x3E00},  {15, 0x3F00},
};

// Esc [ [ letter: the Linux console's F1-F5.
constexpr FinalLetter kLinuxConsoleLetters[] = {
    {'A', kKeyF1}, {'B', 0x3C00}, {'C', 0x3D00}, {'D', 0x3E00}, {'E', 0x3F00},
};

// Keys reported by character code with modifiers (Esc [ 27 ; mod ; code ~ of xterm's
// modifyOtherKeys, Esc [ code ; mod u of the CSI u protocol).
int coded_key(int code, int modifiers) {
  const bool ctrl = modifiers > 1 && ((modifiers - 1) & 4) != 0;
  switch (code) {
  case 13:
    return ctrl ? kKeyCtrlEnter : kKeyEnter;
  case 9:
    return kKeyTab;
  case 27:
    return kKeyEsc;
  case 8:
  case 127:
    return kKeyBackspace;
  default:
    return code > 0x20 && code < 0x7F ? key_for(static_cast<unsigned char>(code)) : kSkip;
  }
}

template <typename Table> int find_letter(const Table& table, int byte) {
  for (const auto& entry : table) {
    if (entry.final_byte == byte) {
      return entry.key;
    }
  }
  return kSkip;
}

} // namespace

int key_for(unsigned char ch) {
  const int scan = ch < 0x80 ? kScanCodes[ch] : 0;
  return scan * 256 + ch;
}

void KeyDecoder::add_sequence(std::string bytes, int key) {
  if (!bytes.empty()) {
    extra_.emplace_back(std::move(bytes), key);
  }
}

int KeyDecoder::lookup_extra(const std::string& bytes) const {
  for (const auto& [sequence, key] : extra_) {
    if (sequence == bytes) {
      return key;
    }
  }
  return kSkip;
}

int KeyDecoder::next_byte(ByteSource& in, int timeout_ms) {
  if (!pushed_back_.empty()) {
    const int byte = pushed_back_.front();
    pushed_back_.pop_front();
    return byte;
  }
  return in.next_byte(timeout_ms);
}

int KeyDecoder::next_key(ByteSource& in, int timeout_ms) {
  for (;;) {
    const int byte = next_byte(in, timeout_ms);
    if (byte < 0) {
      return byte;
    }
    int key = kSkip;
    if (byte == 0x1B) {
      key = after_escape(in);
    } else if (byte >= 0x20 && byte < 0x7F) {
      key = key_for(static_cast<unsigned char>(byte));
    } else if (byte >= 0xC2 && byte <= 0xF4) {
      key = utf8_character(in, byte);
    } else {
      for (const auto& control : kControlBytes) {
        if (control.byte == byte) {
          key = control.key;
        }
      }
      if (key == kSkip && byte >= 0x01 && byte <= 0x1A) {
        // Ctrl-A ... Ctrl-Z carry the scan code of their letter.
        key = kScanCodes['a' + byte - 1] * 256 + byte;
      }
    }
    if (key != kSkip) {
      return key;
    }
  }
}

int KeyDecoder::after_escape(ByteSource& in) {
  const int byte = next_byte(in, kEscapeDelayMs);
  if (byte == kEndOfInput) {
    pushed_back_.push_back(byte);
    return kKeyEsc;
  }
  if (byte < 0) {
    return kKeyEsc;
  }
  std::string seen = "\x1B";
  seen += static_cast<char>(byte);
  if (byte == '[') {
    return control_sequence(in, seen);
  }
  if (byte == 'O') {
    int final_byte = next_byte(in, kEscapeDelayMs);
    while (final_byte >= '0' && final_byte <= '9') { // modifier digits of old xterms
      final_byte = next_byte(in, kEscapeDelayMs);
    }
    if (final_byte < 0) {
      return kSkip;
    }
    seen += static_cast<char>(final_byte);
    const int key = find_letter(kSs3Letters, final_byte);
    return key != kSkip ? key : lookup_extra(seen);
  }
  // Esc followed by anything else (a second Esc, an Alt-modified key): the Esc is a key
  // of its own and the byte starts the next one.
  pushed_back_.push_back(byte);
  return kKeyEsc;
}

int KeyDecoder::control_sequence(ByteSource& in, std::string& seen) {
  int byte = next_byte(in, kEscapeDelayMs);
  if (byte == '[') {
    const int letter = next_byte(in, kEscapeDelayMs);
    return letter < 0 ? kSkip : find_letter(kLinuxConsoleLetters, letter);
  }
  std::string parameters;
  while (byte >= 0x20 && byte <= 0x3F) {
    parameters += static_cast<char>(byte);
    byte = next_byte(in, kEscapeDelayMs);
  }
  if (byte < 0x40 || byte > 0x7E) {
    if (byte == kEndOfInput) {
      pushed_back_.push_back(byte);
    }
    return kSkip; // cut off or malformed
  }
  seen += parameters;
  seen += static_cast<char>(byte);

  std::vector<int> numbers{0};
  for (char ch : parameters) {
    if (ch == ';') {
      numbers.push_back(0);
    } else if (ch >= '0' && ch <= '9') {
      numbers.back() = numbers.back() * 10 + (ch - '0');
    } else {
      return lookup_extra(seen);
    }
    if (numbers.back() > 100000) {
      return kSkip;
    }
  }
  numbers.resize(3, 0);

  int key = kSkip;
  if (byte == '~') {
    if (numbers[0] == 27) {
      key = coded_key(numbers[2], numbers[1]);
    } else {
      for (const auto& entry : kTildeNumbers) {
        if (entry.number == numbers[0]) {
          key = entry.key;
        }
      }
    }
  } else if (byte == 'u') {
    key = coded_key(numbers[0], numbers[1]);
  } else {
    key = find_letter(kCsiLetters, byte);
  }
  return key != kSkip ? key : lookup_extra(seen);
}

int KeyDecoder::utf8_character(ByteSource& in, int lead) {
  int follow = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  char32_t code_point = static_cast<char32_t>(lead & (0x3F >> follow));
  while (follow-- > 0) {
    const int byte = next_byte(in, kEscapeDelayMs);
    if (byte < 0x80 || byte > 0xBF) {
      if (byte >= 0 || byte == kEndOfInput) {
        pushed_back_.push_back(byte);
      }
      return kSkip;
    }
    code_point = (code_point << 6) | static_cast<char32_t>(byte & 0x3F);
  }
  const int ch = cp437_from_code_point(code_point);
  return ch < 0 ? kSkip : ch;
}

} // namespace kit
