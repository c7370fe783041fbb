// What the runners of tests/screen_cases.txt share: reading the cases, and
// playing one in a terminal as a person would, the built program typed at,
// its screen read back and what it set read from the clock preload's
// record. Each runner brings its terminal (a tmux pane, an xterm window)
// and names the place the cases' "on" lines give it.
#ifndef TESTS_SCREEN_CASE_RUNNER_H
#define TESTS_SCREEN_CASE_RUNNER_H

#include <sys/types.h>

#include <string>
#include <vector>

struct Step {
  std::string kind; // type, wait, resize, stop, terminate, break
  std::string keys; // for type: the bytes the terminal sends
  std::string key;  // for a named key: its name ("" for typed text)
  int milliseconds = 0;
};

// A terminal the cases are played in.
class ScreenTerminal {
public:
  virtual ~ScreenTerminal() = default;
  // Runs a shell command line in a window `width` columns wide and 25 rows
  // high. On failure, why says what went wrong.
  virtual bool start(const std::string &command, int width,
                     std::string &why) = 0;
  // The process the command line runs in: its terminal is the program's.
  virtual pid_t shell() = 0;
  // Types a "type" step: what a person does at the keyboard to send its
  // bytes. On failure, why says what went wrong.
  virtual bool type(const Step &step, std::string &why) = 0;
  virtual void resize(int width) = 0;
  // The command line has ended and its terminal shows all it wrote.
  virtual bool ended() = 0;
  // The screen's rows from the oldest one kept, trailing blanks left out,
  // without the terminal's own words after the end.
  virtual std::vector<std::string> capture() = 0;
};

// Runs the cases named in argv[3...] of the file argv[1] that are on the
// place given, with the programs in the directory argv[2]; a case that is
// not on that place is passed over. The terminal for each case comes from
// make_terminal(directory), the directory a fresh one for that case. Gives
// the status for main: 0 when every case held, 1 otherwise.
int run_screen_cases(int argc, char **argv, const std::string &place,
                     ScreenTerminal *(*make_terminal)(const std::string &));

// Helpers for the terminals.
std::string read_whole_file(const std::string &path);
std::string shell_quoted(const std::string &word);
std::string output_of(const std::string &command);
void sleep_ms(int milliseconds);

#endif
