// The program's code page 437 table against an independent one (cp437_oracle.h): every
// byte's glyph, as the screen and line output draw it.
#include "kit/cp437_glyphs.h"
#include "reliability/cp437_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace reliability {
namespace {

TEST(Cp437Table, EveryByteHasTheGlyphOfTheCodePage) {
  const std::optional<GlyphTable> oracle = independent_cp437_glyphs();
  ASSERT_TRUE(oracle.has_value()) << "iconv (libc-bin) cannot convert from CP437 here";
  for (int byte = 0; byte < 256; ++byte) {
    const std::string text(1, static_cast<char>(byte));
    EXPECT_EQ(kit::cp437_to_utf8(text), (*oracle)[static_cast<std::size_t>(byte)])
        << "byte 0x" << std::hex << byte;
  }
}

} // namespace
} // namespace reliability
