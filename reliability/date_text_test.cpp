// The date texts the list ages are computed from, with what the run-time conversion takes
// before a year but the count of its digits does not (a sign, white space other than a
// blank): the year is then read as a larger number than its count of two digits or fewer
// says, and must come back as that number (within the range of an int), not moved by the
// pivot. Each text is read in a child process, so that the sanitizers' report of an
// overflow ends only the child; the child sends the year back through a pipe.
#include "services/calendar.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The year read from the text, or nullopt when reading it did not end the child normally.
std::optional<int> year_in_child(const char* text) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) {
    return std::nullopt;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    const int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 2);
    const int year = yytoyear(text, 2000);
    _exit(write(pipe_fds[1], &year, sizeof year) == sizeof year ? 0 : 1);
  }
  close(pipe_fds[1]);
  int year = 0;
  const bool got = read(pipe_fds[0], &year, sizeof year) == sizeof year;
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return year;
}

struct DateText {
  const char* text;
  const char* shown; // the text as a failure names it
  int year;
};

TEST(DateTexts, AYearTooLargeForItsCountIsReadAsItStands) {
  const DateText texts[] = {
      {"+2147483647", "+2147483647", INT_MAX},
      {"\r99999999999", "\\r99999999999", INT_MAX},
      {"-2147483648", "-2147483648", INT_MIN},
      {"+1997", "+1997", 1997},
      // Within two digits' worth the pivot places it as any two-digit year.
      {"+97", "+97", 1997},
      {"\r05", "\\r05", 2005},
  };
  for (const DateText& date : texts) {
    SCOPED_TRACE(date.shown);
    const std::optional<int> year = year_in_child(date.text);
    ASSERT_TRUE(year.has_value()) << "reading the year ended the child: an overflow";
    EXPECT_EQ(*year, date.year);
  }
}

} // namespace
