#include "own_characters.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

namespace {

// The table, one character after the other.
std::vector<OwnCharacter> table() {
  std::vector<OwnCharacter> all;
  for (const OwnCharacter *own = own_character_from(0); own != nullptr;
       own = own_character_from(own->shift_jis + 1u))
    all.push_back(*own);
  return all;
}

// What the C library's converter makes of bytes, from one set to another.
std::string iconv_of(const char *to, const char *from, const std::string &in) {
  iconv_t converter = iconv_open(to, from);
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (converter == reinterpret_cast<iconv_t>(-1))
    return "no converter";
  std::string bytes = in;
  char *in_at = bytes.data();
  size_t in_left = bytes.size();
  char out[32];
  char *out_at = out;
  size_t out_left = sizeof out;
  size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1))
    return "not converted";
  return std::string(out, sizeof out - out_left);
}

// The table holds the characters of the prompts and current lines, and
// agrees with the converter that a terminal of another set is written
// through, in UTF-8 and in the code points that tell the widths.
TEST(OwnCharacters, AgreeWithTheConverter) {
  std::vector<OwnCharacter> table = ::table();
  int count = static_cast<int>(table.size());
  ASSERT_GE(count, 20);
  for (int i = 0; i < count; ++i) {
    std::string pair = {static_cast<char>(table[i].shift_jis >> 8),
                        static_cast<char>(table[i].shift_jis & 0xff)};
    SCOPED_TRACE(testing::Message() << std::hex << table[i].shift_jis);
    EXPECT_EQ(table[i].utf8, iconv_of("UTF-8", "CP932", pair));
    EXPECT_GE(table[i].unicode, 0x80);
    std::string ucs4 = {0, 0, static_cast<char>(table[i].unicode >> 8),
                        static_cast<char>(table[i].unicode & 0xff)};
    EXPECT_EQ(ucs4, iconv_of("UCS-4BE", "CP932", pair));
    if (i > 0) {
      EXPECT_LT(table[i - 1].shift_jis, table[i].shift_jis) << "not sorted";
    }
  }
  // 日 and 付, of both prompts' words.
  const OwnCharacter *day = own_character_from(0x93fa);
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->shift_jis, 0x93fa);
  EXPECT_STREQ(day->utf8, "日");
  const OwnCharacter *date = own_character_from(0x9574);
  ASSERT_NE(date, nullptr);
  EXPECT_STREQ(date->utf8, "付");
}

// For every pair, the search finds the first character of the table at or
// after it (a linear search tells which): the pair itself when the table
// holds it. Walked from 0, it gives the whole table in order, which the
// test above checks.
TEST(OwnCharacters, SearchFindsTheFirstAtOrAfter) {
  std::vector<OwnCharacter> table = ::table();
  for (unsigned pair = 0; pair <= 0xffff; ++pair) {
    const OwnCharacter *found = own_character_from(pair);
    const OwnCharacter *first = nullptr;
    for (const OwnCharacter &own : table)
      if (own.shift_jis >= pair) {
        first = &own;
        break;
      }
    ASSERT_EQ(found == nullptr, first == nullptr) << std::hex << pair;
    if (found != nullptr) {
      ASSERT_EQ(found->shift_jis, first->shift_jis) << std::hex << pair;
    }
  }
}

} // namespace
