/*
 * Hands out input bytes one at a time from a buffer that is refilled by one read when poll reports
 * input. While buffered bytes are left, next_byte neither polls nor looks at the wake descriptor.
 * End of input or a failed poll sets ended_, and later calls then answer kEndOfInput at once.
 */
#include "kit/fd_byte_source.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <unistd.h>

namespace kit {

void FdByteSource::set_wake(int fd, std::function<void()> on_wake) {
  wake_fd_ = fd;
  on_wake_ = std::move(on_wake);
}

int FdByteSource::next_byte(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  if (start_ < end_) {
    return buffer_[start_++];
  }
  if (ended_) {
    return kEndOfInput;
  }
  // Fixed once, so that a wake or a signal does not lengthen the wait: 50 ms interrupted after 20
  // goes on for 30.
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    int wait = -1;
    if (timeout_ms >= 0) {
      wait = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (wait < 0) {
        wait = 0;
      }
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    const int ready = poll(fds, wake_fd_ >= 0 ? 2 : 1, wait);
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      ended_ = true;
      return kEndOfInput;
    }
    if (ready == 0) {
      return kNoKey;
    }
    if (wake_fd_ >= 0 && (fds[1].revents & POLLIN) != 0) {
      unsigned char drain[64];
      // Reads until nothing is left, so the wake descriptor must be non-blocking; a blocking one
      // would hold the loop here.
      while (read(wake_fd_, drain, sizeof drain) > 0) {
      }
      if (on_wake_) {
        on_wake_();
      }
    }
    // Hang-ups and errors go to read as well, which reports them as the end; otherwise poll would
    // return at once again and again.
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      const ssize_t got = read(fd_, buffer_.data(), buffer_.size());
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      if (got <= 0) {
        ended_ = true;
        return kEndOfInput;
      }
      start_ = 0;
      end_ = static_cast<std::size_t>(got);
      return buffer_[start_++];
    }
  }
}

} // namespace kit
