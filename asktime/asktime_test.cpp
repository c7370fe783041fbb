/*
 * Runs the time question against fake keys, output and clock, and tests pad_two_digits directly.
 * Keys and pauses are queued before run; afterwards the tests compare the output, the recorded
 * times and the exit status. Loops that call run themselves reset the fake first, so that each
 * case starts fresh.
 */
#include "asktime.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "fake_fixture.h"
#include "shift_jis.h"

namespace {

const std::string PROMPT = sjis("時刻を入力してください: ");
const std::string INVALID = sjis("\n無効な時刻の指定です.\n");

std::string current_line(const char *time) {
  // The hundredths are expected as .00 even when the fake time holds 42 or 99.
  return sjis(std::string("現在の時刻は  ") + time + ".00 \n");
}

class AskTime : public QuestionTest<TIME_QUESTION> {
protected:
  // The one time set, as h:m:s.hundredths.
  std::string set_time() {
    TimeRecord t = the_one_set(fake.times_set);
    return std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
           std::to_string(t.second) + "." + std::to_string(t.hundredths);
  }
};

TEST_F(AskTime, ShowsTheTimeAsksAndSets) {
  fake_type("12:30\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fake.output, current_line(" 9:05:07") + PROMPT + "12:30\n");
  EXPECT_EQ(set_time(), "12:30:0.0");
  EXPECT_TRUE(fake.dates_set.empty());
}

TEST_F(AskTime, CurrentTimeLine) {
  struct Case {
    TimeRecord now;
    const char *shown;
  } cases[] = {
      {{9, 5, 7, 42}, " 9:05:07"},   {{13, 45, 0, 99}, "13:45:00"},
      {{0, 0, 0, 0}, " 0:00:00"},    {{23, 59, 59, 50}, "23:59:59"},
      {{10, 10, 10, 1}, "10:10:10"},
  };
  for (const Case &c : cases) {
    fake_reset();
    fake.time = c.now;
    fake_type("\r");
    run();
    EXPECT_EQ(fake.output, current_line(c.shown) + PROMPT + "\n") << c.shown;
  }
}

TEST(PadTwoDigits, PadsOneCharacterOnly) {
  struct Case {
    const char *text;
    const char *padded;
  } cases[] = {
      {"5", "05"}, {"0", "00"}, {"12", "12"}, {"", ""}, {"123", "123"}};
  for (const Case &c : cases) {
    // A writable copy with room to spare, since the function changes the text in place and may
    // lengthen it.
    char text[8];
    snprintf(text, sizeof text, "%s", c.text);
    pad_two_digits(text);
    EXPECT_STREQ(text, c.padded) << c.text;
  }
}

TEST_F(AskTime, AnswersThatSet) {
  struct Case {
    const char *answer;
    const char *time;
  } cases[] = {
      {"12", "12:0:0.0"},
      {"12:30", "12:30:0.0"},
      {"7:5:3", "7:5:3.0"},
      {"12:30:45.67", "12:30:45.0"},
      {"12:30:45.99", "12:30:45.0"},
      {"12.30", "12:0:0.0"},
      {":5", "5:0:0.0"},
      {":0", "0:0:0.0"},
      {"a:0", "0:0:0.0"},
      {"0:0:0", "0:0:0.0"},
      {"23:59:59", "23:59:59.0"},
      {"12: 30: 45", "12:30:45.0"},
      {"12::30", "12:30:0.0"},
      {"12:30:4:5", "12:30:4.0"},
      {"+12:+30", "12:30:0.0"},
      {"00012:00030:000000045", "12:30:45.0"},
      {"12:30:45.123456", "12:30:45.0"},
      {"65536:0", "0:0:0.0"},
      {"65559:0", "23:0:0.0"},
      {"12:30:-0.5x-", "12:30:0.0"},
  };
  // An empty field is skipped, so :5 is hour 5 and 12::30 is 12:30. The .99 is cut off, not
  // rounded up. 65559 wraps at 16 bits: 65559 - 65536 = 23.
  for (const Case &c : cases) {
    answer_once(c.answer);
    EXPECT_EQ(set_time(), c.time) << c.answer;
  }
}

TEST_F(AskTime, AnswersThatAreRefused) {
  // From ":::" on, the line holds no digit: every field would read as 0.
  const char *answers[] = {
      "24:00", "12:60",   "12:30:60",  "-1",        "12:-1",
      "25",    "65560:0", "000012:30", "12:000030", "12:30:0000000045",
      ":::",   " ",       "abc",       "now",       ".",
      "+",     "-",       "\t",        "::.",
  };
  // 65560 wraps to 24, one past the last hour; 000012 has six characters where the hour takes
  // five.
  for (const char *answer : answers)
    expect_refused(answer);
}

TEST_F(AskTime, AsksAgainAfterAnInvalidAnswerWithAFreshLimit) {
  fake_pause(3000);
  fake_type("24:00\r");
  fake_pause(4500);
  fake_type("23:00\r");
  // The pauses add up to 7500 ms, more than the 5 s limit, so the second answer is taken only if
  // the limit starts again after the refusal.
  EXPECT_EQ(run({"/5"}), 0);
  EXPECT_EQ(set_time(), "23:0:0.0");
  EXPECT_EQ(fake.output, current_line(" 9:05:07") + PROMPT + "24:00" + INVALID +
                             PROMPT + "23:00\n");
}

TEST_F(AskTime, NothingIsSetWithoutAnAnswer) {
  // Ctrl-C drops the 12:00 already typed, and the empty string lets the time run out.
  for (const char *keys : {"\r", "12:00\x03", ""}) {
    fake_reset();
    fake_type(keys);
    EXPECT_EQ(run({"-4"}), 0);
    EXPECT_TRUE(fake.times_set.empty());
    EXPECT_EQ(fake.output.back(), '\n');
  }
  // Concerns the last run only, which waits out the 4 s given by -4.
  EXPECT_EQ(fake.now_ms, 4000);
}

TEST_F(AskTime, ARefusedSetIsReportedAndFails) {
  // Not EPERM, which is 1 too: the status is 1 whatever the reason.
  fake.set_error = EACCES;
  fake_type("12:00\r");
  EXPECT_EQ(run(), 1);
  // The number is the value of EACCES, 13 on Linux.
  EXPECT_EQ(fake.failures, "cannot set the system time: 13\n");
}

TEST_F(AskTime, ATimeTheLocalClockSkipsIsInvalid) {
  // 2:30 is in range for take_time, so the refusal has to come from setting it.
  expect_no_such_local_time("2:30");
}

} // namespace
