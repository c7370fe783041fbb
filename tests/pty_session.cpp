/*
 * Runs a program as leader of a session on its own pseudo-terminal, types keys to it and gathers
 * what it writes, then builds on that for tests of commands that set a clock. A session goes from
 * start through waiting and typing to wait_for_exit, and reset makes it ready for another start.
 * The waiting methods, and type when the terminal is full, read through pump, which appends to the
 * stored output, so the program does not stay blocked on a full terminal meanwhile. CommandRun
 * starts its commands with a fake clock and a record file in a temporary directory, then compares
 * screen, record, errors and exit status.
 */
#include "pty_session.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

int milliseconds_left(Clock::time_point deadline) {
  // The cast drops fractions, so 0.9 ms left already counts as 0, which callers take as time up.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Appends what fd has to text; gives false at its end or on an error.
bool read_into(int fd, std::string &text) {
  char buffer[4096];
  ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    text.append(buffer, static_cast<size_t>(got));
    return true;
  }
  // An interrupted read or one with nothing to give yet is not the end: the caller keeps the
  // descriptor and tries again.
  return got < 0 && (errno == EINTR || errno == EAGAIN);
}

// The scheduler state of a process ('R', 'S', 'D', 'Z', ...), or 0.
char process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  size_t name_end = line.rfind(')'); // the name itself may hold ")"
  // The state stands two places after the last ")". For "42 (a)b) S 1" that ")" is at 7, so the
  // state is the "S" at 9. A process that is gone leaves the line empty and gives 0.
  if (name_end == std::string::npos || name_end + 2 >= line.size())
    return 0;
  return line[name_end + 2];
}

// The program that reads the keys: the one started, or the last of the
// chain of children that it started, as a wrapper waiting for its program.
pid_t innermost(pid_t pid) {
  for (;;) {
    std::string path = "/proc/" + std::to_string(pid) + "/task/" +
                       std::to_string(pid) + "/children";
    std::ifstream children(path);
    pid_t child = 0;
    // The walk follows the first child listed at each step and stops at a process that has none,
    // or whose list cannot be read.
    if (!(children >> child) || child <= 0)
      return pid;
    pid = child;
  }
}

[[noreturn]] void fail_in_child(const char *what) {
  char message[256];
  int length = snprintf(message, sizeof message, "pty_session: %s: %s\n", what,
                        strerror(errno));
  if (length > 0)
    (void)!write(STDERR_FILENO, message, static_cast<size_t>(length));
  // The child is a copy of the test process, so it leaves by _exit: exit would run the test's exit
  // handlers and flush its stdio buffers a second time.
  _exit(127);
}

// Ends every process of the session that leader started: a job it runs
// (foreground_job's) that hangs must not outlive the test either.
void kill_session(pid_t leader) {
  std::error_code error;
  for (const auto &entry :
       std::filesystem::directory_iterator("/proc", error)) {
    pid_t pid = atoi(entry.path().filename().c_str());
    // Names in /proc that are not numbers become 0 and are passed over. The session's id is the
    // leader's pid because start calls setsid in the child, and processes keep it when the leader
    // has ended.
    if (pid > 0 && getsid(pid) == leader)
      kill(pid, SIGKILL);
  }
}

} // namespace

PtySession::~PtySession() { reset(); }

void PtySession::reset() {
  // Done even when the program has ended, since other processes of its session may live on.
  if (child_ > 0)
    kill_session(child_);
  if (child_ > 0 && !ended_) {
    kill(child_, SIGKILL);
    // Collects the killed child so that no zombie stays behind. SIGKILL cannot be caught, so this
    // wait needs no time limit.
    waitpid(child_, &wait_status_, 0);
  }
  close_all();
  child_ = -1;
  ended_ = false;
  wait_status_ = 0;
  usage_ = {};
  at_start_ = {};
  output_.clear();
  error_output_.clear();
  // Goes with the clearing of output_: an old position would make read_until skip the start of the
  // next program's output.
  found_end_ = 0;
}

void PtySession::close_all() {
  for (int *fd : {&master_, &slave_, &error_pipe_}) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
}

bool PtySession::start(const std::vector<std::string> &arguments,
                       const std::vector<std::string> &environment,
                       const std::string &directory, bool error_to_pipe) {
  // child_ keeps its value after the program ends, so a second start needs a reset first.
  if (child_ > 0 || arguments.empty())
    return false;
  struct winsize size = {24, 80, 0, 0};
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    return false;
  // The program must get the terminal only as its descriptors 0 to 2. If it inherited the master,
  // closing ours in hang_up would not hang up the terminal.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Taken before the program can change anything, as the state it is expected to put back.
  if (tcgetattr(slave_, &at_start_) != 0)
    return false;
  int error_pipe[2] = {-1, -1};
  if (error_to_pipe && pipe2(error_pipe, O_CLOEXEC) != 0)
    return false;

  // Everything the child needs is built before the fork.
  std::vector<char *> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string &a : arguments)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char *> envp;
  envp.reserve(environment.size() + 1);
  for (const std::string &e : environment)
    envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);

  pid_t parent = getpid();
  child_ = fork();
  if (child_ < 0) {
    child_ = -1;
    return false;
  }
  if (child_ == 0) {
    // A program that hangs must not outlive a test that ctest ends for
    // taking too long: it goes with the test.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the test died before prctl took effect, no death signal would come; a changed parent pid
    // shows that case.
    if (getppid() != parent)
      _exit(127);
    // Only a session leader without a terminal can take one as its controlling terminal, so this
    // precedes TIOCSCTTY.
    setsid();
    if (ioctl(slave_, TIOCSCTTY, 0) != 0)
      fail_in_child("TIOCSCTTY");
    int error_fd = error_to_pipe ? error_pipe[1] : slave_;
    // The copies made by dup2 do not carry the close-on-exec flag, so they survive the exec while
    // the originals close.
    if (dup2(slave_, STDIN_FILENO) < 0 || dup2(slave_, STDOUT_FILENO) < 0 ||
        dup2(error_fd, STDERR_FILENO) < 0)
      _exit(127);
    // A clean start: default dispositions, nothing blocked, and no core
    // file from a program that ends by SIGQUIT.
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN,
                  SIGTTOU, SIGCHLD})
      signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals are inherited through exec, so the program would otherwise start
    // with whatever the test runner had set.
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    if (!directory.empty() && chdir(directory.c_str()) != 0)
      fail_in_child("chdir");
    execvpe(argv[0], argv.data(), envp.data());
    fail_in_child(argv[0]);
  }
  if (error_to_pipe) {
    // While the parent held this write end, the pipe would never report its end, and pump could
    // not close error_pipe_.
    close(error_pipe[1]);
    error_pipe_ = error_pipe[0];
    fcntl(error_pipe_, F_SETFL, O_NONBLOCK);
  }
  // Lets type get EAGAIN from a full terminal and turn to reading, instead of blocking while the
  // program waits for its output to be read.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  return true;
}

// The parent keeps the slave side open, so the settings can be read after the program has ended.
// After hang_up or reset all fields are zero.
struct termios PtySession::settings() const {
  struct termios now {};
  if (slave_ >= 0)
    tcgetattr(slave_, &now);
  return now;
}

bool PtySession::change_settings(const struct termios &settings) {
  return slave_ >= 0 && tcsetattr(slave_, TCSANOW, &settings) == 0;
}

// Gives up without a report when the time is over or the write fails; a test notices by what the
// program does next.
void PtySession::type(const std::string &keys) {
  size_t done = 0;
  Clock::time_point deadline = Clock::now() + DEFAULT_WAIT;
  while (master_ >= 0 && done < keys.size()) {
    ssize_t written = write(master_, keys.data() + done, keys.size() - done);
    if (written > 0) {
      done += static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR)
      return;
    if (milliseconds_left(deadline) == 0)
      return;
    pump(10); // the program may be waiting for its output to be read
  }
}

// Counts the bytes of all reads the program has made, files included, so only the difference
// between two calls says something about keys. Gives -1 when the program has ended or the count
// cannot be read.
long long PtySession::bytes_read() const {
  if (child_ <= 0 || ended_)
    return -1;
  std::ifstream io("/proc/" + std::to_string(innermost(child_)) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return -1;
}

// Acts like Ctrl-S and Ctrl-Q: while output is held, a program writing to the terminal blocks.
bool PtySession::hold_output(bool held) {
  return slave_ >= 0 && tcflow(slave_, held ? TCOOFF : TCOON) == 0;
}

bool PtySession::resize(int rows, int columns) {
  struct winsize size = {static_cast<unsigned short>(rows),
                         static_cast<unsigned short>(columns), 0, 0};
  // The kernel sends SIGWINCH to the foreground group when the size really changes.
  return master_ >= 0 && ioctl(master_, TIOCSWINSZ, &size) == 0;
}

bool PtySession::pump(int timeout_ms) {
  // After a hang-up only standard error is left to read.
  struct pollfd fds[2] = {{master_, POLLIN, 0}, {error_pipe_, POLLIN, 0}};
  // poll passes over negative descriptors and leaves their revents 0, so a closed side needs no
  // special case.
  if (poll(fds, 2, timeout_ms) <= 0)
    return false;
  bool got = false;
  // Any event counts, not just POLLIN, so that a hang-up or an error is also met by a read.
  if (master_ >= 0 && fds[0].revents != 0) {
    size_t before = output_.size();
    read_into(master_, output_);
    got = output_.size() > before;
  }
  if (error_pipe_ >= 0 && fds[1].revents != 0) {
    size_t before = error_output_.size();
    if (!read_into(error_pipe_, error_output_)) {
      // Left open, a pipe at its end would make each later poll return at once, and the waiting
      // loops would spin.
      close(error_pipe_); // the end of standard error
      error_pipe_ = -1;
    }
    got = got || error_output_.size() > before;
  }
  // True only if new bytes came; a timeout and an end of file both give false.
  return got;
}

bool PtySession::read_until(const std::string &expected,
                            std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // The search goes on after the last match, so a repeated prompt must really be shown again.
    // With "Time: Time: " the first call for "Time: " matches at 0 and the second at 6. Text
    // already gathered is found even with a zero timeout.
    size_t at = output_.find(expected, found_end_);
    if (at != std::string::npos) {
      found_end_ = at + expected.size();
      return true;
    }
    int left = milliseconds_left(deadline);
    if (left == 0)
      return false;
    // Once the program has ended, a quiet terminal means nothing more comes.
    if (!pump(left < 50 ? left : 50) && ended_)
      return false;
    // Checked after reading, so that once the end is noticed at least one more round searches and
    // drains what the program left in the terminal.
    if (!ended_ && child_ > 0 &&
        wait4(child_, &wait_status_, WNOHANG, &usage_) > 0)
      ended_ = true;
  }
}

bool PtySession::wait_until_reading_keys(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (child_ > 0 && !ended_) {
    // Raw mode is set before the keys typed ahead are flushed; the program
    // sleeps only once it polls for the next key.
    if ((settings().c_lflag & ICANON) == 0 &&
        process_state(innermost(child_)) == 'S')
      return true;
    if (milliseconds_left(deadline) == 0)
      return false;
    // Keeps the output flowing and also paces the loop, by up to a millisecond a round.
    pump(1);
    if (wait4(child_, &wait_status_, WNOHANG, &usage_) > 0)
      ended_ = true;
  }
  return false;
}

// Asked of the master, because the slave answers only a process whose controlling terminal it is,
// and the test is not one.
pid_t PtySession::foreground_group() const { return tcgetpgrp(master_); }

// Closing the master makes the kernel hang up the session. Standard error's pipe stays open, so
// last messages can still be read.
void PtySession::hang_up() {
  for (int *fd : {&master_, &slave_}) {
    if (*fd >= 0)
      close(*fd);
    *fd = -1;
  }
}

void PtySession::send_signal(int signal_number) {
  if (child_ > 0 && !ended_)
    kill(child_, signal_number);
}

bool PtySession::wait_for_exit(std::chrono::milliseconds timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (child_ > 0 && !ended_) {
    pid_t done = wait4(child_, &wait_status_, WNOHANG, &usage_);
    // An error other than EINTR means there is no child left to wait for, so waiting on would be
    // pointless.
    if (done == child_ || (done < 0 && errno != EINTR)) {
      ended_ = true;
      break;
    }
    int left = milliseconds_left(deadline);
    if (left == 0)
      return false;
    pump(left < 20 ? left : 20);
  }
  // What it wrote last may still be on its way through the terminal.
  Clock::time_point drain_deadline = Clock::now() + std::chrono::seconds(2);
  // Goes on until the terminal has been quiet for 50 ms and the error pipe has reached its end. A
  // surviving process that holds the pipe open costs at most the two seconds.
  while (milliseconds_left(drain_deadline) > 0 &&
         (pump(50) || error_pipe_ >= 0)) {
  }
  return ended_;
}

int PtySession::exit_status() const {
  // -1 covers both a program still running and one ended by a signal; end_signal tells them apart.
  return ended_ && WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1;
}

int PtySession::end_signal() const {
  return ended_ && WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0;
}

std::string settings_text(const struct termios &settings) {
  std::ostringstream text;
  // The line discipline and the control characters are of character type, so they are cast to int
  // to print as numbers.
  text << std::hex << "iflag " << settings.c_iflag << " oflag "
       << settings.c_oflag << " cflag " << settings.c_cflag << " lflag "
       << settings.c_lflag << " line " << static_cast<int>(settings.c_line)
       << " ispeed " << cfgetispeed(&settings) << " ospeed "
       << cfgetospeed(&settings) << " cc";
  for (cc_t c : settings.c_cc)
    text << ' ' << static_cast<int>(c);
  return text.str();
}

void CommandRun::SetUp() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "command-run-XXXXXX").string();
  // mkdtemp writes the final name into pattern itself. directory is set only on success, so
  // TearDown removes nothing after a failure.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << strerror(errno);
  directory = pattern;
}

void CommandRun::TearDown() {
  if (!directory.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  }
}

long long utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm when {};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  // timegm reads the fields as UTC whatever TZ says: utc(1970, 1, 2, 0, 0, 0) is 86400.
  return static_cast<long long>(timegm(&when));
}

void CommandRun::start(const std::string &program,
                       const std::vector<std::string> &arguments,
                       const std::string &now, const Options &options) {
  const char *path = getenv("PATH");
  // Built from nothing rather than copied, so the test runner's own locale and zone do not reach
  // the program.
  std::vector<std::string> environment = {
      std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
      "TZ=" + options.zone,
      "LC_CTYPE=" + options.locale,
      "LC_MESSAGES=" + options.messages,
      std::string("LD_PRELOAD=") + CLOCK_PRELOAD +
          (options.preload.empty() ? "" : ":" + options.preload),
      "FAKE_CLOCK_NOW=" + now,
      "FAKE_CLOCK_RECORD=" + directory + "/record"};
  // The sanitizers' options of a sanitized build's test run reach the
  // programs too (no leak check: it stops a program to trace it).
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char *value = getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  environment.insert(environment.end(), options.environment.begin(),
                     options.environment.end());
  if (options.kernel_sets)
    environment.emplace_back("FAKE_CLOCK_SET=kernel");
  if (options.refuse_with != 0)
    environment.push_back("FAKE_CLOCK_SET=refuse:" +
                          std::to_string(options.refuse_with));
  // With sys_time out of the bounding and inheritable sets, neither running as root nor a
  // capability on the program's file brings back the right to set the clock at exec.
  std::vector<std::string> command = {
      SETPRIV, "--bounding-set", "-sys_time", "--inh-caps", "-sys_time",
      "--",    program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  ASSERT_TRUE(session.start(command, environment, directory))
      << "cannot start " << program << ": " << strerror(errno);
}

// The order matters: keys typed before the program has set raw mode and flushed its input would be
// lost. A failed ASSERT leaves only this method, and the calling test goes on.
void CommandRun::answer(const std::string &shown, const std::string &keys) {
  ASSERT_TRUE(session.read_until(shown))
      << "never showed the text; the screen: "
      << ::testing::PrintToString(session.output());
  ASSERT_TRUE(session.wait_until_reading_keys())
      << "never slept waiting for a key with the terminal in raw mode";
  session.type(keys);
}

void CommandRun::finish(std::chrono::milliseconds timeout) {
  EXPECT_TRUE(session.wait_for_exit(timeout)) << "still running";
  // Needs the terminal still open: after hang_up the settings read as zeros.
  EXPECT_EQ(settings_text(session.settings()),
            settings_text(session.settings_at_start()))
      << "the terminal settings were not put back";
}

std::string CommandRun::recorded() const {
  std::ifstream file(directory + "/record");
  std::ostringstream text;
  // A record file that does not exist gives an empty text, which the tests take as nothing set.
  text << file.rdbuf();
  return text.str();
}

void PrintTo(const TypedAnswers &answers, std::ostream *out) {
  *out << answers.name;
}

std::string
typed_answers_name(const ::testing::TestParamInfo<TypedAnswers> &info) {
  return info.param.name;
}

void CommandRun::expect_answers(const TestedCommand &command,
                                const TypedAnswers &answers) {
  start(command.program, {}, command.now);
  // Keys go out as they stand, so an answer must bring its own Enter, and the prompt must appear
  // anew for each one.
  for (const std::string &keys : answers.keys)
    answer(command.prompt, keys);
  finish();
  EXPECT_EQ(session.output(), command.shown + answers.screen);
  EXPECT_EQ(recorded(), answers.recorded);
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.error_output(), "");
}

void CommandRun::expect_time_limit(const TestedCommand &command,
                                   const std::string &option) {
  // No key is typed: the program has to end by itself, with a line end after the prompt, status 0
  // and nothing recorded.
  start(command.program, {option}, command.now);
  // Well above a one-second limit, well below the default of ten.
  finish(std::chrono::seconds(6));
  EXPECT_EQ(session.output(), command.shown + command.prompt + "\r\n");
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(session.exit_status(), 0);
}

void CommandRun::expect_refused_change(const TestedCommand &command,
                                       const std::string &keys,
                                       const std::string &error_line) {
  Options options;
  options.kernel_sets = true;
  start(command.program, {}, command.now, options);
  // Enter is added here, so keys holds only what the screen shows after the prompt.
  answer(command.prompt, keys + "\r");
  finish();
  EXPECT_EQ(session.output(), command.shown + command.prompt + keys + "\r\n");
  EXPECT_EQ(session.error_output(), error_line);
  EXPECT_EQ(session.exit_status(), 1);
  EXPECT_EQ(recorded(), "") << "the clock right was present";
}
