#include "console_charset.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "charset_stream.h"

namespace {

// The terminal taken from a locale, as a start takes it.
class ConsoleCharsetTest : public ::testing::Test {
protected:
  void TearDown() override {
    unsetenv("LC_ALL");
    setlocale(LC_CTYPE, "C");
  }
  static void start(const char *locale) {
    setenv("LC_ALL", locale, 1);
    start_console_charset();
  }
  // What each byte written gives, in turn.
  static std::vector<std::string> written(const std::string &bytes) {
    std::vector<std::string> given;
    for (unsigned char byte : bytes) {
      char out[CHARSET_OUTPUT_ROOM];
      int count = convert_to_terminal(byte, out);
      given.emplace_back(out, static_cast<size_t>(count));
    }
    return given;
  }
  // The same through the converter alone, as every byte went before the
  // table.
  static std::vector<std::string> converted(const std::string &bytes) {
    CharsetStream stream;
    EXPECT_TRUE(open_charset_stream(stream, "UTF-8", "CP932"));
    std::vector<std::string> given;
    for (unsigned char byte : bytes) {
      char out[CHARSET_OUTPUT_ROOM];
      int count = feed_charset_stream(stream, byte, out);
      given.emplace_back(out, static_cast<size_t>(count));
    }
    close_charset_stream(stream);
    return given;
  }
};

// Byte by byte, a UTF-8 terminal gets what the converter would give it,
// whether a character is of the commands' texts (the table) or not: a
// kanji of no text, a lead byte of the table before a trail byte it does
// not have or before ASCII, half-width katakana, bytes that begin nothing.
TEST_F(ConsoleCharsetTest, Utf8GetsWhatTheConverterGives) {
  const std::string texts[] = {
      "\x93\xfa\x95\x74\x82\xf0(\x94\x4e-\x8c\x8e): ", // 日付を(年-月):
      "\x93\xfa\x88\x9f\x95\x74",                      // 日亜付
      "\x88\x9f\x93\xfa",                              // 亜日
      "\x82\xa0\x82\xa2", // あい: 82 is a lead of the table, a0 not
      "\x82\x41\x93\xfa", // 82 41, no character; then 日
      "\x93\x93\xfa",     // 涛 (93 93), then a broken-off lead byte
      "\xb1\x93\xfa\xdf", // ｱ日ﾟ
      "\x80\xa0\xfd\xfe\xff\x93\xfa",
      "\x81\x40\x81\x5b", // the ideographic space, the long vowel
  };
  for (const char *locale : {"C.UTF-8", "C"}) {
    for (const std::string &text : texts) {
      SCOPED_TRACE(testing::Message()
                   << locale << " " << testing::PrintToString(text));
      start(locale);
      EXPECT_TRUE(terminal_set_converted());
      // Twice: the second time, the converters are open where the first
      // needed them.
      EXPECT_EQ(written(text + text), converted(text + text));
    }
  }
}

// A character written half way is forgotten before a whole text, as the
// converter forgets it.
TEST_F(ConsoleCharsetTest, TextAfterAHalfCharacter) {
  start("C.UTF-8");
  written("\x93");
  char out[64];
  EXPECT_STREQ(terminal_text("\x95\x74!", out, sizeof out), "\xe4\xbb\x98!");
}

// The width logic gets the same code point from the table as from the
// converter, for a character of the table or not, in every set.
TEST_F(ConsoleCharsetTest, UnicodeOfAnyCharacter) {
  struct Case {
    const char *shift_jis;
    unsigned long unicode;
  };
  const Case cases[] = {
      {"\x93\xfa", 0x65e5}, // 日, of the table
      {"\x88\x9f", 0x4e9c}, // 亜
      {"\x83\xbf", 0x03b1}, // α
      {"\x81\x5f", 0xff3c}, // ＼, as CP932 has it
      {"\x81\x7f", 0},      // a trail byte that is none
  };
  for (const char *locale : {"C.UTF-8", "C", "ja_JP.SJIS", "ja_JP.EUC-JP"}) {
    start(locale);
    for (const Case &c : cases)
      EXPECT_EQ(unicode_of(c.shift_jis, 2), c.unicode)
          << locale << " " << std::hex << c.unicode;
  }
}

} // namespace
