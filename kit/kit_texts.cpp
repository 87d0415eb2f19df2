// Text helpers and the date and time texts.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "kit/kit_clock.h"
#include "kit/window_kit.h"

namespace {

// Bytes from 0x80 up are compared as they are, so only ASCII letters match in either case.
int fold(unsigned char ch) {
  return ch < 0x80 ? std::tolower(ch) : ch;
}

// The first occurrence of `part` in `text`, case ignored (ASCII letters).
std::size_t find_folded(std::string_view text, std::string_view part) {
  if (part.size() > text.size()) {
    return std::string_view::npos;
  }
  // The sum in the condition keeps the last candidate inside the text. An empty part matches at
  // index 0, even in an empty text, so callers that must not act on it test for it first.
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < part.size() && fold(static_cast<unsigned char>(text[i + j])) ==
                                  fold(static_cast<unsigned char>(part[j]))) {
      ++j;
    }
    if (j == part.size()) {
      return i;
    }
  }
  return std::string_view::npos;
}

} // namespace

namespace kit {

std::string date_text(int month, int day, int year, int format) {
  if (format != 3) {
    return "";
  }
  char text[32];
  // The double remainder keeps the two digits between 0 and 99 for negative years too: 2005 gives
  // 05, and -3 gives 97.
  std::snprintf(text, sizeof text, "%d/%d/%02d", month, day, ((year % 100) + 100) % 100);
  return text;
}

std::string time_text(int hour, int minute, int format) {
  if (format != 3) {
    return "";
  }
  // Hours 0 and 12 both show as 12, told apart by the letter: 0:30 is 12:30a, 12:00 is 12:00p and
  // 14:05 is 2:05p.
  const int twelve = hour % 12 == 0 ? 12 : hour % 12;
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d%c", twelve, minute, hour < 12 ? 'a' : 'p');
  return text;
}

} // namespace kit

namespace {

std::tm local_now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

} // namespace

std::string sysdate(int format) {
  const std::tm now = local_now();
  // tm_mon counts from 0 and tm_year from 1900, hence the two corrections.
  return kit::date_text(now.tm_mon + 1, now.tm_mday, now.tm_year + 1900, format);
}

std::string systime(int format) {
  const std::tm now = local_now();
  return kit::time_text(now.tm_hour, now.tm_min, format);
}

// Shortens the text in place. Only the space character is cut, so a trailing tab stops it, and
// null is handed back.
char* strtrim(char* text) {
  if (text != nullptr) {
    std::size_t length = std::strlen(text);
    while (length > 0 && text[length - 1] == ' ') {
      text[--length] = '\0';
    }
  }
  return text;
}

std::string& strtrim(std::string& text) {
  // For an empty or all-blank text the search gives npos, and npos + 1 wraps to 0, so everything
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

char* stridel(char* text, const char* part) {
  if (text == nullptr || part == nullptr || *part == '\0') {
    return text;
  }
  const std::size_t at = find_folded(text, part);
  if (at != std::string_view::npos) {
    const std::size_t length = std::strlen(part);
    // Source and target overlap, so memcpy would not do. The extra byte moves the NUL along:
    // removing "-" from "file-name-x" moves "name-x" and its NUL, 7 bytes, to index 4.
    std::memmove(text + at, text + at + length, std::strlen(text + at + length) + 1);
  }
  return text;
}

std::string& stridel(std::string& text, std::string_view part) {
  const std::size_t at = part.empty() ? std::string::npos : find_folded(text, part);
  if (at != std::string::npos) {
    text.erase(at, part.size());
  }
  return text;
}

// The result points into `text` and is valid only as long as it. An empty part returns `text`
// itself, whereas stridel and strisrep leave the text alone for one.
const char* striinc(const char* text, const char* part) {
  if (text == nullptr || part == nullptr) {
    return nullptr;
  }
  const std::size_t at = find_folded(text, part);
  return at == std::string_view::npos ? nullptr : text + at;
}

// Replaces the first match only and does not search the result again, so a replacement may contain
// the search text.
std::string& strisrep(std::string& text, std::string_view search, std::string_view replacement) {
  const std::size_t at = search.empty() ? std::string::npos : find_folded(text, search);
  if (at != std::string::npos) {
    text.replace(at, search.size(), replacement);
  }
  return text;
}

char* strisrep(char* text, std::size_t size, const char* search, const char* replacement) {
  if (text == nullptr || search == nullptr || replacement == nullptr) {
    return text;
  }
  // strnlen stops at `size`, so a buffer without a NUL is not read past its end.
  std::string result(text, strnlen(text, size));
  strisrep(result, search, replacement);
  // The result must be shorter than `size` to leave room for the NUL. Otherwise the buffer keeps
  // its old text.
  if (result.size() < size) {
    std::memcpy(text, result.c_str(), result.size() + 1);
  }
  return text;
}
