// Turns the bytes a terminal sends into PC keys (scan code x 256 + character).
//
// The decoder is pure: it reads from a ByteSource, so tests feed it raw escape sequences.
// Sequences of xterm, tmux and screen, the Linux console and rxvt are decoded through the
// tables of key_decoder.cpp; a terminal's own sequences (from terminfo) can be added.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace kit {

inline constexpr int kNoKey = -1;      // nothing came in time
inline constexpr int kEndOfInput = -2; // the input has ended

// How long the bytes after an Esc may take to be part of one sequence: a lone Esc is
// recognised after this.
inline constexpr int kEscapeDelayMs = 50;

class ByteSource {
public:
  virtual ~ByteSource() = default;
  // The next byte (0-255), kNoKey when none came within timeout_ms (-1 waits for ever),
  // or kEndOfInput.
  virtual int next_byte(int timeout_ms) = 0;
};

class KeyDecoder {
public:
  // Adds a terminal's own sequence (all its bytes, the leading Esc included).
  void add_sequence(std::string bytes, int key);

  // Forgets bytes taken in but not yet decoded (keys typed ahead are discarded).
  void clear() { pushed_back_.clear(); }

  // The next key, kNoKey when no key began within timeout_ms (-1 waits for ever), or
  // kEndOfInput. Bytes that form no known key are skipped.
  int next_key(ByteSource& in, int timeout_ms);

private:
  int next_byte(ByteSource& in, int timeout_ms);
  int after_escape(ByteSource& in);
  int control_sequence(ByteSource& in, std::string& seen);
  int utf8_character(ByteSource& in, int lead);
  int lookup_extra(const std::string& bytes) const;

  std::deque<int> pushed_back_;
  std::vector<std::pair<std::string, int>> extra_;
};

} // namespace kit
