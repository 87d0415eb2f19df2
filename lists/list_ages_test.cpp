/*
 * Checks list_node against a table of base names, including the boundary: 65532 is returned as it
 * is, 65533 gives 0.
 */
#include "list_ages.h"

#include <gtest/gtest.h>

namespace {

TEST(ListNode, DigitsAfterTheFirstCharacter) {
  struct Case {
    const char* base;
    std::uint16_t node;
  };
  const Case cases[] = {
      {"L1234", 1234},   {"L12", 12},   {"LIST", 0},   {"L", 0},      {"L12A", 12},
      {"L65532", 65532}, {"L65533", 0}, {"L99999", 0}, {"L0012", 12},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(list_node(c.base), c.node) << c.base;
  }
}

} // namespace
