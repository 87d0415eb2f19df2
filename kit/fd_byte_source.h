// Bytes from a file descriptor (the terminal or a pipe), with time-outs.
#pragma once

#include <array>
#include <functional>

#include "kit/key_decoder.h"

namespace kit {

class FdByteSource : public ByteSource {
public:
  explicit FdByteSource(int fd) : fd_(fd) {}

  // A second descriptor that interrupts a wait (the resize signal's pipe): when it becomes
  // readable it is drained, `on_wake` runs and the wait goes on.
  void set_wake(int fd, std::function<void()> on_wake);

  int next_byte(int timeout_ms) override;

  // Drops the bytes already read but not yet taken.
  void discard() { start_ = end_ = 0; }

private:
  int fd_;
  int wake_fd_ = -1;
  std::function<void()> on_wake_;
  std::array<unsigned char, 256> buffer_{};
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

} // namespace kit
