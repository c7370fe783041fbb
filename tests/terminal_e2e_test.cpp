// What a Linux terminal does around the answer being typed: the window
// changes its size, the keys of a special key come apart over a slow line,
// keys are typed before the question is asked, the kill character is
// disabled, and nothing is typed at all for a while.
#include <signal.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 13:14:15.25 UTC.
const std::string NOW =
    std::to_string(utc(1990, 3, 15, 13, 14, 15)) + ".250000000";
const std::string CURRENT = sjis("現在の日付は 1990-03-15 (木) \r\n");
const std::string PROMPT = sjis("日付を入力してください(年-月-日): ");
const std::string INVALID = sjis("\r\n無効な日付の指定です.\r\n");
const std::string END = "\r\n";

std::string set_to(int year, int month, int day) {
  return std::to_string(utc(year, month, day, 13, 14, 15)) + ".250000000\n";
}

class TerminalWays : public CommandRun {};

// The window changes while the answer is half typed. Only a new width can
// move a wrap, so only a new width shows the line again on a fresh line; a
// new height, or a SIGWINCH that changes nothing (a terminal multiplexer
// sends one when its pane gets the focus), leaves the screen as it is.
struct WindowChange {
  const char *name;
  std::vector<std::vector<int>> sizes; // rows and columns; {} a bare SIGWINCH
  std::string screen;                  // after the current-date line
};

void PrintTo(const WindowChange &c, std::ostream *out) { *out << c.name; }

class WindowChanged : public TerminalWays,
                      public ::testing::WithParamInterface<WindowChange> {};

TEST_P(WindowChanged, RedrawsOnlyForANewWidth) {
  start(ASKDATE_PROGRAM, {}, NOW);
  answer(PROMPT, "1990-3-1");
  ASSERT_TRUE(session.read_until("1990-3-1"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  for (const std::vector<int> &size : GetParam().sizes) {
    if (size.empty())
      session.send_signal(SIGWINCH);
    else
      ASSERT_TRUE(session.resize(size[0], size[1]));
    ASSERT_TRUE(session.wait_until_reading_keys());
  }
  // The signal reached the program before this key: it is handled, at the
  // latest, before the key is shown.
  session.type("6\r");
  finish();
  EXPECT_EQ(session.output(), CURRENT + GetParam().screen);
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
  EXPECT_EQ(session.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowChanged,
    ::testing::Values(
        WindowChange{"TallerOnly", {{40, 80}}, PROMPT + "1990-3-16" + END},
        WindowChange{"LowerOnly", {{10, 80}}, PROMPT + "1990-3-16" + END},
        WindowChange{"SignalWithoutAChange", {{}}, PROMPT + "1990-3-16" + END},
        WindowChange{"FocusedAgainAndAgain",
                     {{}, {30, 80}, {}, {24, 80}, {}},
                     PROMPT + "1990-3-16" + END},
        // The contrast: the signal reaches the program, and a new width is
        // followed.
        WindowChange{"Wider",
                     {{24, 100}},
                     PROMPT + "1990-3-1" + END + PROMPT + "1990-3-16" + END}),
    [](const ::testing::TestParamInfo<WindowChange> &info) {
      return std::string(info.param.name);
    });

// The bytes of a special key over a slow line (a serial console, ssh over
// a poor link) arrive some milliseconds apart. They still make one key,
// dropped whole, not an Esc followed by keys typed into the answer.
struct SlowKey {
  const char *name;
  std::vector<std::string> parts; // each arrives alone
};

void PrintTo(const SlowKey &c, std::ostream *out) { *out << c.name; }

class SlowLine : public TerminalWays,
                 public ::testing::WithParamInterface<SlowKey> {
protected:
  using Clock = std::chrono::steady_clock;

  // Types the key's parts, each one once the program has read the one
  // before and 5 ms more have passed, as a line of some 2000 bits a second
  // brings them. Gives the longest time from a look that found a part
  // still unread to the typing of the next: the most the program can have
  // waited for it.
  std::chrono::milliseconds type_apart(const std::vector<std::string> &parts) {
    std::chrono::milliseconds longest{0};
    long long read = session.bytes_read();
    Clock::time_point unread_at = Clock::now();
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      session.type(parts[i]);
      if (i > 0)
        longest = std::max(
            longest, std::chrono::duration_cast<std::chrono::milliseconds>(
                         Clock::now() - unread_at));
      read += static_cast<long long>(parts[i].size());
      Clock::time_point deadline = Clock::now() + PtySession::DEFAULT_WAIT;
      unread_at = Clock::now();
      for (;;) {
        Clock::time_point looked = Clock::now();
        long long now_read = session.bytes_read();
        EXPECT_GE(now_read, 0) << "the program ended";
        if (now_read < 0 || now_read >= read)
          break;
        unread_at = looked;
        EXPECT_LT(Clock::now(), deadline) << "the part was never read";
        if (Clock::now() >= deadline)
          break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    return longest;
  }
};

TEST_P(SlowLine, SpecialKeyApartIsStillDropped) {
  // The program waits 40 ms for the rest of a key after its ESC. Where this
  // machine was too busy to type a part within 30 ms of the read of the one
  // before, the run shows nothing, and another is made, up to three.
  const std::chrono::milliseconds tight{30};
  const std::string dropped = CURRENT + PROMPT + "1990-3-16" + END;
  std::string told;
  for (int attempt = 1; attempt <= 3; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    session.reset();
    std::remove((directory + "/record").c_str());
    start(ASKDATE_PROGRAM, {}, NOW);
    answer(PROMPT, "1990-3-1");
    ASSERT_TRUE(session.read_until("1990-3-1"));
    ASSERT_TRUE(session.wait_until_reading_keys());
    ASSERT_GE(session.bytes_read(), 0) << "cannot see what the program reads";
    std::chrono::milliseconds gap = type_apart(GetParam().parts);
    session.type("6\r");
    // Taken as keys, the parts make the answer invalid: the question
    // comes again, and Ctrl-C ends it there.
    if (session.read_until(INVALID + PROMPT, std::chrono::seconds(3)) &&
        session.wait_until_reading_keys())
      session.type("\x03");
    finish();
    if (session.output() == dropped && recorded() == set_to(1990, 3, 16))
      return;
    if (gap <= tight) {
      told += ::testing::PrintToString(session.output());
      told += " with the parts at most " + std::to_string(gap.count());
      told += " ms apart\n";
    }
  }
  if (told.empty())
    GTEST_SKIP() << "the machine was too busy to type the parts in time";
  ADD_FAILURE() << "the key's parts were taken as keys; the screens:\n" << told;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SlowLine,
    ::testing::Values(SlowKey{"CursorLeftByteByByte", {"\x1b", "[", "D"}},
                      SlowKey{"CursorLeftAfterItsEsc", {"\x1b", "[D"}},
                      SlowKey{"CursorLeftInApplicationMode", {"\x1b", "OD"}},
                      SlowKey{"FunctionKeyInTwoParts", {"\x1b[1", "5~"}}),
    [](const ::testing::TestParamInfo<SlowKey> &info) {
      return std::string(info.param.name);
    });

// Keys typed before the question is asked (while the program starts, or
// while an invalid answer is told) are not taken for the answer: they were
// typed before the person could see what is asked.
TEST_F(TerminalWays, KeysTypedBeforeTheProgramStartsAreDiscarded) {
  // The shell reads a line and only then starts the program, so the keys
  // after it wait, unread, in the terminal's own line until the program is
  // there.
  start("/bin/sh", {"-c", "read line && exec \"$0\"", ASKDATE_PROGRAM}, NOW);
  session.type("go\r12");
  answer(PROMPT, "1990-3-16\r");
  finish();
  const std::string &screen = session.output();
  size_t from = screen.find(CURRENT);
  ASSERT_NE(from, std::string::npos) << ::testing::PrintToString(screen);
  EXPECT_EQ(screen.substr(from), CURRENT + PROMPT + "1990-3-16" + END);
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
  EXPECT_EQ(session.exit_status(), 0);
}

TEST_F(TerminalWays, KeysTypedAfterAnInvalidAnswerAreDiscarded) {
  start(ASKDATE_PROGRAM, {}, NOW);
  // Typed with the Enter, before the answer is found invalid.
  answer(PROMPT, "1990-2-30\r12");
  ASSERT_TRUE(session.read_until(INVALID + PROMPT));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.type("1990-3-16\r");
  finish();
  EXPECT_EQ(session.output(), CURRENT + PROMPT + "1990-2-30" + INVALID +
                                  PROMPT + "1990-3-16" + END);
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// With the kill or the erase character disabled (stty kill undef, stty
// erase undef: a NUL in the terminal's settings) that key does nothing of
// its own. A NUL typed (Ctrl-@, Ctrl-Space on many keyboards) rubs out
// nothing and is dropped, as it is with both characters set; Ctrl-U and
// DEL are plain bytes, shown in caret notation; Ctrl-H still rubs out.
struct DisabledKeyCase {
  const char *name;
  int which; // VKILL or VERASE
  std::string keys;
  std::string screen; // after the current-date line
  std::string recorded;
};

void PrintTo(const DisabledKeyCase &c, std::ostream *out) { *out << c.name; }

class KeyDisabled : public TerminalWays,
                    public ::testing::WithParamInterface<DisabledKeyCase> {};

TEST_P(KeyDisabled, DoesNothingOfItsOwn) {
  const DisabledKeyCase &c = GetParam();
  std::string setting = c.which == VKILL ? "kill" : "erase";
  start("/bin/sh",
        {"-c", "stty " + setting + " undef && exec \"$0\" \"$@\"",
         ASKDATE_PROGRAM},
        NOW);
  answer(PROMPT, c.keys);
  ASSERT_TRUE(session.wait_for_exit()) << "still running";
  struct termios expected = session.settings_at_start();
  expected.c_cc[c.which] = _POSIX_VDISABLE;
  EXPECT_EQ(settings_text(session.settings()), settings_text(expected))
      << "not the setting of this case, or not put back as found";
  EXPECT_EQ(session.output(), CURRENT + c.screen);
  EXPECT_EQ(recorded(), c.recorded);
  EXPECT_EQ(session.exit_status(), 0);
}

const std::string RUB_OUT = "\x1b[1D \x1b[1D";

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDisabled,
    ::testing::Values(
        DisabledKeyCase{"KillUndefNulDropped", VKILL,
                        std::string("1990-3-1\0"
                                    "6\r",
                                    11),
                        PROMPT + "1990-3-16" + END, set_to(1990, 3, 16)},
        DisabledKeyCase{"KillUndefNulFirst", VKILL,
                        std::string("\0"
                                    "1990-3-16\r",
                                    11),
                        PROMPT + "1990-3-16" + END, set_to(1990, 3, 16)},
        DisabledKeyCase{"KillUndefCtrlUPlain", VKILL,
                        "1990-3-1\x15"
                        "6\r",
                        PROMPT + "1990-3-1^U6" + END, set_to(1990, 3, 1)},
        DisabledKeyCase{"EraseUndefNulDropped", VERASE,
                        std::string("1990-3-16\0\r", 11),
                        PROMPT + "1990-3-16" + END, set_to(1990, 3, 16)},
        DisabledKeyCase{"EraseUndefDelPlain", VERASE,
                        "1990-3-1\x7f"
                        "6\r",
                        PROMPT + "1990-3-1^?6" + END, set_to(1990, 3, 1)},
        DisabledKeyCase{"EraseUndefCtrlHRubsOut", VERASE,
                        "1990-3-17\b"
                        "6\r",
                        PROMPT + "1990-3-17" + RUB_OUT + "6" + END,
                        set_to(1990, 3, 16)}),
    [](const ::testing::TestParamInfo<DisabledKeyCase> &info) {
      return std::string(info.param.name);
    });

// Waiting for a key, the program sleeps until a key comes or the next
// second of its time limit, not in a loop of short waits that keeps a core
// busy: a 3-second limit with nothing typed wakes it some 3 times, however
// it waits. The bound is far above what a busy machine adds (its switches
// are counted apart, as involuntary) and far below a wait that comes back
// every millisecond.
TEST_F(TerminalWays, WaitingForAKeyDoesNotKeepTheMachineBusy) {
  start(ASKDATE_PROGRAM, {"/3"}, NOW);
  finish(std::chrono::seconds(20));
  EXPECT_EQ(session.output(), CURRENT + PROMPT + END);
  EXPECT_EQ(session.exit_status(), 0);
  const struct rusage &usage = session.usage();
  EXPECT_LT(usage.ru_nvcsw, 150)
      << "woke " << usage.ru_nvcsw << " times in 3 s, using "
      << usage.ru_utime.tv_sec * 1000 + usage.ru_utime.tv_usec / 1000 +
             usage.ru_stime.tv_sec * 1000 + usage.ru_stime.tv_usec / 1000
      << " ms of CPU";
  RecordProperty("wake_ups", static_cast<int>(usage.ru_nvcsw));
}

// With output processing off (stty -opost) the program writes each line
// end as CR LF itself, which makes the usage longer than the program's
// output buffer holds at once: it comes in two writes, and still exactly
// as the terminal shows it with output processing on.
TEST_F(TerminalWays, TheUsageWithOutputProcessingOffIsTheSame) {
  start(ASKDATE_PROGRAM, {"--help"}, NOW);
  finish();
  std::string shown = session.output();
  ASSERT_GT(shown.size(), 600u) << "the usage is shorter than expected";
  session.reset();
  start("/bin/sh", {"-c", "stty -opost && exec \"$0\" --help", ASKDATE_PROGRAM},
        NOW);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.output(), shown);
}

// A signal that the program handles and goes on after (SIGCONT, sent on
// fg and by job-control tools) while its output waits, the terminal having
// held it back (XOFF): the write is taken up again, not told as an error.
TEST_F(TerminalWays, AWriteCutShortByASignalGoesOn) {
  start(ASKDATE_PROGRAM, {}, NOW);
  answer(PROMPT, "1990-3-1");
  ASSERT_TRUE(session.read_until("1990-3-1"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  long long before = session.bytes_read();
  ASSERT_TRUE(session.hold_output(true));
  session.type("6");
  // Once read, the key's echo waits for the terminal: the program sleeps
  // in the write.
  for (int i = 0; i < 1000 && session.bytes_read() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(session.bytes_read(), before) << "the key was never read";
  ASSERT_TRUE(session.wait_until_reading_keys());
  // Woken by the signal, the write comes back cut short, whenever the
  // terminal lets the output go again.
  session.send_signal(SIGCONT);
  ASSERT_TRUE(session.hold_output(false));
  if (!session.wait_until_reading_keys()) {
    session.wait_for_exit();
    FAIL() << "ended after the signal with status " << session.exit_status()
           << ": " << session.error_output();
  }
  session.type("\r");
  finish();
  EXPECT_EQ(session.error_output(), "");
  EXPECT_EQ(session.exit_status(), 0);
  // Taken for a continue after a stop, the signal shows the question and
  // the answer again on a fresh line.
  EXPECT_EQ(session.output(),
            CURRENT + PROMPT + "1990-3-16" + END + PROMPT + "1990-3-16" + END);
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

} // namespace
