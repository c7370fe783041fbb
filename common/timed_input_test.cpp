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

TEST_F(ReadTimedLine, ControlKeysByTheTable) {
  // Ctrl-L is a blank; Tab and other control bytes are stored as they are;
  // line feed, vertical tab and Esc are neither stored nor shown.
  fake_type("a\x0c\tb\n\x0b\x1b\x01\x1a\xff\r");
  EXPECT_EQ(read(), 7);
  EXPECT_EQ(std::string(line, 7), "a \tb\x01\x1a\xff");
  EXPECT_EQ(fake.output, "a \tb\x01\x1a\xff");
}

TEST_F(ReadTimedLine, DoubleByteCharacterGoesByteByByte) {
  fake_type("\x93\xfa\b\r");
  EXPECT_EQ(read(), 1);
  EXPECT_EQ(std::string(line), "\x93");
  EXPECT_EQ(fake.output, "\x93\xfa" + RUB_OUT);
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
  for (int offset_ms : {0, 1, 500, 999}) {
    for (int16_t limit : {1, 2, 10}) {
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
