// The text a DOS text stream gives for the bytes of a file: CR LF becomes one line feed (also
// when the pair is split between two blocks), a lone CR and every other byte pass as they
// are, and a Ctrl-Z ends the text. The text streams of shared_file_access.h read through it,
// and so does code that reads a whole text faster than a stream's one-byte reads allow.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

class DosTextDecoder {
public:
  // Takes the next block of the file's bytes; only when every byte given before has been
  // translated (needs_bytes).
  void feed(const char* bytes, std::size_t size);
  [[nodiscard]] bool needs_bytes() const { return used_ == raw_.size(); }

  // Translates the bytes at hand into at most `size` characters; 0 when they are used up or
  // the text has ended.
  std::size_t translate(char* out, std::size_t size);

  // At the end of the file: a CR held back to see what follows it is a character after all.
  // Gives the characters put into `out` (0 or 1).
  std::size_t finish(char* out, std::size_t size);

  [[nodiscard]] bool ended() const { return ended_; }
  // The bytes fed but not yet translated, a held-back CR included.
  [[nodiscard]] std::size_t bytes_ahead() const {
    return raw_.size() - used_ + (pending_cr_ ? 1 : 0);
  }
  // Forgets everything (after a seek).
  void reset();

private:
  std::string raw_;      // the last block fed
  std::size_t used_ = 0; // of it, the bytes already translated
  bool pending_cr_ = false;
  bool ended_ = false; // a Ctrl-Z was met
};

// A text file read through the decoder from a binary stream, a character at a time, with
// the stream's own buffering: the text a text stream gives, without its position keeping.
class DosTextReader {
public:
  explicit DosTextReader(std::FILE* binary) : file_(binary) {}

  // The next character, or EOF at the end of the text (or of the file, or on an error).
  int get() {
    if (next_ == filled_ && !refill()) {
      return EOF;
    }
    return static_cast<unsigned char>(text_[next_++]);
  }

  // Reads as fgets does into a buffer of limit + 1 characters: up to `limit` characters,
  // ending after a line feed. False when the text had ended before any character.
  bool read_line(std::string& line, std::size_t limit);

private:
  bool refill();

  std::FILE* file_;
  DosTextDecoder decoder_;
  char text_[4096];
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool at_end_ = false;
};

} // namespace platform
