/*
 * Tests the conversion of character sets one byte at a time, the check that a set keeps ASCII's
 * bytes, and the choice of a terminal's set from the locale. The fixture owns one stream: a test
 * opens it, feeds it strings, and TearDown closes it. An incomplete character stays in the stream,
 * so what one call leaves pending reaches the next, and the order of calls within a test matters.
 */
#include "charset_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The stream has no initial values, so each test must open it before TearDown reads its handles.
class CharsetStreamTest : public ::testing::Test {
protected:
  void TearDown() override { close_charset_stream(stream); }
  void open(const char *to, const char *from) {
    ASSERT_TRUE(open_charset_stream(stream, to, from));
  }
  // What each byte fed gives, in turn.
  std::vector<std::string> feed(const std::string &bytes) {
    std::vector<std::string> given;
    for (unsigned char byte : bytes) {
      char out[CHARSET_OUTPUT_ROOM];
      int count = feed_charset_stream(stream, byte, out);
      // The count bounds the text because out has no closing zero; a count of 0 adds an empty
      // part, so there is one part for each byte fed.
      given.emplace_back(out, static_cast<size_t>(count));
    }
    return given;
  }
  std::string all(const std::string &bytes) {
    std::string joined;
    for (const std::string &part : feed(bytes))
      joined += part;
    return joined;
  }
  CharsetStream stream;
};

using Parts = std::vector<std::string>;

TEST_F(CharsetStreamTest, ShiftJisToUtf8ByteByByte) {
  open("UTF-8", "CP932");
  EXPECT_EQ(feed("\x93\xfa"), (Parts{"", "日"}));
  // The echo of a character, then its rub-out in two steps.
  EXPECT_EQ(all("\x93\xfa\x1b[1D \x1b[1D\x1b[1D \x1b[1D"),
            "日\x1b[1D \x1b[1D\x1b[1D \x1b[1D");
  EXPECT_EQ(all("\x8c\xbb\x8d\xdd 1990-03-15 (\x96\xd8) \n"),
            "現在 1990-03-15 (木) \n");
  EXPECT_EQ(feed("\xb1"), (Parts{"ｱ"})); // half-width katakana: one byte
}

TEST_F(CharsetStreamTest, Utf8ToShiftJisByteByByte) {
  open("CP932", "UTF-8");
  EXPECT_EQ(feed("日"), (Parts{"", "", "\x93\xfa"}));
  EXPECT_EQ(feed("ｱ"), (Parts{"", "", "\xb1"}));
  EXPECT_EQ(all("1990-3-16\r\x03\x08\x1b"), "1990-3-16\r\x03\x08\x1b");
}

TEST_F(CharsetStreamTest, DropsWhatCannotBeConvertedWhole) {
  open("CP932", "UTF-8");
  // The cases share one stream with no reset, so bytes left pending by one would spoil the next.
  // For e6 e6 97 a5, the second e6 makes the first malformed, is tried again alone, and then
  // begins the character that comes out as 93 fa.
  struct Case {
    const char *name;
    std::string bytes;
    std::string given;
  } cases[] = {
      {"character not in Shift-JIS",
       "a\xf0\x9f\x98\x80"
       "b",
       "ab"},
      {"stray continuation byte",
       "\x80"
       "a",
       "a"},
      {"byte never in UTF-8",
       "\xff"
       "a",
       "a"},
      {"lead byte broken off by a key",
       "\xe6"
       "a",
       "a"},
      {"lead byte broken off by Ctrl-C", "\xe6\x97\x03", "\x03"},
      {"lead byte broken off by another character", "\xe6\xe6\x97\xa5",
       "\x93\xfa"},
      {"overlong form",
       "\xc0\xaf"
       "a",
       "a"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(all(c.bytes), c.given) << c.name;
}

// A complete character that the other set lacks leaves nothing behind,
// even when its last byte alone would be a character.
TEST_F(CharsetStreamTest, ACharacterTheOtherSetLacksIsDroppedWhole) {
  // In the first case the last byte, 38, is also '8'. The checker finds a whole character of four
  // bytes and all four go; were 38 tried again, the result would be 188. The last two cases are
  // malformed instead, so there the newest byte is tried again and kept.
  struct Case {
    const char *name, *to, *from;
    std::string bytes;
    std::string given;
  } cases[] = {
      {"GB18030 four bytes, typed", "CP932", "GB18030",
       "1\x81\x30\x86\x38"
       "8",
       "18"},
      {"GB18030 two bytes, typed", "CP932", "GB18030",
       "1\xa8\xa6"
       "8",
       "18"},
      {"Latin-1 lacks a kanji ending in 't'", "ISO-8859-1", "CP932",
       "\x95\x74"
       "a",
       "a"},
      {"Latin-1 lacks a kanji ending in 'N'", "ISO-8859-1", "CP932",
       "1990\x94\x4e", "1990"},
      {"EUC-JP lacks a CP932 circled digit ending in '@'", "EUC-JP", "CP932",
       "\x87\x40"
       "a",
       "a"},
      {"GB18030 lead byte before Enter", "CP932", "GB18030", "1\x81\x0d",
       "1\x0d"},
      {"Shift-JIS lead byte before a byte no trail", "ISO-8859-1", "CP932",
       "\x95\x0d", "\x0d"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open(c.to, c.from);
    EXPECT_EQ(all(c.bytes), c.given);
    // Opening overwrites the handles without closing them, so each case closes its own; TearDown's
    // second close finds none left.
    close_charset_stream(stream);
  }
}

// The second converter, which tells a malformed sequence from a character
// that the other set lacks, costs nothing until a conversion first fails.
TEST_F(CharsetStreamTest, TheCheckerIsOpenedOnTheFirstFailure) {
  const iconv_t none =
      reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)
  open("CP932", "UTF-8");
  EXPECT_EQ(all("1990-3-16\r日ｱ"), "1990-3-16\r\x93\xfa\xb1");
  // The bytes of 日 and ｱ were incomplete for a while, but waiting for the rest is no failure, so
  // no checker was opened.
  EXPECT_EQ(stream.checker, none);
  EXPECT_EQ(all("a\xf0\x9f\x98\x80"
                "b"),
            "ab");
  iconv_t checker = stream.checker;
  EXPECT_NE(checker, none);
  // Opened once: later failures use it again.
  EXPECT_EQ(all("\xe6"
                "a\xf0\x9f\x98\x80\xe6\x97\xa5"),
            "a\x93\xfa");
  EXPECT_EQ(stream.checker, checker);
}

// A name too long to keep for later has its checker opened at once.
TEST_F(CharsetStreamTest, ALongNameStillTellsWhatTheOtherSetLacks) {
  // At 47 characters the name exceeds the 31 that checker_from can hold beside its zero.
  std::string from = "GB18030" + std::string(40, '/');
  open("CP932", from.c_str());
  EXPECT_EQ(all("1\x81\x30\x86\x38"
                "8\xa8\xa6"
                "9"),
            "189");
}

TEST_F(CharsetStreamTest, ShiftJisBrokenOffIsDropped) {
  open("UTF-8", "CP932");
  EXPECT_EQ(all("\x93\x1b[1D"), "\x1b[1D");
  // The lead byte stays pending between calls, so the next line's byte joins it.
  EXPECT_EQ(all("\x93"), "");
  EXPECT_EQ(all("a"), "殿"); // 0x61 is a trail byte too
}

TEST_F(CharsetStreamTest, ResetForgetsAHalfCharacter) {
  open("CP932", "UTF-8");
  EXPECT_EQ(all("\xe6\x97"), "");
  // Without the reset, a5 would complete e6 97 and give 93 fa; after it, a5 is a stray byte and is
  // dropped.
  reset_charset_stream(stream);
  EXPECT_EQ(all("\xa5"
                "a"),
            "a");
}

TEST_F(CharsetStreamTest, PassThroughLeavesBytesAlone) {
  for (auto [to, from] :
       {std::pair<const char *, const char *>{nullptr, "CP932"},
        {"CP932", nullptr}}) {
    open(to, from);
    EXPECT_EQ(feed("\x93\xfa\n"), (Parts{"\x93", "\xfa", "\n"}));
  }
}

TEST(CharsetStream, ASetWithoutAConverterIsToldAndPassesBytes) {
  CharsetStream stream;
  // The failed open still sets both handles to (iconv_t)-1, so the stream can be fed and closed.
  EXPECT_FALSE(open_charset_stream(stream, "NOSUCH", "CP932"));
  char out[CHARSET_OUTPUT_ROOM];
  EXPECT_EQ(feed_charset_stream(stream, 0x93, out), 1);
  EXPECT_EQ(out[0], '\x93');
  close_charset_stream(stream);
}

TEST(KeepsAscii, ByTheConvertersOwnView) {
  // Known by name, however the locale spells it, or asked of a converter.
  for (const char *charset :
       {"UTF-8", "utf8", "EUC-JP", "eucJP", "GB18030", "ISO-8859-1",
        "iso885915", "ISO_8859-7", "KOI8-R", "BIG5-HKSCS", "TIS-620",
        "ISO-2022-JP", "CP932", "CP1252", "LATIN1"})
    EXPECT_TRUE(keeps_ascii(charset)) << charset;
  EXPECT_TRUE(keeps_ascii(nullptr));
  // UTF-16LE fails by length, writing 41 00; IBM037 writes one byte, but not 41; NOSUCH has no
  // converter.
  for (const char *charset :
       {"UTF-16", "UTF-16LE", "UTF-16BE", "UCS-2", "UCS-2BE", "UCS-4",
        "UCS-4LE", "UTF-32", "UTF-32BE", "IBM037", "NOSUCH"})
    EXPECT_FALSE(keeps_ascii(charset)) << charset;
}

TEST(TerminalCharset, FromTheLocale) {
  // An empty variable is skipped, but a set one ends the search even without a dot: LC_ALL "C"
  // hides the SJIS in LANG and gives UTF-8. The set's name runs from the dot to an '@', so
  // ja_JP.eucJP@euro gives eucJP.
  struct Case {
    const char *codeset, *lc_all, *lc_ctype, *lang;
    const char *charset; // null: the bytes pass as they are
  } cases[] = {
      {"UTF-8", nullptr, nullptr, nullptr, "UTF-8"},
      {"EUC-JP", nullptr, nullptr, nullptr, "EUC-JP"},
      {"ANSI_X3.4-1968", nullptr, nullptr, nullptr, "UTF-8"},
      {"SJIS", nullptr, nullptr, nullptr, nullptr},
      {"CP932", nullptr, nullptr, nullptr, nullptr},
      {"windows-31j", nullptr, nullptr, nullptr, nullptr},
      // The locale is not installed: its name still tells.
      {nullptr, "ja_JP.SJIS", "ja_JP.UTF-8", nullptr, nullptr},
      {nullptr, "", "ja_JP.Shift_JIS", "ja_JP.UTF-8", nullptr},
      {nullptr, nullptr, nullptr, "ja_JP.eucJP@euro", "eucJP"},
      {nullptr, nullptr, nullptr, "ja_JP.sjis", nullptr},
      {nullptr, "C", nullptr, "ja_JP.SJIS", "UTF-8"},
      {nullptr, nullptr, nullptr, nullptr, "UTF-8"},
  };
  for (const Case &c : cases) {
    // The result can point into name, so it is compared before the iteration ends.
    char name[32];
    const char *charset = terminal_charset(c.codeset, c.lc_all, c.lc_ctype,
                                           c.lang, name, sizeof name);
    std::string label = std::string(c.codeset ? c.codeset : "-") + " " +
                        (c.lc_all ? c.lc_all : "-") + " " +
                        (c.lc_ctype ? c.lc_ctype : "-") + " " +
                        (c.lang ? c.lang : "-");
    if (c.charset == nullptr)
      EXPECT_EQ(charset, nullptr) << label;
    else
      EXPECT_STREQ(charset, c.charset) << label;
  }
}

} // namespace
