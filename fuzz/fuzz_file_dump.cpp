// orb --dump on any bytes under any of the names that choose its decoders: the first byte of
// the input picks the name, the rest is the file. Whatever the bytes, the JSON form is one
// line holding one well-formed JSON document in valid UTF-8 (what jq and the sysop's scripts
// read), the plain form lists a problem exactly when the JSON form does, and the same bytes
// give the same dump.
#include "toolbox/file_dump.h"

#include <array>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

constexpr std::array<std::string_view, 12> kNames = {
    "P-ORB-1.NET", "ORB$$$$$.TMP", "BBSDATA.NET", "BBSDATA.IND", "FDLDATA.FDL", "ALLOW.DAT",
    "CONFIG.DAT",  "NETWORKS.DAT", "DIRS.DAT",    "FILES.DIR",   "p-orb-7.net", "UPLOAD.BIN",
};

// A strict reader of one JSON document: true when `text` is one value and nothing else.
class JsonCheck {
public:
  explicit JsonCheck(std::string_view text) : text_(text) {}

  bool whole() { return value(0) && at_ == text_.size(); }

private:
  bool value(int depth) {
    if (at_ == text_.size() || depth > 64) {
      return false;
    }
    switch (text_[at_]) {
    case '{':
      return members(depth);
    case '[':
      return items(depth);
    case '"':
      return string();
    case 't':
      return word("true");
    case 'f':
      return word("false");
    case 'n':
      return word("null");
    default:
      return number();
    }
  }

  bool members(int depth) {
    ++at_;
    if (take('}')) {
      return true;
    }
    do {
      if (at_ == text_.size() || text_[at_] != '"' || !string() || !take(':') ||
          !value(depth + 1)) {
        return false;
      }
    } while (take(','));
    return take('}');
  }

  bool items(int depth) {
    ++at_;
    if (take(']')) {
      return true;
    }
    do {
      if (!value(depth + 1)) {
        return false;
      }
    } while (take(','));
    return take(']');
  }

  bool string() {
    ++at_;
    while (at_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) {
        return false;
      }
      if (c == '\\') {
        if (!escape()) {
          return false;
        }
      } else if (c >= 0x80) {
        if (!utf8_sequence()) {
          return false;
        }
      } else {
        ++at_;
      }
    }
    return false;
  }

  bool escape() {
    if (++at_ == text_.size()) {
      return false;
    }
    const char c = text_[at_++];
    if (std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos) {
      return true;
    }
    if (c != 'u' || text_.size() - at_ < 4) {
      return false;
    }
    for (int i = 0; i < 4; ++i) {
      if (std::string_view("0123456789abcdefABCDEF").find(text_[at_++]) == std::string_view::npos) {
        return false;
      }
    }
    return true;
  }

  // One UTF-8 sequence of two to four bytes: no overlong form, no surrogate, at most U+10FFFF.
  bool utf8_sequence() {
    const auto lead = static_cast<unsigned char>(text_[at_]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || text_.size() - at_ < static_cast<std::size_t>(length)) {
      return false;
    }
    std::uint32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text_[at_ + i]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      code = code << 6 | (next & 0x3F);
    }
    constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    at_ += static_cast<std::size_t>(length);
    return true;
  }

  bool number() {
    const std::size_t start = at_;
    take('-');
    if (take('0')) {
    } else if (!digits()) {
      return false;
    }
    if (take('.') && !digits()) {
      return false;
    }
    if ((take('e') || take('E')) && !(take('+') || take('-'), digits())) {
      return false;
    }
    return at_ > start;
  }

  bool digits() {
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      ++at_;
    }
    return at_ > start;
  }

  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) {
      return false;
    }
    at_ += w.size();
    return true;
  }

  bool take(char c) {
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::string_view name = kNames[data[0] % kNames.size()];
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const toolbox::FileDumpText plain = toolbox::dump_file_bytes(name, bytes, false);
  const toolbox::FileDumpText json = toolbox::dump_file_bytes(name, bytes, true);
  const std::string_view document = json.text;
  if (document.empty() || document.back() != '\n' || document.find('\n') != document.size() - 1 ||
      !JsonCheck(document.substr(0, document.size() - 1)).whole()) {
    std::abort();
  }
  // Texts are written with their control bytes escaped, so a line of its own is the dump's.
  const bool listed = plain.text.starts_with("problem: at offset ") ||
                      plain.text.find("\nproblem: at offset ") != std::string::npos;
  if (plain.problem != json.problem || plain.problem != listed) {
    std::abort();
  }
  const toolbox::FileDumpText again = toolbox::dump_file_bytes(name, bytes, false);
  if (again.text != plain.text || again.problem != plain.problem) {
    std::abort();
  }
  return 0;
}
