/*
 * Checks drawn_two_wide_everywhere against a table of code points inside and outside its ranges,
 * such as 0xff61, just past the range that ends at 0xff60.
 */
#include "character_width.h"

#include <gtest/gtest.h>

namespace {

TEST(CharacterWidth, TellsTheCharactersDrawnTwoWideEverywhere) {
  struct Case {
    unsigned long code_point;
    bool two_wide;
  } cases[] = {
      {0x65e5, true},  {0x3042, true},  {0x30a2, true},  {0xff21, true},
      {0xffe1, true},  {0x3000, true},  {0x301c, true},  {0x3231, true},
      {0x03b1, false}, {0x0416, false}, {0x25cb, false}, {0x00d7, false},
      {0x203b, false}, {0x2192, false}, {0x2460, false}, {0xff61, false},
      {0x0041, false}, {0x2500, false},
  };
  for (const Case &c : cases) {
    // Adds the code point, in decimal, to a failure message.
    SCOPED_TRACE(c.code_point);
    EXPECT_EQ(drawn_two_wide_everywhere(c.code_point), c.two_wide);
  }
}

} // namespace
