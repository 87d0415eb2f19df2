// printf-style texts (messages, log lines, file names, lines of the line files) formatted as
// into a fixed text buffer of `Size` bytes, so that a longer text is cut at Size - 1
// characters, as the fixed buffers of the texts have it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>
#include <string>

template <std::size_t Size = 256> std::string formatted(const char* format, auto... values) {
  std::array<char, Size> text{};
  std::snprintf(text.data(), text.size(), format, values...);
  return text.data();
}
