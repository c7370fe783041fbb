// The built askdate on a pseudo-terminal, typed at as a person would.
#include <errno.h>
#include <signal.h>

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
const std::string RUB_OUT_TWO = "\x1b[1D\x1b[1D  \x1b[1D\x1b[1D";
const std::string END = "\r\n";

// What a set of the date records: that day at the fake now's time of day.
std::string set_to(int year, int month, int day) {
  return std::to_string(utc(year, month, day, 13, 14, 15)) + ".250000000\n";
}

const TestedCommand DATE = {ASKDATE_PROGRAM, NOW, CURRENT, PROMPT};

class AskDate : public CommandRun {};

class AskDateAnswers : public AskDate,
                       public ::testing::WithParamInterface<TypedAnswers> {};

TEST_P(AskDateAnswers, AreTakenAsTyped) { expect_answers(DATE, GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Typed, AskDateAnswers,
    ::testing::Values(
        TypedAnswers{"Valid",
                     {"1990-3-16\r"},
                     PROMPT + "1990-3-16" + END,
                     set_to(1990, 3, 16)},
        TypedAnswers{"InvalidThenValid",
                     {"1990-2-30\r", "80-1-1\r"},
                     PROMPT + "1990-2-30" + INVALID + PROMPT + "80-1-1" + END,
                     set_to(1980, 1, 1)},
        // The terminal's erase key (DEL) and Ctrl-H both rub out.
        TypedAnswers{"EraseKey",
                     {"1990-3-17\x7f"
                      "6\r"},
                     PROMPT + "1990-3-17" + RUB_OUT + "6" + END,
                     set_to(1990, 3, 16)},
        // Past 2038, where a 32-bit time_t ends.
        TypedAnswers{"After2038",
                     {"2040-2-29\r"},
                     PROMPT + "2040-2-29" + END,
                     set_to(2040, 2, 29)},
        TypedAnswers{"CtrlH",
                     {"2079-12-3x\b1\r"},
                     PROMPT + "2079-12-3x" + RUB_OUT + "1" + END,
                     set_to(2079, 12, 31)},
        // Cursor left arrives as ESC [ D and is dropped whole; taken as
        // keys, "[D" would cut the day to 1.
        TypedAnswers{"ArrowKeyDropped",
                     {"1990-3-1\x1b[D6\r"},
                     PROMPT + "1990-3-16" + END,
                     set_to(1990, 3, 16)},
        // Ctrl-S is a plain byte, shown as ^S: the terminal's output is
        // not stopped. It ends the day's number.
        TypedAnswers{"CtrlS",
                     {"1990-3-1\x13"
                      "6\r"},
                     PROMPT + "1990-3-1^S6" + END,
                     set_to(1990, 3, 1)},
        // The terminal's kill character (Ctrl-U) rubs out the whole line,
        // character by character.
        TypedAnswers{"KillCharacter",
                     {"1990-4\x01\x15"
                      "1990-3-16\r"},
                     PROMPT + "1990-4^A" + RUB_OUT_TWO + RUB_OUT + RUB_OUT +
                         RUB_OUT + RUB_OUT + RUB_OUT + RUB_OUT + "1990-3-16" +
                         END,
                     set_to(1990, 3, 16)},
        TypedAnswers{"CtrlC", {"1990-3\x03"}, PROMPT + "1990-3" + END, ""},
        TypedAnswers{"EnterOnEmptyLine", {"\r"}, PROMPT + END, ""}),
    typed_answers_name);

TEST_F(AskDate, EndsByItselfAtTheTimeLimit) { expect_time_limit(DATE, "/1"); }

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
  expect_refused_change(
      DATE, "1990-3-16",
      "askdate: cannot set the system date: Operation not permitted\n");
}

// Whatever the system's reason, the status is 1 (not the error number) and
// the reason is told in the system's words.
TEST_F(AskDate, ReportsTheSystemsReasonForARefusal) {
  Options options;
  options.refuse_with = EACCES;
  start(ASKDATE_PROGRAM, {}, NOW, options);
  answer(PROMPT, "1990-3-16\r");
  finish();
  EXPECT_EQ(session.error_output(),
            "askdate: cannot set the system date: Permission denied\n");
  EXPECT_EQ(session.exit_status(), 1);
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// On a terminal too, --help and --version write and end at once, the
// terminal as it was and nothing read or set; each line ends in CR LF.
TEST_F(AskDate, HelpOnATerminal) {
  start(ASKDATE_PROGRAM, {"--help"}, NOW);
  finish();
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.output().rfind("Usage: askdate [/N | -N]\r\n", 0), 0u)
      << session.output();
  EXPECT_EQ(session.output().find(PROMPT), std::string::npos);
  EXPECT_EQ(recorded(), "");
}

TEST_F(AskDate, VersionOnATerminal) {
  start(ASKDATE_PROGRAM, {"--version"}, NOW);
  finish();
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.output(), "askdate " ASKDATE_VERSION "\r\n");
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
  // Ended with something on the line, it moves to a fresh one first, so
  // that the shell's word on the ending stands on a line of its own.
  EXPECT_EQ(session.output(), CURRENT + PROMPT + "1990" + END);
  EXPECT_EQ(recorded(), "");
}

// Every signal whose default action ends the process; those that dump core
// by default (QUIT, SEGV, ABRT, ...) still end so.
INSTANTIATE_TEST_SUITE_P(FromOutside, AskDateSignal,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT,
                                           SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                                           SIGPROF, SIGXCPU, SIGXFSZ, SIGPWR,
                                           SIGIO, SIGSEGV, SIGBUS, SIGFPE,
                                           SIGILL, SIGABRT, SIGTRAP, SIGSYS,
                                           SIGRTMIN + 1, SIGRTMAX),
                         [](const ::testing::TestParamInfo<int> &info) {
                           const char *name = sigabbrev_np(info.param);
                           return name != nullptr
                                      ? std::string(name)
                                      : "Realtime" + std::to_string(info.param);
                         });

} // namespace
