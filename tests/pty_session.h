// Drives a program on a pseudo-terminal as a person at a terminal would:
// start it, watch the screen, type keys, send it signals, wait for its end.
// Every wait is bounded, so a program that hangs fails the test instead of
// stopping it.
#ifndef TESTS_PTY_SESSION_H
#define TESTS_PTY_SESSION_H

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

class PtySession {
public:
  static constexpr std::chrono::milliseconds DEFAULT_WAIT{10000};

  PtySession() = default;
  PtySession(const PtySession &) = delete;
  PtySession &operator=(const PtySession &) = delete;
  // A program still running is killed.
  ~PtySession();

  // Starts arguments[0] (looked up in PATH when it holds no "/") with
  // exactly the given environment and working directory, on a new
  // pseudo-terminal that becomes its controlling terminal and its standard
  // input and output. Standard error goes to a pipe when error_to_pipe is
  // true, else to the terminal too. Gives false when it could not start.
  bool start(const std::vector<std::string> &arguments,
             const std::vector<std::string> &environment,
             const std::string &directory, bool error_to_pipe = true);

  // Ends a program still running and forgets it, so that start can run
  // another.
  void reset();

  pid_t pid() const { return child_; }
  // The process group in the terminal's foreground.
  pid_t foreground_group() const;

  // The terminal settings the program found at its start.
  const struct termios &settings_at_start() const { return at_start_; }
  // The terminal settings now; they stay readable after the program ended.
  struct termios settings() const;
  // Changes the terminal's settings, as stty at a shell does while the
  // program is stopped. Gives false when they could not be set.
  bool change_settings(const struct termios &settings);

  // Writes keys to the terminal as if typed.
  void type(const std::string &keys);
  // How many bytes the program (or the innermost of the programs it
  // started) has read so far, from its terminal and its files alike; -1
  // when that cannot be told.
  long long bytes_read() const;

  // Holds back the program's output (the terminal's XOFF, as a serial
  // terminal sends when it cannot keep up) until let go again: its writes
  // wait meanwhile. Gives false when it could not.
  bool hold_output(bool held);

  // Gives the window a new size in rows and columns, as a terminal window
  // dragged to a new size does; the kernel sends SIGWINCH to the
  // foreground job when the size differs. Gives false when it could not.
  bool resize(int rows, int columns);

  // Reads the screen output until it holds expected after the end of the
  // text that the previous call found. Gives false on timeout.
  bool read_until(const std::string &expected,
                  std::chrono::milliseconds timeout = DEFAULT_WAIT);

  // Waits until the program sleeps with its terminal in raw mode, that is,
  // waits for a key. Gives false on timeout.
  bool
  wait_until_reading_keys(std::chrono::milliseconds timeout = DEFAULT_WAIT);

  void send_signal(int signal_number);

  // Closes the terminal's other end, as a modem line dropping or a terminal
  // window closing does. The settings are no longer readable after it.
  void hang_up();

  // Waits for the program to end, reading its output meanwhile. Gives false
  // when it was still running at the timeout.
  bool wait_for_exit(std::chrono::milliseconds timeout = DEFAULT_WAIT);

  bool ended() const { return ended_; }
  // The exit status, or -1 when it did not exit normally.
  int exit_status() const;
  // The signal that ended it, or 0.
  int end_signal() const;
  // What the program used of the machine (CPU, context switches), as the
  // kernel counted it at the end; zero until it ended.
  const struct rusage &usage() const { return usage_; }

  // Everything the program wrote to the terminal so far.
  const std::string &output() const { return output_; }
  // Everything it wrote to standard error so far (with error_to_pipe).
  const std::string &error_output() const { return error_output_; }

private:
  // Reads what is waiting, waiting at most timeout_ms for something.
  // Gives true when anything was read.
  bool pump(int timeout_ms);
  void close_all();

  int master_ = -1;
  int slave_ = -1; // kept open so the settings outlive the program
  int error_pipe_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  int wait_status_ = 0;
  struct rusage usage_ {};
  struct termios at_start_ {};
  std::string output_;
  std::string error_output_;
  size_t found_end_ = 0;
};

// The terminal settings as text, every field shown, for comparisons that
// show what differs.
std::string settings_text(const struct termios &settings);

// The epoch seconds of a UTC calendar time.
long long utc(int year, int month, int day, int hour, int minute, int second);

// One case of answers typed at a command's prompts, for a table of cases.
struct TypedAnswers {
  const char *name;
  std::vector<std::string> keys; // typed at each prompt in turn
  std::string screen;            // after the line with the current value
  std::string recorded;          // what was asked to set
};

// Shown by the case's name in test listings and failures.
void PrintTo(const TypedAnswers &answers, std::ostream *out);
std::string
typed_answers_name(const ::testing::TestParamInfo<TypedAnswers> &info);

// A command under test: it runs at a fake now, shows its first line and
// asks its question.
struct TestedCommand {
  std::string program;
  std::string now;
  std::string shown;
  std::string prompt;
};

// One run of a command under test on a pseudo-terminal. It runs with the
// right to set the clock dropped, in a Shift-JIS locale with English
// messages and TZ=UTC unless told otherwise, and with the preload library
// that gives it a fixed "now" and records what it asks to set.
class CommandRun : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  struct Options {
    // The clock sets go to the kernel, which refuses them.
    bool kernel_sets = false;
    // Not 0: each clock set is recorded, then refused with this error.
    int refuse_with = 0;
    std::string zone = "UTC";
    // The terminal's character set (LC_CTYPE). A Shift-JIS locale: the
    // programs' bytes reach the screen unconverted.
    std::string locale = "ja_JP.SJIS";
    // The language of the messages on standard error (LC_MESSAGES), the
    // system's reasons among them. C: English, the texts the tests expect,
    // also where the C library has them in Japanese and ja_JP.SJIS is
    // installed.
    std::string messages = "C";
    // More of the environment, and a library preloaded after the clock's.
    std::vector<std::string> environment;
    std::string preload;
  };
  // Starts program with arguments; now is "SECONDS.NNNNNNNNN".
  void start(const std::string &program,
             const std::vector<std::string> &arguments, const std::string &now,
             const Options &options);
  void start(const std::string &program,
             const std::vector<std::string> &arguments,
             const std::string &now) {
    start(program, arguments, now, Options());
  }
  // Waits until shown is on the screen and the program waits for a key,
  // then types keys.
  void answer(const std::string &shown, const std::string &keys);
  // Waits for the end and checks that the terminal settings are back as
  // they were before the run.
  void finish(std::chrono::milliseconds timeout = PtySession::DEFAULT_WAIT);
  // The requests to set the clock, one line each.
  std::string recorded() const;

  // What every command's tests check the same way.
  // Types the case's keys at its prompts: the screen and what was set must
  // be as the case says, and the program must end normally.
  void expect_answers(const TestedCommand &command,
                      const TypedAnswers &answers);
  // With a time-limit option and nothing typed, the program ends by itself
  // well before the default limit, setting nothing.
  void expect_time_limit(const TestedCommand &command,
                         const std::string &option);
  // The kernel refuses the set of a valid answer: the program reports it
  // with error_line and status 1.
  void expect_refused_change(const TestedCommand &command,
                             const std::string &keys,
                             const std::string &error_line);

  PtySession session;
  // The run's own directory: the program's working directory and the file
  // of recorded clock sets.
  std::string directory;
};

#endif
