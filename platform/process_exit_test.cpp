/*
 * Checks the exit hooks in death tests: the statements run in a child process, so end_process can
 * end it and the hooks registered there do not reach other tests.
 */
#include "platform/process_exit.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

void say_first(platform::ExitKind kind) {
  std::fprintf(stderr, "first:%d\n", kind == platform::ExitKind::orderly ? 1 : 0);
}
void say_second(platform::ExitKind) {
  std::fprintf(stderr, "second\n");
}

} // namespace

TEST(ProcessExit, HooksRunNewestFirstOnceEachWithTheKind) {
  EXPECT_EXIT(
      {
        platform::clear_exit_hooks();
        platform::on_exit(say_first);
        platform::on_exit(say_second);
        platform::on_exit(say_second);
        platform::end_process(3);
      },
      testing::ExitedWithCode(3), "second\nfirst:1\n$");
  // The abrupt kind must reach the hook, which then prints 0 instead of 1.
  EXPECT_EXIT(
      {
        platform::clear_exit_hooks();
        platform::on_exit(say_first);
        platform::end_process(0, platform::ExitKind::abrupt);
      },
      testing::ExitedWithCode(0), "^first:0\n$");
}
