// The built asktime on a pseudo-terminal, typed at as a person would.
#include <ostream>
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

struct Answers {
  const char *name;
  std::vector<std::string> keys; // typed at each prompt in turn
  std::string screen;            // after the current-time line
  std::string recorded;
};

// Shown by the case's name in test listings and failures.
void PrintTo(const Answers &answers, std::ostream *out) {
  *out << answers.name;
}

class AskTime : public CommandRun {};

class AskTimeAnswers : public AskTime,
                       public ::testing::WithParamInterface<Answers> {};

TEST_P(AskTimeAnswers, AreTakenAsTyped) {
  const Answers &c = GetParam();
  start(ASKTIME_PROGRAM, {}, NOW);
  for (const std::string &keys : c.keys)
    answer(PROMPT, keys);
  finish();
  EXPECT_EQ(session.output(), CURRENT + c.screen);
  EXPECT_EQ(recorded(), c.recorded);
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.error_output(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Typed, AskTimeAnswers,
    ::testing::Values(
        // The hundredths typed are dropped, not rounded.
        Answers{"Valid",
                {"12:30:45.67\r"},
                PROMPT + "12:30:45.67" + END,
                set_to(12, 30, 45)},
        Answers{"InvalidThenValid",
                {"24:00\r", "7:5:3\r"},
                PROMPT + "24:00" + INVALID + PROMPT + "7:5:3" + END,
                set_to(7, 5, 3)},
        Answers{"CtrlC", {"12:3\x03"}, PROMPT + "12:3" + END, ""}),
    [](const ::testing::TestParamInfo<Answers> &info) {
      return std::string(info.param.name);
    });

TEST_F(AskTime, EndsByItselfAtTheTimeLimit) {
  start(ASKTIME_PROGRAM, {"-1"}, NOW);
  // Well above the one-second limit, well below the default of ten.
  finish(std::chrono::seconds(6));
  EXPECT_EQ(session.output(), CURRENT + PROMPT + END);
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(session.exit_status(), 0);
}

TEST_F(AskTime, ReportsARefusedChange) {
  Options options;
  options.kernel_sets = true;
  start(ASKTIME_PROGRAM, {}, NOW, options);
  answer(PROMPT, "12:30\r");
  finish();
  EXPECT_EQ(session.output(), CURRENT + PROMPT + "12:30" + END);
  EXPECT_EQ(session.error_output(),
            "asktime: cannot set the system time: Operation not permitted\n");
  EXPECT_EQ(session.exit_status(), 1);
  EXPECT_EQ(recorded(), "") << "the clock right was present";
}

} // namespace
