// The built asktime on a pseudo-terminal, typed at as a person would.
#include <string>
#include <vector>

#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 09:05:07.42 UTC.
const std::string NOW =
    std::to_string(utc(1990, 3, 15, 9, 5, 7)) + ".420000000";

// On a terminal each "\n" arrives as "\r\n".
const std::string CURRENT = sjis("現在の時刻は   9:05:07.00 \r\n");
const std::string PROMPT = sjis("時刻を入力してください: ");
const std::string INVALID = sjis("\r\n無効な時刻の指定です.\r\n");
const std::string END = "\r\n";

// What a set of the time records: that time of the fake now's date, with
// hundredths 0.
std::string set_to(int hour, int minute, int second) {
  return std::to_string(utc(1990, 3, 15, hour, minute, second)) +
         ".000000000\n";
}

const TestedCommand TIME = {ASKTIME_PROGRAM, NOW, CURRENT, PROMPT};

class AskTime : public CommandRun {};

class AskTimeAnswers : public AskTime,
                       public ::testing::WithParamInterface<TypedAnswers> {};

TEST_P(AskTimeAnswers, AreTakenAsTyped) { expect_answers(TIME, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Typed, AskTimeAnswers,
    ::testing::Values(
        // The hundredths typed are dropped, not rounded.
        TypedAnswers{"Valid",
                     {"12:30:45.67\r"},
                     PROMPT + "12:30:45.67" + END,
                     set_to(12, 30, 45)},
        TypedAnswers{"InvalidThenValid",
                     {"24:00\r", "7:5:3\r"},
                     PROMPT + "24:00" + INVALID + PROMPT + "7:5:3" + END,
                     set_to(7, 5, 3)},
        // A line without a digit is no time, not midnight.
        TypedAnswers{"NoDigitThenValid",
                     {"abc\r", " \r", "0\r"},
                     PROMPT + "abc" + INVALID + PROMPT + " " + INVALID +
                         PROMPT + "0" + END,
                     set_to(0, 0, 0)},
        TypedAnswers{"CtrlC", {"12:3\x03"}, PROMPT + "12:3" + END, ""}),
    typed_answers_name);

TEST_F(AskTime, EndsByItselfAtTheTimeLimit) { expect_time_limit(TIME, "-1"); }

TEST_F(AskTime, ReportsARefusedChange) {
  expect_refused_change(
      TIME, "12:30",
      "asktime: cannot set the system time: Operation not permitted\n");
}

} // namespace
