/*
 * Checks format_text's conversions and its cutting at the buffer's end against literal texts.
 */
#include "text_format.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(FormatText, Conversions) {
  char out[64];
  EXPECT_EQ(format_text(out, sizeof out, "%d-%s-%s", 1990, "03", "15"), 10);
  EXPECT_STREQ(out, "1990-03-15");
  format_text(out, sizeof out, "[%2d][%2d][%2d][%d]", 9, 0, 13, -5);
  EXPECT_STREQ(out, "[ 9][ 0][13][-5]");
  format_text(out, sizeof out, "%d %d", INT_MIN, INT_MAX);
  EXPECT_STREQ(out, "-2147483648 2147483647");
  // The unknown %q and the lone final % come out unchanged.
  format_text(out, sizeof out, "%c%c|100%%|%q|%", 'a', 0xff);
  EXPECT_EQ(std::string(out), "a\xff|100%|%q|%");
}

TEST(FormatText, CutsWhatDoesNotFitAndAlwaysEndsTheText) {
  char out[6] = "XXXXX";
  // Six bytes hold five characters and the zero, so 1234 loses its 34 and the result counts only
  // what was written.
  EXPECT_EQ(format_text(out, sizeof out, "%s%d", "abc", 1234), 5);
  EXPECT_STREQ(out, "abc12");
  EXPECT_EQ(format_text(out, 1, "abc"), 0);
  EXPECT_STREQ(out, "");
}

} // namespace
