// The built askdate on a pseudo-terminal, typed at as a person would.
#include <signal.h>

#include <ostream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 13:14:15.25 UTC.
const std::string NOW =
    std::to_string(utc(1990, 3, 15, 13, 14, 15)) + ".250000000";

// On a terminal each "\n" arrives as "\r\n".
const std::string CURRENT = sjis("現在の日付は 1990-03-15 (木) \r\n");
const std::string PROMPT = sjis("日付を入力してください(年-月-日): ");
const std::string INVALID = sjis("\r\n無効な日付の指定です.\r\n");
const std::string RUB_OUT = "\x1b[1D \x1b[1D";
const std::string END = "\r\n";

// What a set of the date records: that day at the fake now's time of day.
std::string set_to(int year, int month, int day) {
  return std::to_string(utc(year, month, day, 13, 14, 15)) + ".250000000\n";
}

struct Answers {
  const char *name;
  std::vector<std::string> keys; // typed at each prompt in turn
  std::string screen;            // after the current-date line
  std::string recorded;
};

// Shown by the case's name in test listings and failures.
void PrintTo(const Answers &answers, std::ostream *out) {
  *out << answers.name;
}

class AskDate : public CommandRun {};

class AskDateAnswers : public AskDate,
                       public ::testing::WithParamInterface<Answers> {};

TEST_P(AskDateAnswers, AreTakenAsTyped) {
  const Answers &c = GetParam();
  start(ASKDATE_PROGRAM, {}, NOW);
  for (const std::string &keys : c.keys)
    answer(PROMPT, keys);
  finish();
  EXPECT_EQ(session.output(), CURRENT + c.screen);
  EXPECT_EQ(recorded(), c.recorded);
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Typed, AskDateAnswers,
    ::testing::Values(
        Answers{"Valid",
                {"1990-3-16\r"},
                PROMPT + "1990-3-16" + END,
                set_to(1990, 3, 16)},
        Answers{"InvalidThenValid",
                {"1990-2-30\r", "80-1-1\r"},
                PROMPT + "1990-2-30" + INVALID + PROMPT + "80-1-1" + END,
                set_to(1980, 1, 1)},
        // The terminal's erase key (DEL) and Ctrl-H both rub out.
        Answers{"EraseKey",
                {"1990-3-17\x7f"
                 "6\r"},
                PROMPT + "1990-3-17" + RUB_OUT + "6" + END,
                set_to(1990, 3, 16)},
        Answers{"CtrlH",
                {"2079-12-3x\b1\r"},
                PROMPT + "2079-12-3x" + RUB_OUT + "1" + END,
                set_to(2079, 12, 31)},
        // Cursor left arrives as ESC [ D and is dropped whole; taken as
        // keys, "[D" would cut the day to 1.
        Answers{"ArrowKeyDropped",
                {"1990-3-1\x1b[D6\r"},
                PROMPT + "1990-3-16" + END,
                set_to(1990, 3, 16)},
        Answers{"CtrlC", {"1990-3\x03"}, PROMPT + "1990-3" + END, ""},
        Answers{"EnterOnEmptyLine", {"\r"}, PROMPT + END, ""}),
    [](const ::testing::TestParamInfo<Answers> &info) {
      return std::string(info.param.name);
    });

TEST_F(AskDate, EndsByItselfAtTheTimeLimit) {
  start(ASKDATE_PROGRAM, {"/1"}, NOW);
  // Well above the one-second limit, well below the default of ten.
  finish(std::chrono::seconds(6));
  EXPECT_EQ(session.output(), CURRENT + PROMPT + END);
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(session.exit_status(), 0);
}

// The time of day is kept in local time, so the hour in UTC moves when the
// new date is in summer time and today is not.
TEST_F(AskDate, KeepsTheLocalTimeOfDayIntoSummerTime) {
  Options options;
  options.zone = "CET-1CEST,M3.5.0,M10.5.0/3";
  start(ASKDATE_PROGRAM, {}, NOW, options);
  answer(PROMPT, "1990-7-1\r");
  finish();
  EXPECT_EQ(session.output(), CURRENT + PROMPT + "1990-7-1" + END);
  // 14:14:15.25 CET on the 15th; 14:14:15.25 CEST is 12:14:15.25 UTC.
  EXPECT_EQ(recorded(),
            std::to_string(utc(1990, 7, 1, 12, 14, 15)) + ".250000000\n");
}

TEST_F(AskDate, ReportsARefusedChange) {
  Options options;
  options.kernel_sets = true;
  start(ASKDATE_PROGRAM, {}, NOW, options);
  answer(PROMPT, "1990-3-16\r");
  finish();
  EXPECT_EQ(session.output(), CURRENT + PROMPT + "1990-3-16" + END);
  EXPECT_EQ(session.error_output(),
            "askdate: cannot set the system date: Operation not permitted\n");
  EXPECT_EQ(session.exit_status(), 1);
  EXPECT_EQ(recorded(), "") << "the clock right was present";
}

// A signal from outside while the program waits for a key ends it by that
// signal, with the terminal put back and the clock untouched.
class AskDateSignal : public AskDate,
                      public ::testing::WithParamInterface<int> {};

TEST_P(AskDateSignal, EndsTheProgram) {
  start(ASKDATE_PROGRAM, {}, NOW);
  answer(PROMPT, "1990");
  ASSERT_TRUE(session.read_until("1990"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.send_signal(GetParam());
  finish();
  EXPECT_EQ(session.end_signal(), GetParam());
  EXPECT_EQ(session.output(), CURRENT + PROMPT + "1990");
  EXPECT_EQ(recorded(), "");
}

INSTANTIATE_TEST_SUITE_P(FromOutside, AskDateSignal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(sigabbrev_np(info.param));
                         });

} // namespace
