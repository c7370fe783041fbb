/*
 * Plays terminal screen cases written in a small text language and checks the final screen, the
 * recorded clock set and the exit status. run_screen_cases parses the cases, narrows each one
 * asked for to the current place with on_place and hands it to run_case. That builds a shell
 * command, starts it in a terminal from the caller's factory, lets play send the steps and
 * collects the results from the terminal and a scratch directory. The program runs under the
 * terminal's shell, so its progress is followed by polling /proc, in loops with a fixed number of
 * tries.
 */
#include "screen_case_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

namespace {

// Thursday 15 March 1990, 13:14:15 UTC.
const long long NOW = 637506855;

// One case as read_cases fills it. Members that the case's lines leave out keep these defaults:
// without a "set" line the case expects that no clock set was recorded, without a "status" line it
// expects status 0.
struct Case {
  std::string name;
  // Where it runs: tmux, xterm, xterm_cjk (xterm drawing characters of
  // ambiguous width two columns wide), dos.
  std::vector<std::string> places = {"tmux", "xterm", "dos"};
  std::vector<std::string> command; // the program and its arguments
  int width = 80;
  std::vector<Step> steps;
  std::vector<std::string> screen;
  std::string set = "none";
  // The screen and the set of the places that "screen on" and "set on"
  // name, where they differ from the rest.
  std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>
      screens_on;
  std::vector<std::pair<std::vector<std::string>, std::string>> sets_on;
  int status = 0;
  // When not empty, run_case reports it and fails the case before anything is started, so
  // half-parsed steps are not played.
  std::string problem; // a fault in the case's text
};

// The digit's value, 0 to 15, or -1 for a character that is no hex digit; unescape relies on the
// negative value to reject it.
int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The bytes of a typed text with its escapes.
bool unescape(const std::string &text, std::string &bytes) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    // Steps onto the character after the backslash; a backslash that ends the text escapes nothing
    // and is refused.
    if (++i == text.size())
      return false;
    switch (text[i]) {
    case 'r':
      bytes += '\r';
      break;
    case 'b':
      bytes += '\b';
      break;
    case 't':
      bytes += '\t';
      break;
    case 'e':
      bytes += '\x1b';
      break;
    case '\\':
      bytes += '\\';
      break;
    case 'x': {
      // Both hex digits must lie inside the text. In "\x1b" i stands on the x at index 1, and 1 +
      // 2 = 3 is still below the size of 4.
      if (i + 2 >= text.size())
        return false;
      int high = hex_value(text[i + 1]), low = hex_value(text[i + 2]);
      if (high < 0 || low < 0)
        return false;
      // "1b" gives 1 * 16 + 11 = 27, the escape character. The loop's own ++i then moves past the
      // second digit.
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
      break;
    }
    default:
      return false;
    }
  }
  return true;
}

// What a special key sends: xterm's sequences (tmux sends the same), and
// the terminal's erase (DEL) and kill (Ctrl-U) characters.
bool key_bytes(const std::string &name, std::string &bytes) {
  static const char *const KEYS[][2] = {
      {"left", "\x1b[D"},    {"right", "\x1b[C"},   {"up", "\x1b[A"},
      {"down", "\x1b[B"},    {"home", "\x1b[H"},    {"end", "\x1b[F"},
      {"insert", "\x1b[2~"}, {"delete", "\x1b[3~"}, {"pgup", "\x1b[5~"},
      {"pgdn", "\x1b[6~"},   {"f1", "\x1bOP"},      {"f2", "\x1bOQ"},
      {"f3", "\x1bOR"},      {"f4", "\x1bOS"},      {"f5", "\x1b[15~"},
      {"f6", "\x1b[17~"},    {"f7", "\x1b[18~"},    {"f8", "\x1b[19~"},
      {"f9", "\x1b[20~"},    {"f10", "\x1b[21~"},   {"f11", "\x1b[23~"},
      {"f12", "\x1b[24~"},   {"erase", "\x7f"},     {"kill", "\x15"},
  };
  for (const auto &key : KEYS)
    if (name == key[0]) {
      bytes = key[1];
      return true;
    }
  return false;
}

// The places of an "on" line; "linux" stands for the Linux terminals that
// lay out a line as any terminal does (tmux and xterm).
std::vector<std::string> places_of(const std::string &words) {
  std::vector<std::string> places;
  std::istringstream in(words);
  for (std::string word; in >> word;) {
    if (word == "linux") {
      places.push_back("tmux");
      places.push_back("xterm");
    } else {
      places.push_back(word);
    }
  }
  return places;
}

std::vector<Case> read_cases(const std::string &path) {
  std::vector<Case> cases;
  std::ifstream file(path);
  std::string line;
  // Points into cases, which may move its elements when it grows. It stays valid because cases
  // grows only at a "case" line, which sets the pointer anew at once.
  Case *current = nullptr;
  std::vector<std::string> *rows = nullptr; // where the screen rows go
  while (std::getline(file, line)) {
    // Rows are taken first and verbatim after the bar, so a row may be empty or start with "#" or
    // a keyword. "|" alone is an empty row.
    if (current != nullptr && rows != nullptr && !line.empty() &&
        line[0] == '|') {
      rows->push_back(line.substr(1));
      continue;
    }
    // Any other line, blank ones and remarks included, ends the block of rows. This also drops the
    // pointer before screens_on can grow and move the rows it points to.
    rows = nullptr;
    if (line.empty() || line[0] == '#')
      continue;
    size_t blank = line.find(' ');
    std::string word = line.substr(0, blank);
    // "wait 500" splits into "wait" and "500". A line without a blank is all word, with an empty
    // rest.
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (word == "case") {
      cases.emplace_back();
      current = &cases.back();
      current->name = rest;
      continue;
    }
    if (current == nullptr)
      continue;
    std::istringstream words(rest);
    Step step;
    if (word == "on") {
      current->places = places_of(rest);
    } else if (word == "run") {
      for (std::string w; words >> w;)
        current->command.push_back(w);
    } else if (word == "width") {
      current->width = std::stoi(rest);
    } else if (word == "type") {
      step.kind = "type";
      if (!unescape(rest, step.keys))
        current->problem = "bad escape in: " + line;
      current->steps.push_back(step);
    } else if (word == "key") {
      step.kind = "type";
      // A named key is played like typed text: step.keys holds its bytes, whose number play waits
      // for, and step.key keeps the name for the terminal.
      step.key = rest;
      if (!key_bytes(rest, step.keys))
        current->problem = "no such key: " + line;
      current->steps.push_back(step);
    } else if (word == "resize") {
      step.kind = "resize";
      step.milliseconds = std::stoi(rest); // the new width
      current->steps.push_back(step);
    } else if (word == "wait") {
      step.kind = "wait";
      step.milliseconds = std::stoi(rest);
      current->steps.push_back(step);
    } else if (word == "terminate") {
      step.kind = word;
      current->steps.push_back(step);
    } else if (word == "stop" || word == "break") {
      // Both words parse, but play carries out only "stop" and fails the case at "break". A "stop"
      // without a number keeps the step's initial milliseconds.
      step.kind = word;
      if (word == "stop" && !rest.empty())
        step.milliseconds = std::stoi(rest);
      current->steps.push_back(step);
    } else if (word == "screen" && rest.empty()) {
      rows = &current->screen;
    } else if (word == "screen" && rest.rfind("on ", 0) == 0) {
      current->screens_on.push_back({places_of(rest.substr(3)), {}});
      rows = &current->screens_on.back().second;
    } else if (word == "set" && rest.rfind("on ", 0) == 0) {
      // "set on PLACE... WHAT": the places run up to the kind of set.
      std::string places;
      std::string what;
      // "set on tmux xterm date 1990-03-15" gives the places "tmux xterm " and the set "date
      // 1990-03-15": the first word that is a kind of set ends the places, and all later words
      // belong to the set.
      for (std::string w; words >> w;) {
        if (w == "on" && places.empty() && what.empty())
          continue;
        if (what.empty() && w != "date" && w != "time" && w != "none")
          places += w + " ";
        else
          what += (what.empty() ? "" : " ") + w;
      }
      current->sets_on.push_back({places_of(places), what});
    } else if (word == "set") {
      current->set = rest;
    } else if (word == "status") {
      current->status = std::stoi(rest);
    } else if (word != "end") {
      current->problem = "unknown line: " + line;
    }
  }
  return cases;
}

// Field n (1-based) of /proc/PID/stat, after the command's name.
std::string stat_field(pid_t pid, int n) {
  std::string stat = read_whole_file("/proc/" + std::to_string(pid) + "/stat");
  // The command's name stands in parentheses and may itself hold blanks or ")", so the last ")" is
  // the one that ends it. The text two characters further starts with field 3, hence the count
  // from 3 below.
  size_t end = stat.rfind(')');
  if (end == std::string::npos)
    return "";
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  for (int i = 3; i <= n && fields >> field; ++i) {
  }
  return field;
}

// The bytes the process has read so far (from any file); -1 once it is
// gone.
long long bytes_read(pid_t pid) {
  std::istringstream io(
      read_whole_file("/proc/" + std::to_string(pid) + "/io"));
  // The file holds pairs such as "rchar: 5000". When the process is gone the text is empty, the
  // loop does not run and -1 is returned.
  for (std::string name; io >> name;) {
    long long count = -1;
    io >> count;
    if (name == "rchar:")
      return count;
  }
  return -1;
}

// Keys typed reach the program some time after the terminal was told to
// send them: waits until it has read as many more bytes as were sent, or
// has ended.
bool reads_keys(pid_t pid, long long before, size_t count) {
  // About ten seconds at most. before must be taken ahead of the typing: with 5000 bytes read
  // before and the three bytes of the left arrow sent, the wait ends at 5003.
  for (int i = 0; i < 1000; ++i) {
    long long now = bytes_read(pid);
    if (now < 0 || now >= before + static_cast<long long>(count))
      return true;
    sleep_ms(10);
  }
  return false;
}

// The program waits for a key: asleep in poll, nothing left unread on its
// terminal, twice over a short while.
bool waits_for_key(pid_t pid) {
  // Opens the program's own standard input to ask how much is unread on it. O_NOCTTY keeps that
  // terminal from becoming this process's controlling terminal. If the open fails, unread stays 0
  // and the other conditions decide.
  int fd = open(("/proc/" + std::to_string(pid) + "/fd/0").c_str(),
                O_RDONLY | O_NOCTTY | O_NONBLOCK);
  auto ready = [&]() {
    std::string wchan =
        read_whole_file("/proc/" + std::to_string(pid) + "/wchan");
    int unread = 0;
    if (fd >= 0)
      ioctl(fd, FIONREAD, &unread);
    // Field 3 is the state, "S" being an interruptible sleep. Where the kernel does not tell the
    // function slept in, wchan is "0" or empty, and the state and the unread count must do.
    return stat_field(pid, 3) == "S" && unread == 0 &&
           (wchan == "0" || wchan.empty() ||
            wchan.find("poll") != std::string::npos);
  };
  bool result = false;
  for (int i = 0; i < 500 && !result; ++i) {
    if (ready()) {
      // A program can sleep for a moment between two pieces of work, so it must look the same 30
      // ms later to count as waiting.
      sleep_ms(30);
      result = ready();
    }
    if (!result)
      sleep_ms(10);
  }
  if (fd >= 0)
    close(fd);
  return result;
}

// Turns the recorded seconds into the wording of a case's "set" line. A record of 637506855 gives
// "date 1990-03-15" when date is true and "time 13:14:15" otherwise, in UTC as the program's TZ
// is.
std::string what_was_set(const std::string &record, bool date) {
  if (record.empty())
    return "none";
  if (record[0] < '0' || record[0] > '9')
    return "what the record holds: " + record;
  // stoll stops at the first character that is no digit, so what follows the seconds on the line
  // is left out of the comparison.
  time_t seconds = static_cast<time_t>(std::stoll(record));
  struct tm parts;
  gmtime_r(&seconds, &parts);
  char text[32];
  if (date)
    strftime(text, sizeof text, "date %Y-%m-%d", &parts);
  else
    strftime(text, sizeof text, "time %H:%M:%S", &parts);
  std::string set = text;
  // With a single line the newline is the last character and nothing is added. Text after the
  // first line is appended, so a second set makes the case fail.
  if (record.find('\n') + 1 < record.size())
    set += " (and more: " + record + ")";
  return set;
}

// The program, the terminal's foreground job started by foreground_job
// from the shell; 0 when none shows up.
pid_t find_job(pid_t shell, const std::string &name) {
  for (int i = 0; i < 500; ++i) {
    // Field 8 is the foreground process group of the shell's terminal. A group's number is the pid
    // of its leader, so it serves as a pid below.
    std::string group = stat_field(shell, 8);
    pid_t found = group.empty() ? 0 : static_cast<pid_t>(std::stol(group));
    std::string comm =
        read_whole_file("/proc/" + std::to_string(found) + "/comm");
    // The shell itself may be in the foreground at first, and the job keeps its pid while setpriv
    // replaces itself with the program, so the name must match too. The kernel keeps 15 characters
    // of it; a longer program name would not be found.
    if (found > 0 && found != shell && comm == name + "\n")
      return found;
    sleep_ms(10);
  }
  return 0;
}

// Plays the steps; false with a word on standard output when one could not
// be made.
bool play(const Case &c, ScreenTerminal &terminal, pid_t job) {
  for (const Step &step : c.steps) {
    // Handled before the check for a waiting program, so a case can let time pass while the
    // program is busy or has already ended.
    if (step.kind == "wait") {
      sleep_ms(step.milliseconds);
      continue;
    }
    // Input or signals sent while the program still works would make the result depend on timing.
    // A job of 0, from find_job finding nothing, fails here at the first step that is not a wait.
    if (job == 0 || !waits_for_key(job)) {
      std::cout << c.name << ": the program did not wait for a key\n";
      return false;
    }
    if (step.kind == "type") {
      // Read before typing; a count taken afterwards could already include the keys, and
      // reads_keys would then wait for bytes that do not come.
      long long before = bytes_read(job);
      std::string why;
      if (!terminal.type(step, why)) {
        std::cout << c.name << ": " << why << "\n";
        return false;
      }
      if (!reads_keys(job, before, step.keys.size())) {
        std::cout << c.name << ": the program did not read the keys\n";
        return false;
      }
    } else if (step.kind == "resize") {
      terminal.resize(step.milliseconds);
    } else if (step.kind == "stop") {
      // The negative number signals the whole process group. SIGTSTP can be caught, so the stop
      // may come with a delay; state "T" is awaited for some five seconds before the pause starts.
      kill(-job, SIGTSTP);
      for (int i = 0; i < 500 && stat_field(job, 3) != "T"; ++i)
        sleep_ms(10);
      sleep_ms(step.milliseconds);
      kill(-job, SIGCONT);
    } else if (step.kind == "terminate") {
      kill(job, SIGTERM);
    } else {
      std::cout << c.name << ": " << step.kind << " is not for Linux\n";
      return false;
    }
  }
  return true;
}

bool named(const std::vector<std::string> &places, const std::string &place) {
  return std::find(places.begin(), places.end(), place) != places.end();
}

// The case as it holds on a place: its own screen and set there, if any.
Case on_place(Case c, const std::string &place) {
  // c is a copy, so the parsed case stays as it was for later use. If several entries name the
  // place, the last one wins.
  for (const auto &screen : c.screens_on)
    if (named(screen.first, place))
      c.screen = screen.second;
  for (const auto &set : c.sets_on)
    if (named(set.first, place))
      c.set = set.second;
  return c;
}

// Runs one case already narrowed to its place and prints what differs. The order at the end
// matters: status and screen are read while the terminal exists, the record before the scratch
// directory is removed.
bool run_case(const Case &c, const std::string &bin,
              ScreenTerminal *(*make_terminal)(const std::string &)) {
  if (!c.problem.empty()) {
    std::cout << c.name << ": " << c.problem << "\n";
    return false;
  }
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char directory[] = "/tmp/screen-case-XXXXXX";
  if (mkdtemp(directory) == nullptr)
    return false;
  std::string record = std::string(directory) + "/record";
  const char *preload = getenv("CLOCK_PRELOAD");
  const char *setpriv = getenv("SETPRIV");
  std::string status_file = std::string(directory) + "/status";
  // The sanitizers' options of a sanitized build's test run reach the
  // program through the empty environment too.
  std::string sanitizer_options;
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char *value = getenv(name))
      sanitizer_options += std::string(" ") + name + "=" + shell_quoted(value);
  // env -i leaves the program only the variables listed here, so the caller's locale and zone
  // cannot change the screen. setpriv takes the right to set the clock out of the bounding and
  // inheritable sets, so the program does not get it back when it is executed.
  std::string command =
      "env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TZ=UTC LD_PRELOAD=" +
      shell_quoted(preload != nullptr ? preload : "") + sanitizer_options +
      " FAKE_CLOCK_NOW=" + std::to_string(NOW) +
      " FAKE_CLOCK_RECORD=" + shell_quoted(record) + " " +
      shell_quoted(bin + "/foreground_job") + " " +
      shell_quoted(setpriv != nullptr ? setpriv : "setpriv") +
      " --bounding-set -sys_time --inh-caps -sys_time -- " +
      shell_quoted(bin + "/" + c.command[0]);
  for (size_t i = 1; i < c.command.size(); ++i)
    command += " " + shell_quoted(c.command[i]);
  // The shell leaves the program's exit status in a file, since the terminal offers only a screen
  // to look at.
  command += "; echo $? >" + shell_quoted(status_file);

  bool held = true;
  std::vector<std::string> screen;
  std::string status;
  {
    // Takes ownership of the terminal the factory made. The block ends its life before the
    // directory it was given is removed.
    std::unique_ptr<ScreenTerminal> terminal(make_terminal(directory));
    std::string why;
    if (!terminal->start(command, c.width, why)) {
      std::cout << c.name << ": " << why << "\n";
      system((std::string("rm -rf ") + directory).c_str());
      return false;
    }
    held = play(c, *terminal, find_job(terminal->shell(), c.command[0]));
    // About 20 seconds at most, also after a failed step, so that the screen printed below shows
    // how far the program got.
    for (int i = 0; i < 2000 && !terminal->ended(); ++i)
      sleep_ms(10);
    if (!terminal->ended()) {
      std::cout << c.name << ": the program did not end\n";
      held = false;
    }
    // Without echo's newline the text can be compared with the number from the case. An unwritten
    // file gives an empty status, which matches no number.
    status = read_whole_file(status_file);
    if (!status.empty() && status.back() == '\n')
      status.pop_back();
    screen = terminal->capture();
  }
  std::string set =
      what_was_set(read_whole_file(record), c.command[0] == "askdate");
  system((std::string("rm -rf ") + directory).c_str());

  // From the current-value line to the last row that is not blank.
  const char *first =
      c.command[0] == "askdate" ? "現在の日付は" : "現在の時刻は";
  size_t from = 0;
  // find gives 0 only for a row that starts with the text, so rows above it are skipped. If no row
  // does, shown is empty.
  while (from < screen.size() && screen[from].find(first) != 0)
    ++from;
  size_t to = screen.size();
  while (to > from && screen[to - 1].empty())
    --to;
  std::vector<std::string> shown(screen.begin() + static_cast<long>(from),
                                 screen.begin() + static_cast<long>(to));
  // The comparisons from here on do not return early, so one run reports a wrong screen, set and
  // status together.
  if (shown != c.screen) {
    std::cout << c.name << ": the screen differs\nexpected:\n";
    for (const std::string &row : c.screen)
      std::cout << "|" << row << "\n";
    std::cout << "shown:\n";
    for (const std::string &row : shown)
      std::cout << "|" << row << "\n";
    held = false;
  }
  if (set != c.set) {
    std::cout << c.name << ": set " << set << ", expected set " << c.set
              << "\n";
    held = false;
  }
  if (status != std::to_string(c.status)) {
    std::cout << c.name << ": status " << status << ", expected " << c.status
              << "\n";
    held = false;
  }
  return held;
}

} // namespace

// Reads to the end instead of asking for the size, which /proc files give as 0. A file that cannot
// be opened gives an empty string, which the callers take as "gone" or "nothing recorded".
std::string read_whole_file(const std::string &path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Makes the word a single argument for the shell. Inside single quotes only the quote itself is
// special, so it closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty word becomes '', still an argument.
std::string shell_quoted(const std::string &word) {
  std::string out = "'";
  for (char c : word)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What the shell command writes to its standard output. The exit status is dropped, and a command
// that could not be started gives the same empty string as one that wrote nothing.
std::string output_of(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, got);
  pclose(pipe);
  return out;
}

void sleep_ms(int milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// argv[1] is the file of cases, argv[2] the directory with the programs, and the names of the
// cases follow, so argc must be at least 3. Gives 0 when all that ran held, else 1, ready as an
// exit status.
int run_screen_cases(int argc, char **argv, const std::string &place,
                     ScreenTerminal *(*make_terminal)(const std::string &)) {
  std::vector<Case> cases = read_cases(argv[1]);
  bool all_held = true;
  for (int i = 3; i < argc; ++i) {
    bool found = false;
    for (const Case &c : cases) {
      if (c.name != argv[i])
        continue;
      found = true;
      // The case exists but is not meant for this place: it counts as found and is passed over
      // without failing the run.
      if (!named(c.places, place))
        continue;
      bool held = run_case(on_place(c, place), argv[2], make_terminal);
      std::cout << c.name << (held ? ": held\n" : ": FAILED\n");
      all_held = all_held && held;
    }
    // A name that matches nothing fails the run, so a misspelt or removed case does not pass
    // unnoticed.
    if (!found) {
      std::cout << argv[i] << ": no such case\n";
      all_held = false;
    }
  }
  return all_held ? 0 : 1;
}
