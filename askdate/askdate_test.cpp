/*
 * Runs the date question against fake keys, output and clock, and checks what it prints, sets and
 * returns. Keys and pauses are queued before run; afterwards the tests compare the output, the
 * recorded dates and the exit status. Loops that call run themselves reset the fake first, so that
 * each case starts fresh.
 */
#include "askdate.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_fixture.h"
#include "shift_jis.h"

namespace {

// Written out again because the question's own texts are hex escapes in an unnamed namespace; a
// wrong byte there shows up as a difference from these.
const std::string PROMPT = sjis("日付を入力してください(年-月-日): ");
const std::string INVALID = sjis("\n無効な日付の指定です.\n");

std::string current_line(const char *date, const char *weekday) {
  return sjis(std::string("現在の日付は ") + date + " (" + weekday + ") \n");
}

class AskDate : public QuestionTest<DATE_QUESTION> {
protected:
  // The one date set, as year-month-day.
  std::string set_date() {
    // The parts are not padded: 1990-3-16 here is 1990-03-16 in the line shown on the screen.
    DateRecord d = the_one_set(fake.dates_set);
    return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" +
           std::to_string(d.day);
  }
};

TEST_F(AskDate, ShowsTheDateAsksAndSets) {
  fake_type("1990-3-16\r");
  EXPECT_EQ(run(), 0);
  // The fake date starts as Thursday 1990-03-15; the typed keys are echoed and Enter ends the
  // line.
  EXPECT_EQ(fake.output,
            current_line("1990-03-15", "木") + PROMPT + "1990-3-16" + "\n");
  EXPECT_EQ(set_date(), "1990-3-16");
}

TEST_F(AskDate, CurrentDateLine) {
  const char *weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
  for (uint8_t w = 0; w < 7; ++w) {
    fake_reset();
    // The fields are day, month, year and weekday. The date stays put while the weekday changes,
    // so the label must come from the record, not from the calendar.
    fake.date = {5, 1, 1990, w};
    fake_type("\r");
    run();
    EXPECT_EQ(fake.output,
              current_line("1990-01-05", weekdays[w]) + PROMPT + "\n");
  }
  fake_reset();
  fake.date = {31, 12, 2079, 0};
  fake_type("\r");
  run();
  EXPECT_EQ(fake.output.substr(0, current_line("2079-12-31", "日").size()),
            current_line("2079-12-31", "日"));
}

TEST_F(AskDate, AnswersThatSet) {
  struct Case {
    const char *answer;
    const char *date;
  } cases[] = {
      {"90-3-15", "1990-3-15"},       {"80-1-1", "1980-1-1"},
      {"2079-12-31", "2079-12-31"},   {"1980-2-29", "1980-2-29"},
      {"2024-2-29", "2024-2-29"},     {"1990-3-15x", "1990-3-15"},
      {"1990-3-1-5", "1990-3-1"},     {"1990- 3- 15", "1990-3-15"},
      {"+1990-+3-+15", "1990-3-15"},  {"--1990---3-15", "1990-3-15"},
      {"1990-4-30", "1990-4-30"},     {"1990-1-31", "1990-1-31"},
      {"01990-003-015", "1990-3-15"}, {"\t1990-3-15", "1990-3-15"},
      {"2000-2-29", "2000-2-29"}, // divisible by 400: a leap year
  };
  // 90 becomes 1990, signs and blanks before a number are accepted, and what follows the third
  // field is dropped, so 1990-3-1-5 sets the 1st.
  for (const Case &c : cases) {
    answer_once(c.answer);
    EXPECT_EQ(set_date(), c.date) << c.answer;
  }
}

TEST_F(AskDate, AnswersThatAreRefused) {
  const char *answers[] = {
      "79-12-31",    "1979-12-31",   "2080-1-1",    "100-1-1",
      "0-1-1",       "65535-1-1",    "1990-0-1",    "1990-13-1",
      "1990-1-0",    "1990-2-30",    "1990-2-29",   "2100-2-29",
      "1990-4-31",   "1990-6-31",    "1990-9-31",   "1990-11-31",
      "1990-1-32",   "1990",         "1990-3",      "1990/3/15",
      "1990-3--15",  "abc",          " ",           "-",
      "101990-3-15", "1990-0003-15", "1990-3-0015", "1990-3-1234567",
  };
  // 79 becomes 1979, one year too early; 1990 has no February 29; 101990 has six characters where
  // the year takes five.
  for (const char *answer : answers)
    expect_refused(answer);
}

TEST_F(AskDate, AsksAgainAfterAnInvalidAnswerWithAFreshLimit) {
  fake.type_ahead = "1999-9-9\r"; // typed before the first prompt: lost
  fake_type("1990-2-30\r");
  fake_pause(9500);
  fake_type("1990-2-28\r");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(fake.output, current_line("1990-03-15", "木") + PROMPT +
                             "1990-2-30" + INVALID + PROMPT + "1990-2-28\n");
  EXPECT_EQ(set_date(), "1990-2-28");
  // One flush for each of the two prompts.
  EXPECT_EQ(fake.flushes, 2);
}

TEST_F(AskDate, NothingIsSetWithoutAnAnswer) {
  struct Case {
    const char *name;
    std::vector<const char *> arguments;
    std::string keys;
    long long ends_at_ms;
  } cases[] = {
      {"empty line", {}, "\r", 0},
      {"Ctrl-C", {}, "1990-3-1\x03", 0},
      {"time limit", {}, "", 10000},
      {"time limit /3", {"/3"}, "", 3000},
      {"time limit -2", {"-2"}, "", 2000},
      {"typed and rubbed out", {}, "12\b\b\r", 0},
  };
  for (const Case &c : cases) {
    fake_reset();
    fake_type(c.keys);
    EXPECT_EQ(run(c.arguments), 0) << c.name;
    EXPECT_TRUE(fake.dates_set.empty()) << c.name;
    // Typed keys take no time without a pause, so only the time limit cases move the clock.
    EXPECT_EQ(fake.now_ms, c.ends_at_ms) << c.name;
    EXPECT_EQ(fake.output.back(), '\n') << c.name;
    EXPECT_EQ(fake.failures, "") << c.name;
  }
}

TEST_F(AskDate, ARefusedSetIsReportedAndFails) {
  // Not EPERM, which is 1 too: the status is 1 whatever the reason.
  fake.set_error = EACCES;
  fake_type("1990-3-16\r");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(set_date(), "1990-3-16");
  // A failed set ends the question: neither the invalid text nor a second prompt follows.
  EXPECT_EQ(fake.output,
            current_line("1990-03-15", "木") + PROMPT + "1990-3-16\n");
  EXPECT_EQ(fake.failures, "cannot set the system date: 13\n");
}

TEST_F(AskDate, ADayWithoutTheTimeOfDayIsInvalid) {
  // The date passes the checks in take_date, so the refusal has to come from setting it.
  expect_no_such_local_time("2026-3-29");
}

} // namespace
