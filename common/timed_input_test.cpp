#include "timed_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_fixture.h"

namespace {

TEST(FieldNumber, ConvertsLeniently) {
  struct Case {
    const char *text;
    int16_t value;
  } cases[] = {
      {"12", 12},
      {" 12", 12},
      {"\t 12", 12},
      {"+7", 7},
      {"-15", -15},
      {"15xyz", 15},
      {"", 0},
      {"-", 0},
      {"xyz", 0},
      {"1-5", 1},
      {"\n12", 0},
      {"+ 7", 0},
      {"65535", -1},
      {"65536", 0},
      {"65537", 1},
      {"32768", -32768},
      {"-32769", 32767},
      {"0001990", 1990},
      {"99999999999999999999", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(field_number(c.text), c.value) << '"' << c.text << '"';
}

struct Split {
  std::string first, second, third;
  bool fits;
};

Split split(const char *line, char separator, int room = 9) {
  char a[16], b[16], c[16];
  FieldText fields[3] = {{a, room}, {b, room}, {c, room}};
  bool fits = split_fields(line, separator, fields);
  return {a, b, c, fits};
}

TEST(SplitFields, CutsThreeFields) {
  struct Case {
    const char *line;
    const char *first, *second, *third;
  } cases[] = {
      {"1990-3-15", "1990", "3", "15"},
      {"--1990---3-15", "1990", "3", "15"},
      {"1990-3--15", "1990", "3", "-15"},
      {"1990-3-1-5", "1990", "3", "1-5"},
      {"1990", "1990", "", ""},
      {"1990-3", "1990", "3", ""},
      {"1990-3-", "1990", "3", ""},
      {"1990--", "1990", "", ""},
      {"---", "", "", ""},
      {"", "", "", ""},
      {"1990/3/15", "1990/3/15", "", ""},
      {" 1990- 3- 15", " 1990", " 3", " 15"},
  };
  for (const Case &c : cases) {
    Split s = split(c.line, '-');
    EXPECT_TRUE(s.fits) << c.line;
    EXPECT_EQ(s.first, c.first) << c.line;
    EXPECT_EQ(s.second, c.second) << c.line;
    EXPECT_EQ(s.third, c.third) << c.line;
  }
}

TEST(SplitFields, RefusesAFieldLongerThanItsRoom) {
  EXPECT_TRUE(split("12345-123-123", '-', 5).fits);
  EXPECT_FALSE(split("123456-1-1", '-', 5).fits);
  EXPECT_FALSE(split("1-123456-1", '-', 5).fits);
  EXPECT_FALSE(split("1-1-123456", '-', 5).fits);
  // The rest of the line is the third field, separators and all.
  EXPECT_FALSE(split("1-1-1-2-3", '-', 4).fits);
  // A field that does not fit is never cut down to its first characters.
  Split s = split("1990-3-150000", '-', 3);
  EXPECT_NE(s.third, "150");
}

TEST(ParseTimeoutOption, TakesSlashOrDashNumberFromTheFirstArgument) {
  struct Case {
    std::vector<const char *> arguments;
    int16_t limit;
  } cases[] = {
      {{}, 10},
      {{"/5"}, 5},
      {{"-30"}, 30},
      {{"/5s"}, 5},
      {{"/0"}, 10},
      {{"/"}, 10},
      {{"-"}, 10},
      {{"/x"}, 10},
      {{"5"}, 10},
      {{"/-3"}, 10},
      {{"--5"}, 10},
      {{"/ 7"}, 7},
      {{"x", "/5"}, 10},
      {{"/3", "/5"}, 3},
      {{"/65541"}, 5}, // 65541 modulo 65536
      {{"/32767"}, 32767},
      {{"/32768"}, 10}, // reads as -32768
      {{"/65535"}, 10}, // reads as -1
  };
  for (Case &c : cases) {
    std::vector<char *> arguments;
    for (const char *a : c.arguments)
      arguments.push_back(const_cast<char *>(a));
    EXPECT_EQ(parse_timeout_option(static_cast<int>(arguments.size()),
                                   arguments.data()),
              c.limit)
        << (c.arguments.empty() ? "(none)" : c.arguments[0]);
  }
}

const std::string RUB_OUT = "\x1b[1D \x1b[1D";

class ReadTimedLine : public FakeSystemTest {
protected:
  int16_t read(int16_t timeout = 10) {
    memset(line, 'X', sizeof line);
    count = read_timed_line(line, timeout);
    EXPECT_EQ(line[count], 0) << "the line ends right after its count";
    return count;
  }

  char line[LINE_CAPACITY];
  int16_t count = -1;
};

TEST_F(ReadTimedLine, EchoesAndEndsOnEnter) {
  fake_type("1990-3-16\r");
  EXPECT_EQ(read(), 9);
  EXPECT_STREQ(line, "1990-3-16");
  EXPECT_EQ(fake.output, "1990-3-16");
}

TEST_F(ReadTimedLine, EnterAtOnceGivesNothing) {
  fake_type("\r");
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(fake.output, "");
}

TEST_F(ReadTimedLine, BackspaceRubsOutOneByte) {
  fake_type("12\b3\r");
  EXPECT_EQ(read(), 2);
  EXPECT_STREQ(line, "13");
  EXPECT_EQ(fake.output, "12" + RUB_OUT + "3");
}

// What is stored and what the screen shows, key by key. A rub-out of two
// columns goes left over both, blanks both and goes left again.
const std::string RUB_OUT_TWO = "\x1b[1D\x1b[1D  \x1b[1D\x1b[1D";
const std::string SEVENS = std::string(38, '7');

// The output with every rub-out taken out holds no control byte: nothing
// typed reaches the terminal raw.
bool holds_raw_control(std::string output) {
  for (size_t at; (at = output.find("\x1b[1D")) != std::string::npos;)
    output.erase(at, 4);
  for (unsigned char c : output)
    if (c < 0x20 || c == 0x7f)
      return true;
  return false;
}

TEST_F(ReadTimedLine, StoresAndShowsByTheTable) {
  struct Case {
    const char *name;
    std::string keys;
    std::string line;
    std::string output;
  } cases[] = {
      // Ctrl-L is a blank; line feed, vertical tab and Esc are neither
      // stored nor shown; other control bytes are stored as they are and
      // shown in caret notation.
      {"control keys", "a\x0c\tb\n\x0b\x1b\x01\x1a\x7f\xff\r",
       "a \tb\x01\x1a\x7f\xff", "a ^Ib^A^Z^?\xff"},
      {"a control byte ends a number on screen too",
       "2026-12-2\x01"
       "4\r",
       "2026-12-2\x01"
       "4",
       "2026-12-2^A4"},
      {"a control byte is rubbed out whole", "12\t\b3\r", "123",
       "12^I" + RUB_OUT_TWO + "3"},
      {"every control byte stored", "\x01\x02\x04\x05\x06\x07\x0e\x1f\r",
       "\x01\x02\x04\x05\x06\x07\x0e\x1f", "^A^B^D^E^F^G^N^_"},
      {"a double-byte character is rubbed out whole", "2026-12-2\x93\xfa\b1\r",
       "2026-12-21", "2026-12-2\x93\xfa" + RUB_OUT_TWO + "1"},
      // 0x81 after 0x93 is a second byte, though it could begin a character.
      {"characters are found from the line's start",
       "\x93\x81"
       "5\b\r",
       "\x93\x81",
       "\x93\x81"
       "5" +
           RUB_OUT},
      {"half-width katakana is one byte", "\xb1\b\xb2\r", "\xb2",
       "\xb1" + RUB_OUT + "\xb2"},
      {"a double-byte character that does not fit is dropped whole",
       SEVENS + "\x93\xfa\b\r", std::string(37, '7'), SEVENS + RUB_OUT},
      {"a control byte fits in the last byte", SEVENS + "\x01\x02\r",
       SEVENS + "\x01", SEVENS + "^A"},
      // A first byte followed by no possible second byte is dropped,
      // unseen, and the key after it acts as usual.
      {"a lone first byte and a digit",
       "1\x93"
       "2\r",
       "12", "12"},
      {"a lone first byte and Backspace", "12\x93\b\r", "1", "12" + RUB_OUT},
      {"a lone first byte and Enter", "1\x93\r", "1", "1"},
      {"a lone first byte and a control byte", "1\x93\x01\r", "1\x01", "1^A"},
      // The ends of the byte ranges: the full-width space 81 40 and 檗
      // 9F 40. The first byte is forgotten once its character is stored,
      // so 9F after 81 40 begins a character of its own.
      {"the ends of the ranges", "\x81\x40\x9f\x40\b\r", "\x81\x40",
       "\x81\x40\x9f\x40" + RUB_OUT_TWO},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    fake_reset();
    fake_type(c.keys);
    read();
    EXPECT_EQ(std::string(line, count), c.line);
    EXPECT_EQ(fake.output, c.output);
    EXPECT_FALSE(holds_raw_control(fake.output));
  }
}

// From a slow serial terminal, or the DOS keyboard, the second byte of a
// character may come polls after the first, with no key in between.
TEST_F(ReadTimedLine, APairWhoseBytesArriveApartIsStored) {
  fake_type("1\x93");
  fake_pause(2000);
  fake_type("\xfa\r");
  EXPECT_EQ(read(), 3);
  EXPECT_STREQ(line, "1\x93\xfa");
  EXPECT_EQ(fake.output, "1\x93\xfa");
}

TEST_F(ReadTimedLine, CtrlCAbandonsTheLineAndLeavesTheEcho) {
  fake_type("1990\x03");
  EXPECT_EQ(read(), 0);
  EXPECT_EQ(line[0], 0);
  EXPECT_EQ(fake.output, "1990");
}

TEST_F(ReadTimedLine, KeysAfterTheThirtyNinthAreIgnored) {
  fake_type(std::string(45, '7') + "\b\r");
  EXPECT_EQ(read(), 38);
  EXPECT_EQ(fake.output, std::string(39, '7') + RUB_OUT);
}

TEST_F(ReadTimedLine, KeysTypedBeforeTheCallAreDiscarded) {
  fake.type_ahead = "99-9-9\r";
  fake_type("1\r");
  EXPECT_EQ(read(), 1);
  EXPECT_STREQ(line, "1");
  EXPECT_EQ(fake.flushes, 1);
}

TEST_F(ReadTimedLine, GivesUpAfterTheLimitWithoutSpinning) {
  EXPECT_EQ(read(10), 0);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.now_ms, 10000);
  // One poll per clock tick, not a busy loop.
  EXPECT_LE(fake.polls, 12);
}

TEST_F(ReadTimedLine, GivesUpMoreThanLimitLessOneAndAtMostLimitSeconds) {
  const int16_t limits[] = {1, 2, 10};
  for (int offset_ms : {0, 1, 500, 999}) {
    for (int16_t limit : limits) {
      fake_reset();
      fake.now_ms = 5000 + offset_ms;
      read(limit);
      long long waited = fake.now_ms - (5000 + offset_ms);
      EXPECT_GT(waited, (limit - 1) * 1000LL) << offset_ms << " " << limit;
      EXPECT_LE(waited, limit * 1000LL) << offset_ms << " " << limit;
    }
  }
}

TEST_F(ReadTimedLine, TypingJustBeforeTheLimitStopsIt) {
  fake_pause(9900);
  fake_type("1");
  fake_pause(60000);
  fake_type("2\r");
  EXPECT_EQ(read(), 2);
  EXPECT_STREQ(line, "12");
}

TEST_F(ReadTimedLine, KeysThatStartTypingEvenWhenInvisible) {
  for (const char *key : {"\n", "\x0b", "\x1b"}) {
    fake_reset();
    fake_type(key);
    fake_pause(60000);
    fake_type("\r");
    EXPECT_EQ(read(), 0) << int(key[0]);
    EXPECT_EQ(fake.output, "");
    EXPECT_EQ(fake.now_ms, 60000) << "the limit is off after " << int(key[0]);
  }
}

TEST_F(ReadTimedLine, AStopAndContinueStartsTheLimitOver) {
  // Stopped 8 s into a 10 s limit: after the continue there are 10 s more.
  fake_pause(8000);
  fake_stop_and_continue();
  EXPECT_EQ(read(10), 0);
  EXPECT_EQ(fake.now_ms, 18000);
  // Typing had started: there is no limit to start over.
  fake_reset();
  fake_type("1");
  fake_pause(8000);
  fake_stop_and_continue();
  fake_pause(60000);
  fake_type("2\r");
  EXPECT_EQ(read(10), 2);
  EXPECT_EQ(fake.now_ms, 68000);
}

TEST_F(ReadTimedLine, BackspaceOnAnEmptyLineKeepsTheLimit) {
  fake_type("\b");
  EXPECT_EQ(read(3), 0);
  EXPECT_EQ(fake.output, "");
  EXPECT_EQ(fake.now_ms, 3000);
}

TEST_F(ReadTimedLine, RubbingOutEverythingDoesNotBringTheLimitBack) {
  fake_type("ab\b\b");
  fake_pause(60000);
  fake_type("\b\r");
  EXPECT_EQ(read(3), 0);
  EXPECT_EQ(fake.output, "ab" + RUB_OUT + RUB_OUT);
  EXPECT_EQ(fake.now_ms, 60000);
}

} // namespace
