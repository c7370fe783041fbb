#include "own_characters.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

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

std::string utf8_of(unsigned long code) {
  char out[4];
  return std::string(out, static_cast<size_t>(put_utf8(code, out)));
}

// The table holds the characters of the prompts and current lines, and
// agrees with the converter that a terminal of another set is written
// through.
TEST(OwnCharacters, AgreeWithTheConverter) {
  int count = 0;
  const OwnCharacter *table = own_characters(count);
  ASSERT_GE(count, 20);
  for (int i = 0; i < count; ++i) {
    std::string pair = {static_cast<char>(table[i].shift_jis >> 8),
                        static_cast<char>(table[i].shift_jis & 0xff)};
    SCOPED_TRACE(testing::Message() << std::hex << table[i].shift_jis);
    EXPECT_EQ(utf8_of(table[i].unicode), iconv_of("UTF-8", "CP932", pair));
    if (i > 0) {
      EXPECT_LT(table[i - 1].shift_jis, table[i].shift_jis) << "not sorted";
    }
  }
  // 日 and 付, of both prompts' words.
  EXPECT_EQ(own_character_unicode(0x93, 0xfa), 0x65e5u);
  EXPECT_EQ(own_character_unicode(0x95, 0x74), 0x4ed8u);
}

// Every pair the table holds is found, and no other: a pair not found goes
// through the converter.
TEST(OwnCharacters, FindsExactlyThePairsOfTheTable) {
  int count = 0;
  const OwnCharacter *table = own_characters(count);
  for (int lead = 0x80; lead <= 0xff; ++lead) {
    bool leads = false;
    for (int trail = 0; trail <= 0xff; ++trail) {
      unsigned long held = 0;
      for (int i = 0; i < count; ++i)
        if (table[i].shift_jis == (lead << 8 | trail))
          held = table[i].unicode;
      leads = leads || held != 0;
      ASSERT_EQ(own_character_unicode(static_cast<unsigned char>(lead),
                                      static_cast<unsigned char>(trail)),
                held)
          << std::hex << lead << " " << trail;
    }
    EXPECT_EQ(own_character_lead(static_cast<unsigned char>(lead)), leads)
        << std::hex << lead;
  }
  for (int byte = 0; byte < 0x80; ++byte)
    EXPECT_FALSE(own_character_lead(static_cast<unsigned char>(byte)));
}

TEST(OwnCharacters, Utf8OfEachLength) {
  for (unsigned long code :
       {0x41ul, 0x7ful, 0x80ul, 0xe9ul, 0x7fful, 0x800ul, 0x65e5ul, 0xfffdul,
        0x10000ul, 0x1f600ul, 0x10fffful}) {
    std::string ucs4 = {
        static_cast<char>(code >> 24), static_cast<char>(code >> 16 & 0xff),
        static_cast<char>(code >> 8 & 0xff), static_cast<char>(code & 0xff)};
    EXPECT_EQ(utf8_of(code), iconv_of("UTF-8", "UCS-4BE", ucs4))
        << std::hex << code;
  }
}

} // namespace
