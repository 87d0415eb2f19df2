// printf-style texts (messages, log lines, file names, lines of the line files) formatted as
// into a fixed text buffer of `Size` bytes, so that a longer text is cut at Size - 1
// characters, as the fixed buffers of the texts have it. The compiler checks each format
// against its values.
#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

template <std::size_t Size = 256>
[[gnu::format(printf, 1, 2)]] std::string formatted(const char* format, ...) {
  std::array<char, Size> text{};
  va_list values;
  va_start(values, format);
  std::vsnprintf(text.data(), text.size(), format, values);
  va_end(values);
  return text.data();
}
