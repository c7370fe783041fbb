// The programs under the faults of unattended and scripted use: standard
// input that is no terminal or is gone, output that fails, a stop from
// outside, a hang-up.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 13:14:15 UTC.
const std::string NOW = std::to_string(utc(1990, 3, 15, 13, 14, 15)) + ".0";
// Standard output is no terminal here: "\n" stays a single line feed.
const std::string CURRENT = sjis("現在の日付は 1990-03-15 (木) \n");
const std::string CURRENT_ON_TERMINAL =
    sjis("現在の日付は 1990-03-15 (木) \r\n");
const std::string PROMPT = sjis("日付を入力してください(年-月-日): ");
const std::string INVALID = sjis("\n無効な日付の指定です.\n");

std::string set_to(int year, int month, int day) {
  return std::to_string(utc(year, month, day, 13, 14, 15)) + ".000000000\n";
}

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(got));
  return text;
}

std::string read_file(const std::string &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The state letter of a process: R, S, T (stopped) ...
char process_state(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return end == std::string::npos || end + 2 >= stat.size() ? '?'
                                                            : stat[end + 2];
}

// Waits up to 5 s for the process to be in one of the states given.
bool wait_for_state(pid_t pid, const std::string &states) {
  for (int i = 0; i < 500; ++i) {
    if (states.find(process_state(pid)) != std::string::npos)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

enum class Input { DEV_NULL, WRITE_ONLY, CLOSED, PIPE, PIPE_LEFT_OPEN };
// GONE_AT_ENTER: a pipe whose reader goes once the answer is echoed, before
// its last key (Enter) is typed. SLOW_NONBLOCKING: a pipe in non-blocking
// mode (as some programs that start others leave theirs), full when the
// program starts, read only once the program has had to wait for room.
enum class Output {
  PIPE,
  DEV_FULL,
  CLOSED,
  BROKEN_PIPE,
  GONE_AT_ENTER,
  SLOW_NONBLOCKING
};

struct Result {
  bool ended = false;
  int status = -1;
  std::string output;
  std::string errors;
  std::string recorded;
};

// Runs askdate with the clock right dropped and the preload's fake clock,
// standard input and output as asked; gives up after timeout_seconds.
Result run_askdate(Input input, const std::string &keys, Output output,
                   const std::vector<std::string> &arguments = {},
                   int timeout_seconds = 10) {
  char directory[] = "/tmp/askdate-faults-XXXXXX";
  EXPECT_NE(mkdtemp(directory), nullptr);
  std::string record = std::string(directory) + "/record";
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  std::vector<std::string> words = {
      SETPRIV, "--bounding-set", "-sys_time", "--inh-caps", "-sys_time",
      "--",    ASKDATE_PROGRAM};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<std::string> environment = {
      "PATH=/usr/bin:/bin", "TZ=UTC",
      // Shift-JIS bytes as they stand, and the system's reasons in English
      // also where the Japanese locale is installed.
      "LC_CTYPE=ja_JP.SJIS", "LC_MESSAGES=C",
      std::string("LD_PRELOAD=") + CLOCK_PRELOAD, "FAKE_CLOCK_NOW=" + NOW,
      "FAKE_CLOCK_RECORD=" + record};
  size_t filled = 0;
  if (output == Output::SLOW_NONBLOCKING) {
    fcntl(out[1], F_SETFL, O_NONBLOCK);
    const char block[4096] = {};
    ssize_t written;
    while ((written = write(out[1], block, sizeof block)) > 0)
      filled += static_cast<size_t>(written);
  }
  pid_t child = fork();
  if (child == 0) {
    if (input == Input::DEV_NULL)
      dup2(open("/dev/null", O_RDONLY), 0);
    else if (input == Input::WRITE_ONLY)
      dup2(open("/dev/null", O_WRONLY), 0);
    else
      dup2(in[0], 0);
    if (output == Output::DEV_FULL)
      dup2(open("/dev/full", O_WRONLY), 1);
    else
      dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd = 3; fd < 64; ++fd)
      close(fd);
    if (input == Input::CLOSED)
      close(0);
    if (output == Output::CLOSED)
      close(1);
    std::vector<char *> argv, envp;
    for (std::string &w : words)
      argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string &e : environment)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (output == Output::BROKEN_PIPE)
    close(out[0]);
  std::string typed = keys;
  if (output == Output::GONE_AT_ENTER && !keys.empty()) {
    typed = keys.substr(keys.size() - 1);
    std::string before_enter = keys.substr(0, keys.size() - 1);
    EXPECT_EQ(write(in[1], before_enter.data(), before_enter.size()),
              static_cast<ssize_t>(before_enter.size()));
    std::string shown;
    auto until = std::chrono::steady_clock::now() +
                 std::chrono::seconds(timeout_seconds);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    while (shown.find(before_enter) == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      char buffer[256];
      ssize_t got = read(out[0], buffer, sizeof buffer);
      if (got > 0)
        shown.append(buffer, static_cast<size_t>(got));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(shown.find(before_enter), std::string::npos) << shown;
    close(out[0]);
  }
  EXPECT_EQ(write(in[1], typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  if (input != Input::PIPE_LEFT_OPEN)
    close(in[1]);
  if (output == Output::SLOW_NONBLOCKING) {
    // Once it sleeps, it waits for room to write; then the reader comes.
    wait_for_state(child, "SZ");
    std::string old(filled, 0);
    size_t taken = 0;
    while (taken < filled) {
      ssize_t got = read(out[0], old.data() + taken, filled - taken);
      if (got <= 0)
        break;
      taken += static_cast<size_t>(got);
    }
  }
  Result result;
  int status = 0;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (input == Input::PIPE_LEFT_OPEN)
    close(in[1]);
  result.ended = status != -1;
  if (status != -1 && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  if (output != Output::BROKEN_PIPE && output != Output::GONE_AT_ENTER) {
    result.output = read_all(out[0]);
    close(out[0]);
  }
  result.errors = read_all(err[0]);
  close(err[0]);
  result.recorded = read_file(record);
  system((std::string("rm -rf ") + directory).c_str());
  return result;
}

TEST(StandardInputNoTerminal, KeysAreReadAsBytes) {
  struct Case {
    const char *name;
    Input input;
    std::string keys;
    std::string output; // after the current-date line and the prompt
    std::string recorded;
  } cases[] = {
      {"/dev/null ends at once", Input::DEV_NULL, "", "\n", ""},
      {"closed ends at once", Input::CLOSED, "", "\n", ""},
      {"write-only ends at once", Input::WRITE_ONLY, "", "\n", ""},
      {"an answer with Enter sets", Input::PIPE, "1990-3-16\r", "1990-3-16\n",
       set_to(1990, 3, 16)},
      {"an answer without Enter does not", Input::PIPE, "1990-3-16",
       "1990-3-16\n", ""},
      {"a line feed is no Enter", Input::PIPE, "1990-3-16\n", "1990-3-16\n",
       ""},
      {"nothing is discarded as typed ahead", Input::PIPE,
       "1990-2-30\r1990-2-28\r", "1990-2-30" + INVALID + PROMPT + "1990-2-28\n",
       set_to(1990, 2, 28)},
      {"the end after an invalid answer", Input::PIPE, "1990-2-30\r",
       "1990-2-30" + INVALID + PROMPT + "\n", ""},
      // There is no kill character without a terminal: a NUL in the
      // answers is dropped, as on a terminal, and rubs out nothing.
      {"a NUL byte is no kill", Input::PIPE,
       std::string("1990-3-1\0"
                   "6\r",
                   11),
       "1990-3-16\n", set_to(1990, 3, 16)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each ends at once: well within the 10-second limit that a wait for
    // keys would reach.
    Result r = run_askdate(c.input, c.keys, Output::PIPE, {}, 3);
    ASSERT_TRUE(r.ended) << "still running after 3 s";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, CURRENT + PROMPT + c.output);
    EXPECT_EQ(r.recorded, c.recorded);
    EXPECT_EQ(r.errors, "");
  }
}

TEST(StandardInputNoTerminal, AnOpenPipeWithNothingInItTimesOut) {
  Result r = run_askdate(Input::PIPE_LEFT_OPEN, "", Output::PIPE, {"/1"});
  ASSERT_TRUE(r.ended) << "waited past the time limit";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, CURRENT + PROMPT + "\n");
  EXPECT_EQ(r.recorded, "");
}

// Output that fails before the set ends the program at once with status 1,
// the clock untouched. Failing after the set (only the final line end is
// left), it is still told, but the status is 0: the answer took effect.
TEST(OutputThatFails, EndsWithTheStatusOfWhatTookEffect) {
  struct Case {
    const char *reason;
    Output output;
    int status;
    std::string recorded;
  } cases[] = {
      {"No space left on device", Output::DEV_FULL, 1, ""},
      {"Bad file descriptor", Output::CLOSED, 1, ""},
      {"Broken pipe", Output::BROKEN_PIPE, 1, ""},
      {"Broken pipe", Output::GONE_AT_ENTER, 0, set_to(1990, 3, 16)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reason + (" " + std::to_string(c.status)));
    Result r = run_askdate(Input::PIPE, "1990-3-16\r", c.output);
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.errors,
              std::string("askdate: write error: ") + c.reason + "\n");
    EXPECT_EQ(r.recorded, c.recorded);
  }
}

// Standard output in non-blocking mode, as a program that starts others
// may leave a pipe, with a reader slower than the writes: the program
// waits for room instead of taking the wait for a write error.
TEST(OutputThatWaits, NonBlockingOutputIsWaitedFor) {
  Result r = run_askdate(Input::PIPE, "1990-3-16\r", Output::SLOW_NONBLOCKING);
  ASSERT_TRUE(r.ended);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output, CURRENT + PROMPT + "1990-3-16\n");
  EXPECT_EQ(r.recorded, set_to(1990, 3, 16));
}

// The usage and the version into a pipe whose reader has gone, as with
// "askdate --help | head -n 1": nothing is told, and the status is 0. A
// full disk is still a write error.
TEST(OutputThatFails, UsageAndVersionCutShortByTheReaderSayNothing) {
  struct Case {
    const char *argument;
    Output output;
    int status;
    std::string errors;
  } cases[] = {
      {"--help", Output::BROKEN_PIPE, 0, ""},
      {"--version", Output::BROKEN_PIPE, 0, ""},
      {"--help", Output::DEV_FULL, 1,
       "askdate: write error: No space left on device\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argument);
    Result r = run_askdate(Input::PIPE, "", c.output, {c.argument});
    ASSERT_TRUE(r.ended);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(r.recorded, "");
  }
}

class Terminal : public CommandRun {};

TEST_F(Terminal, AStopFromOutsideGivesTheTerminalBackUntilContinued) {
  start(FOREGROUND_JOB, {ASKDATE_PROGRAM}, NOW);
  answer(sjis("日): "), "1990-3-1");
  ASSERT_TRUE(session.read_until("1990-3-1"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  pid_t job = session.foreground_group();
  ASSERT_GT(job, 0);
  ASSERT_NE(job, session.pid());
  kill(job, SIGTSTP);
  ASSERT_TRUE(wait_for_state(job, "T"));
  EXPECT_EQ(settings_text(session.settings()),
            settings_text(session.settings_at_start()));
  kill(job, SIGCONT);
  ASSERT_TRUE(session.wait_until_reading_keys());
  // Ctrl-Z typed is a plain byte, stored and shown as ^Z, and rubbed out
  // here, both columns.
  session.type("\x1a\b6\r");
  finish();
  // Continued, it shows the question and what was typed again on a fresh
  // line.
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-1\r\n" +
                                  PROMPT + "1990-3-1^Z" +
                                  "\x1b[1D\x1b[1D  \x1b[1D\x1b[1D6\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// Ways a job is stopped at its prompt, each followed by fg. While it is
// stopped the terminal has the settings the shell had before the program;
// back in the foreground the program takes it raw again and shows the
// question again on a fresh line.
struct StopCase {
  const char *name;
  std::vector<int> stops; // one signal for each stop, each followed by fg
};

void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }

class StoppedAndContinued : public CommandRun,
                            public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedAndContinued, TheTerminalIsTheShellsOnlyWhileStopped) {
  start(FOREGROUND_JOB, {ASKDATE_PROGRAM}, NOW);
  answer(sjis("日): "), "1990-3-1");
  ASSERT_TRUE(session.read_until("1990-3-1"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  pid_t job = session.foreground_group();
  ASSERT_GT(job, 0);
  ASSERT_NE(job, session.pid());
  std::string shown_again;
  int stopped = 0;
  for (int stop : GetParam().stops) {
    SCOPED_TRACE(testing::Message()
                 << "stop " << ++stopped << " by SIG" << sigabbrev_np(stop));
    kill(job, stop);
    ASSERT_TRUE(wait_for_state(job, "T"));
    // A SIGSTOP leaves the program no say: the shell puts its own settings
    // back, as it does for any job that stops.
    if (stop == SIGSTOP) {
      ASSERT_TRUE(session.change_settings(session.settings_at_start()));
    }
    EXPECT_EQ(settings_text(session.settings()),
              settings_text(session.settings_at_start()))
        << "the terminal left raw while stopped";
    kill(job, SIGCONT); // fg: the job is still the foreground one
    ASSERT_TRUE(session.wait_until_reading_keys(std::chrono::seconds(3)))
        << "not taken raw again after fg";
    shown_again += "\r\n" + PROMPT + "1990-3-1";
  }
  session.type("6\r");
  finish();
  EXPECT_EQ(session.output(),
            CURRENT_ON_TERMINAL + PROMPT + "1990-3-1" + shown_again + "6\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
  EXPECT_EQ(session.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StoppedAndContinued,
    ::testing::Values(StopCase{"Tstp", {SIGTSTP}}, StopCase{"Stop", {SIGSTOP}},
                      StopCase{"TstpTwice", {SIGTSTP, SIGTSTP}}),
    [](const ::testing::TestParamInfo<StopCase> &info) {
      return std::string(info.param.name);
    });

// Settings changed at the shell while the program was stopped (stty intr
// ^X -echoctl) are the ones found at the end, not those of the start.
TEST_F(Terminal, SettingsChangedWhileStoppedAreKept) {
  start(FOREGROUND_JOB, {ASKDATE_PROGRAM}, NOW);
  answer(sjis("日): "), "1990-3-16");
  ASSERT_TRUE(session.read_until("1990-3-16"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  pid_t job = session.foreground_group();
  ASSERT_GT(job, 0);
  kill(job, SIGTSTP);
  ASSERT_TRUE(wait_for_state(job, "T"));
  struct termios changed = session.settings();
  changed.c_cc[VINTR] = 0x18;
  changed.c_lflag &= ~ECHOCTL;
  ASSERT_TRUE(session.change_settings(changed));
  kill(job, SIGCONT);
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.type("\r");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(settings_text(session.settings()), settings_text(changed));
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// A SIGSTOP cannot be caught: the terminal stays raw while stopped, and
// the raw settings must not be taken for the ones to put back.
TEST_F(Terminal, AStopThatCannotBeCaughtLeavesTheSettingsFound) {
  start(FOREGROUND_JOB, {ASKDATE_PROGRAM}, NOW);
  answer(sjis("日): "), "1990-3-16");
  ASSERT_TRUE(session.read_until("1990-3-16"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  pid_t job = session.foreground_group();
  ASSERT_GT(job, 0);
  kill(job, SIGSTOP);
  ASSERT_TRUE(wait_for_state(job, "T"));
  kill(job, SIGCONT);
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.type("\r");
  finish();
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// With output processing off (stty -opost, as stty raw leaves it) the
// terminal adds no CR to a line feed, ONLCR set or not: the program writes
// CR LF itself.
TEST_F(Terminal, EndsLinesWithCrLfWhenOutputProcessingIsOff) {
  start("/bin/sh", {"-c", "stty -opost && exec \"$0\" \"$@\"", ASKDATE_PROGRAM},
        NOW);
  answer(PROMPT, "1990-3-16\r");
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.settings().c_oflag & (OPOST | ONLCR), tcflag_t{ONLCR})
      << "not the settings of this case, or not put back as found";
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

TEST_F(Terminal, OneThatIsNotTheControllingTerminalIsTakenRawToo) {
  // As a console opened by a boot script: no job control on it.
  start("setsid", {"-w", ASKDATE_PROGRAM}, NOW);
  answer(sjis("日): "), "1990-3-16\r");
  finish();
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

TEST_F(Terminal, AHangUpWithHangUpsIgnoredEndsTheInput) {
  // Started with SIGHUP ignored, as nohup does; the hang-up then reaches
  // the program only as the end of its input.
  start("/bin/sh", {"-c", "trap '' HUP; exec \"$0\" \"$@\"", ASKDATE_PROGRAM},
        NOW);
  answer(sjis("日): "), "1990-3-16");
  ASSERT_TRUE(session.read_until("1990-3-16"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.hang_up();
  ASSERT_TRUE(session.wait_for_exit());
  // The final line feed can no longer be written either.
  EXPECT_EQ(session.exit_status(), 1);
  EXPECT_EQ(session.error_output(),
            "askdate: write error: Input/output error\n");
  EXPECT_EQ(recorded(), "");
}

// A signal that is ignored at start, as a shell without job control leaves
// SIGINT and SIGQUIT to a job it starts with "&", stays ignored: the
// question goes on and takes its answer. Of the signals whose default ends
// the program, from each of the two ranges the handlers go in by.
class IgnoredAtStart : public Terminal,
                       public ::testing::WithParamInterface<int> {};

TEST_P(IgnoredAtStart, StaysIgnored) {
  std::string ignore =
      "trap '' " + std::to_string(GetParam()) + "; exec \"$0\" \"$@\"";
  start("/bin/sh", {"-c", ignore, ASKDATE_PROGRAM}, NOW);
  answer(sjis("日): "), "1990-3");
  ASSERT_TRUE(session.read_until("1990-3"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.send_signal(GetParam());
  session.type("-16\r");
  finish();
  EXPECT_EQ(session.end_signal(), 0);
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

INSTANTIATE_TEST_SUITE_P(ByTheShell, IgnoredAtStart,
                         ::testing::Values(SIGINT, SIGQUIT, SIGTERM,
                                           SIGRTMIN + 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                           const char *name = sigabbrev_np(info.param);
                           return name != nullptr
                                      ? std::string(name)
                                      : "Realtime" + std::to_string(info.param);
                         });

// Those handled where they arise (faults, abort, a write beyond the file
// size limit) and the stop from the keyboard: each has a handler that is
// put back to ignored.
INSTANTIATE_TEST_SUITE_P(Handled, IgnoredAtStart,
                         ::testing::Values(SIGABRT, SIGXFSZ, SIGTSTP),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return std::string(sigabbrev_np(info.param));
                         });

// The ending signals from outside are held back and taken beside the keys,
// or, with no descriptor to spare for them, get handlers instead: either
// way one that is ignored is dropped, and the next that is not still puts
// the terminal back and ends the program.
class HeldSignals : public Terminal,
                    public ::testing::WithParamInterface<bool> {};

TEST_P(HeldSignals, AnIgnoredSignalLeavesTheOthersEnding) {
  Options options;
  if (GetParam()) {
    options.preload = SIGNAL_AFTER_RESTORE;
    options.environment = {"SIGNAL_DESCRIPTOR_REFUSED=1"};
  }
  start("/bin/sh", {"-c", "trap '' INT; exec \"$0\" \"$@\"", ASKDATE_PROGRAM},
        NOW, options);
  answer(sjis("日): "), "1990-3");
  ASSERT_TRUE(session.read_until("1990-3"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.send_signal(SIGINT);
  session.type("-1");
  ASSERT_TRUE(session.read_until("-1"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.send_signal(SIGTERM);
  finish();
  EXPECT_EQ(session.end_signal(), SIGTERM);
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-1\r\n");
  EXPECT_EQ(recorded(), "");
}

INSTANTIATE_TEST_SUITE_P(TakenBy, HeldSignals, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                           return std::string(info.param ? "Handlers"
                                                         : "Descriptor");
                         });

// An ignored signal that comes while the program waits out its time limit
// is no key: the wait goes on, and the limit still ends the question.
TEST_F(Terminal, AnIgnoredSignalKeepsTheTimeLimit) {
  start("/bin/sh",
        {"-c", "trap '' USR1; exec \"$0\" \"$@\"", ASKDATE_PROGRAM, "/2"}, NOW);
  ASSERT_TRUE(session.read_until(PROMPT));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.send_signal(SIGUSR1);
  // Well above the two-second limit.
  finish(std::chrono::seconds(8));
  EXPECT_EQ(session.end_signal(), 0);
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "\r\n");
  EXPECT_EQ(recorded(), "");
}

// A signal that whoever started the program holds back (env
// --block-signal) stays held back for the whole run, as it would without
// the program's own holding: the question goes on and takes its answer.
TEST_F(Terminal, ASignalHeldBackAtStartStaysSo) {
  start("env", {"--block-signal=TERM", ASKDATE_PROGRAM}, NOW);
  answer(sjis("日): "), "1990-3");
  ASSERT_TRUE(session.read_until("1990-3"));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.send_signal(SIGTERM);
  session.type("-16\r");
  finish();
  EXPECT_EQ(session.end_signal(), 0);
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// A signal that comes while keys typed in one go are being taken, not in
// the wait for the next: it ends the program all the same, the terminal
// put back, wherever it falls among them. A real-time one, whose queue is
// its own.
TEST_F(Terminal, ASignalAmongKeysEndsTheProgram) {
  start(ASKDATE_PROGRAM, {}, NOW);
  answer(sjis("日): "), "1990-3-1");
  session.send_signal(SIGRTMIN + 3);
  session.type("6");
  finish();
  EXPECT_EQ(session.end_signal(), SIGRTMIN + 3);
  EXPECT_EQ(recorded(), "");
}

std::string signal_name(const ::testing::TestParamInfo<int> &info) {
  return sigabbrev_np(info.param);
}

// A job stopped at its prompt and then continued in the background, as by
// a shell's bg: it gives the terminal no settings of its own there.
class BackgroundJob : public CommandRun {
protected:
  void put_in_background(pid_t &job) {
    start(FOREGROUND_JOB, {ASKDATE_PROGRAM}, NOW);
    ASSERT_NO_FATAL_FAILURE(answer(sjis("日): "), "1990-3-1"));
    ASSERT_TRUE(session.read_until("1990-3-1"));
    ASSERT_TRUE(session.wait_until_reading_keys());
    job = session.foreground_group();
    ASSERT_GT(job, 0);
    ASSERT_NE(job, session.pid());
    kill(job, SIGTSTP);
    ASSERT_TRUE(wait_for_state(job, "T"));
    session.send_signal(SIGUSR1); // bg
    ASSERT_TRUE(wait_for_state(job, "S")) << "stopped in the background";
    EXPECT_NE(session.foreground_group(), job);
    EXPECT_EQ(settings_text(session.settings()),
              settings_text(session.settings_at_start()));
  }
};

class EndingSignalInBackground : public BackgroundJob,
                                 public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignalInBackground, EndsIt) {
  pid_t job = 0;
  ASSERT_NO_FATAL_FAILURE(put_in_background(job));
  // As a shell's kill does for a job that might be stopped.
  kill(job, GetParam());
  kill(job, SIGCONT);
  finish(std::chrono::seconds(3));
  EXPECT_EQ(session.end_signal(), GetParam());
  EXPECT_EQ(recorded(), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalInBackground,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         signal_name);

TEST_F(BackgroundJob, TakesTheTerminalRawOnlyBackInTheForeground) {
  pid_t job = 0;
  ASSERT_NO_FATAL_FAILURE(put_in_background(job));
  // Continued but not in the foreground, it waits with the terminal as found.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(settings_text(session.settings()),
            settings_text(session.settings_at_start()));
  session.send_signal(SIGUSR2); // fg
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.type("6\r");
  finish();
  // Back in the foreground, and only then, the question and what was typed
  // are shown again on a fresh line.
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-1\r\n" +
                                  PROMPT + "1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
  EXPECT_EQ(session.exit_status(), 0);
}

// Ended in the background while the shell has the terminal in settings of
// its own (its line editor's), the program leaves them: it never took the
// terminal back, so it has nothing to put back.
TEST_F(BackgroundJob, EndsThereWithoutTouchingTheShellsSettings) {
  pid_t job = 0;
  ASSERT_NO_FATAL_FAILURE(put_in_background(job));
  struct termios shells = session.settings_at_start();
  shells.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  ASSERT_TRUE(session.change_settings(shells));
  kill(job, SIGTERM);
  ASSERT_TRUE(session.wait_for_exit(std::chrono::seconds(3)));
  EXPECT_EQ(session.end_signal(), SIGTERM);
  EXPECT_EQ(settings_text(session.settings()), settings_text(shells));
  EXPECT_EQ(recorded(), "");
}

// Ended in the background of a terminal that stops the writes of
// background jobs (stty tostop): the fresh line before the end must not
// stop the program inside its handler, where no second kill could reach
// it.
TEST_F(BackgroundJob, EndsThereWhenTheTerminalStopsBackgroundWrites) {
  pid_t job = 0;
  ASSERT_NO_FATAL_FAILURE(put_in_background(job));
  struct termios shells = session.settings_at_start();
  shells.c_lflag |= TOSTOP;
  ASSERT_TRUE(session.change_settings(shells));
  kill(job, SIGTERM);
  kill(job, SIGCONT);
  ASSERT_TRUE(session.wait_for_exit(std::chrono::seconds(3)));
  EXPECT_EQ(session.end_signal(), SIGTERM);
  EXPECT_EQ(settings_text(session.settings()), settings_text(shells));
  EXPECT_EQ(recorded(), "");
}

// A signal just after the terminal is put back on the way out, when the
// clock is already set: the terminal stays as found, and the run ends as
// it would have without the signal.
class SignalOnTheWayOut : public CommandRun,
                          public ::testing::WithParamInterface<int> {};

TEST_P(SignalOnTheWayOut, TheRestoreIsTheLastWord) {
  Options options;
  options.preload = SIGNAL_AFTER_RESTORE;
  options.environment = {"SIGNAL_AFTER_RESTORE=" + std::to_string(GetParam())};
  start(FOREGROUND_JOB, {ASKDATE_PROGRAM}, NOW, options);
  answer(sjis("日): "), "1990-3-16\r");
  finish(std::chrono::seconds(3));
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.output(), CURRENT_ON_TERMINAL + PROMPT + "1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalOnTheWayOut,
                         ::testing::Values(SIGCONT, SIGINT, SIGTSTP, SIGTERM),
                         signal_name);

} // namespace
