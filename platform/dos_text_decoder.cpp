/*
 * Turns blocks of raw file bytes into DOS text and hands that text out by line. The reader's
 * refill feeds the decoder a block once the one before is used up, then translates into text_,
 * from which characters are taken until next_ reaches filled_. A held-back CR and the end mark
 * live in the decoder, so they carry over from block to block.
 */
#include "platform/dos_text_decoder.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr char kCtrlZ = 0x1A;

} // namespace

void DosTextDecoder::feed(const char* bytes, std::size_t size) {
  raw_.assign(bytes, size);
  used_ = 0;
}

std::size_t DosTextDecoder::translate(char* out, std::size_t size) {
  std::size_t made = 0;
  while (!ended_ && used_ < raw_.size() && made < size) {
    // A run of bytes that are neither CR nor Ctrl-Z passes as it is.
    if (!pending_cr_) {
      std::size_t run = 0;
      const std::size_t most = std::min(raw_.size() - used_, size - made);
      while (run < most && raw_[used_ + run] != '\r' && raw_[used_ + run] != kCtrlZ) {
        ++run;
      }
      std::memcpy(out + made, raw_.data() + used_, run);
      made += run;
      used_ += run;
      // Past this check raw_[used_] exists and out has room for one more character.
      if (used_ == raw_.size() || made == size) {
        break;
      }
    }
    const char c = raw_[used_];
    if (pending_cr_) {
      pending_cr_ = false;
      if (c == '\n') {
        out[made++] = '\n';
        ++used_;
        continue;
      }
      // The byte c is not counted as used, so the next round looks at it afresh: in CR CR LF the
      // first CR is put out here and the second still joins the LF.
      out[made++] = '\r';
      continue;
    }
    if (c == kCtrlZ) {
      ended_ = true;
      break;
    }
    ++used_;
    if (c == '\r') {
      pending_cr_ = true;
    } else {
      out[made++] = c;
    }
  }
  return made;
}

std::size_t DosTextDecoder::finish(char* out, std::size_t size) {
  if (!pending_cr_ || size == 0) {
    return 0;
  }
  pending_cr_ = false;
  out[0] = '\r';
  return 1;
}

void DosTextDecoder::reset() {
  raw_.clear();
  used_ = 0;
  pending_cr_ = false;
  ended_ = false;
}

bool DosTextReader::refill() {
  next_ = 0;
  filled_ = 0;
  // A block can yield no characters while the file goes on, as when it holds just a CR, so one
  // empty translation is not the end.
  while (filled_ == 0 && !decoder_.ended() && !at_end_) {
    if (decoder_.needs_bytes()) {
      char block[8192];
      const std::size_t got = std::fread(block, 1, sizeof block, file_);
      if (got == 0) {
        at_end_ = true;
        filled_ = decoder_.finish(text_, sizeof text_);
        break;
      }
      decoder_.feed(block, got);
    }
    filled_ = decoder_.translate(text_, sizeof text_);
  }
  return filled_ > 0;
}

bool DosTextReader::read_line(std::string& line, std::size_t limit) {
  line.clear();
  while (line.size() < limit && (next_ < filled_ || refill())) {
    const std::size_t available = std::min(filled_ - next_, limit - line.size());
    const char* start = text_ + next_;
    const void* feed = std::memchr(start, '\n', available);
    // The line feed counts as taken: for "ab" LF "cd" feed - start is 2 and taken is 3.
    const std::size_t taken =
        feed == nullptr ? available : static_cast<const char*>(feed) - start + 1;
    line.append(start, taken);
    next_ += taken;
    if (feed != nullptr) {
      break;
    }
  }
  return !line.empty();
}

} // namespace platform
