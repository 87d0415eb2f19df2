// The date texts the list ages are computed from, with what the run-time conversion takes
// before a year but the count of its digits does not (a sign, white space other than a
// blank): the year is then read as a huge number while it counts as two digits. Each text
// is read in a child process, so that the sanitizers' report of an overflow ends only the
// child.
#include "calendar.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// True when reading the text as a year ends the child normally.
bool reads_without_fault(const char* text) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    volatile int year = yytoyear(text, 2000);
    (void)year;
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(DateTexts, AYearTooLargeForItsCountIsNoOverflow) {
  std::string faults;
  for (const char* text : {"+2147483647", "\r99999999999", "-2147483648"}) {
    if (!reads_without_fault(text)) {
      std::string shown = text;
      if (shown.front() == '\r') {
        shown.replace(0, 1, "\\r");
      }
      faults += std::string(faults.empty() ? "" : ", ") + "\"" + shown + "\"";
    }
  }
  EXPECT_TRUE(faults.empty()) << "yytoyear overflows for " << faults;
}

} // namespace
