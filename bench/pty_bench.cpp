// The benchmark's pseudo-terminal driver: runs a command on a fresh
// pseudo-terminal as a person at a keyboard would meet it and prints what it
// measured as "key value" lines for bench/run.
//
//   pty_bench idle -- COMMAND...
//       types nothing and waits for the command to end by itself; prints the
//       CPU time it used (user and system) and how long it ran.
//   pty_bench prompt RUNS TEXT -- COMMAND...
//       RUNS times: starts the command, waits until its output holds TEXT,
//       then types Ctrl-C (a command that has already ended is just reaped);
//       prints each time from start to TEXT, then their median and the
//       slowest.
//   pty_bench peak TEXT -- COMMAND...
//       starts the command once, traced, waits until its output holds TEXT,
//       then types Ctrl-C; stops it as it exits and prints its peak resident
//       size (VmHWM) read then from /proc, in KiB, and its anonymous pages
//       resident then (RssAnon), its own. The kernel's own figure,
//       kept for the process's memory since its exec: the forked copy of
//       this driver does not count in it, nor does the rounding of the
//       resident size that getrusage and /usr/bin/time give.
//   pty_bench peak --fixed-layout TEXT -- COMMAND...
//       the same with the command's addresses not randomized: the pages
//       that a fault maps beside the one asked for depend on where the
//       libraries land, so a layout that changes from run to run moves the
//       peak by tens of KiB; a fixed one gives the same figure every run.
//   pty_bench echo KEYS -- COMMAND...
//       waits for the first output, then types KEYS keys, a letter and the
//       erase key in turn, each once the echo of the one before is complete,
//       then Ctrl-C; prints the time from writing each key to reading the
//       first byte of its echo, then their median and 99th percentile.
//   pty_bench echo KEYS --plain -- COMMAND...
//       the same for a command that shows no prompt and echoes each byte as
//       it stands (the erase key too), such as cat on a raw terminal.
//
// Every run ends without an answer, and the driver refuses to run when it
// still holds the right to set the clock: bench/run starts it under setpriv
// with that right dropped, so nothing it starts can move the clock.
#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char CTRL_C = 3;
const char ERASE = 0x7f; // what a terminal's Backspace sends (its VERASE)
const char LETTER = 'x';

[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "pty_bench: %s\n", what.c_str());
  std::exit(2);
}

void refuse_with_clock_right() {
  if (prctl(PR_CAPBSET_READ, CAP_SYS_TIME) != 0)
    fail("still holds the right to set the clock; run it under "
         "setpriv --bounding-set -sys_time --inh-caps -sys_time");
}

struct Child {
  pid_t pid = -1;
  int master = -1;
  Clock::time_point started;
  std::string output;
};

// With traced, the command stops at its exec for this driver to trace it;
// with fixed_layout, its addresses are not randomized.
Child start(char **command, bool traced = false, bool fixed_layout = false) {
  Child child;
  struct winsize size = {24, 80, 0, 0};
  child.started = Clock::now();
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0)
    fail(std::string("forkpty: ") + std::strerror(errno));
  if (child.pid == 0) {
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
      _exit(127);
    if (fixed_layout)
      personality(ADDR_NO_RANDOMIZE);
    execvp(command[0], command);
    std::fprintf(stderr, "pty_bench: cannot run %s: %s\n", command[0],
                 std::strerror(errno));
    _exit(127);
  }
  return child;
}

// Reads what the command wrote within timeout_ms; false at its end.
bool read_some(Child &child, int timeout_ms) {
  struct pollfd in = {child.master, POLLIN, 0};
  int ready = poll(&in, 1, timeout_ms);
  if (ready <= 0)
    return ready == 0 || errno == EINTR;
  char bytes[4096];
  ssize_t got = read(child.master, bytes, sizeof bytes);
  if (got <= 0)
    return got < 0 && errno == EINTR; // EIO: every slave side is closed
  child.output.append(bytes, static_cast<size_t>(got));
  return true;
}

// Reads until the output holds text at or after from; gives where it ends,
// or npos when the command ended or the time ran out first.
size_t read_until(Child &child, const std::string &text, size_t from,
                  int timeout_ms) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    size_t found = child.output.find(text, from);
    if (found != std::string::npos)
      return found + text.size();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - Clock::now())
                    .count();
    if (left <= 0 || !read_some(child, static_cast<int>(left)))
      return std::string::npos;
  }
}

void type(Child &child, char key) {
  while (write(child.master, &key, 1) != 1)
    if (errno != EINTR)
      fail(std::string("write: ") + std::strerror(errno));
}

// A key for a command that may have ended already.
void nudge(Child &child, char key) {
  ssize_t written = write(child.master, &key, 1);
  (void)written;
}

struct Ending {
  int status;
  struct rusage usage;
};

// Drains the output until the command ends (at most timeout_ms), then reaps
// it; a command still running then is killed and counts as a failure. With
// a key, the key is typed again every 100 ms until the command ends: a key
// typed before the command reads keys may be discarded as typed ahead.
Ending finish(Child &child, int timeout_ms, int key = -1) {
  Ending ending = {};
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  Clock::time_point last_key = Clock::now();
  for (;;) {
    pid_t done = wait4(child.pid, &ending.status, WNOHANG, &ending.usage);
    if (done == child.pid)
      break;
    if (Clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      wait4(child.pid, &ending.status, 0, &ending.usage);
      fail("the command did not end in time");
    }
    if (!read_some(child, 20))
      usleep(1000);
    if (key >= 0 && Clock::now() - last_key > std::chrono::milliseconds(100)) {
      nudge(child, static_cast<char>(key));
      last_key = Clock::now();
    }
  }
  close(child.master);
  return ending;
}

double microseconds(const struct timeval &t) {
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
}

double since_us(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start)
      .count();
}

// The value below which the share p of the samples lie (nearest rank).
double percentile(std::vector<double> samples, double p) {
  std::sort(samples.begin(), samples.end());
  size_t rank = static_cast<size_t>(p * static_cast<double>(samples.size()));
  if (rank > 0 &&
      static_cast<double>(rank) == p * static_cast<double>(samples.size()))
    --rank;
  return samples[std::min(rank, samples.size() - 1)];
}

int idle(char **command) {
  Child child = start(command);
  Ending ending = finish(child, 60000);
  double cpu =
      microseconds(ending.usage.ru_utime) + microseconds(ending.usage.ru_stime);
  std::printf("cpu_us %.0f\nwall_us %.0f\nstatus %d\n", cpu,
              since_us(child.started),
              WIFEXITED(ending.status) ? WEXITSTATUS(ending.status) : -1);
  return 0;
}

int prompt(int runs, const std::string &text, char **command) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    Child child = start(command);
    if (read_until(child, text, 0, 10000) == std::string::npos)
      fail("never showed \"" + text + "\"; it showed \"" + child.output + "\"");
    times.push_back(since_us(child.started));
    std::printf("prompt_us %.0f\n", times.back());
    nudge(child, CTRL_C);
    finish(child, 10000, CTRL_C);
  }
  std::printf("prompt_median_us %.0f\nprompt_max_us %.0f\n",
              percentile(times, 0.5), percentile(times, 1.0));
  return 0;
}

// A figure of a process's /proc status, in KiB ("VmHWM", the peak resident
// size; "RssAnon", its own pages resident now).
long status_kib(pid_t pid, const char *name) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE *status = std::fopen(path.c_str(), "r");
  if (status == nullptr)
    fail("cannot read " + path);
  std::string format = std::string(name) + ": %ld kB";
  long kib = -1;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, format.c_str(), &kib) == 1)
      break;
  std::fclose(status);
  if (kib < 0)
    fail(std::string("no ") + name + " in " + path);
  return kib;
}

// Reads what is left of the output of a command that has ended.
void drain(Child &child) {
  for (;;) {
    size_t before = child.output.size();
    if (!read_some(child, 0) || child.output.size() == before)
      return;
  }
}

int peak(const std::string &text, bool fixed_layout, char **command) {
  Child child = start(command, true, fixed_layout);
  int status = 0;
  // Stopped at its exec: stop it again as it exits.
  if (waitpid(child.pid, &status, 0) != child.pid || !WIFSTOPPED(status))
    fail("the command did not stop at its start");
  const long options =
      PTRACE_O_TRACEEXIT | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
  if (ptrace(PTRACE_SETOPTIONS, child.pid, nullptr, options) != 0 ||
      ptrace(PTRACE_CONT, child.pid, nullptr, nullptr) != 0)
    fail(std::string("ptrace: ") + std::strerror(errno));
  Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
  Clock::time_point last_key = Clock::now();
  bool shown = false;
  long kib = -1;
  long anon_kib = -1;
  for (;;) {
    if (!shown && child.output.find(text) != std::string::npos) {
      shown = true;
      nudge(child, CTRL_C);
      last_key = Clock::now();
    }
    pid_t done = waitpid(child.pid, &status, WNOHANG);
    if (done == child.pid && (WIFEXITED(status) || WIFSIGNALED(status)))
      break;
    if (done == child.pid && WIFSTOPPED(status)) {
      int signal = WSTOPSIG(status);
      if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
        kib = status_kib(child.pid, "VmHWM");
        anon_kib = status_kib(child.pid, "RssAnon");
        signal = 0;
      }
      // A further exec (env starting the command) starts a fresh peak.
      if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8)))
        signal = 0;
      // Any other stop is a signal on its way: it is passed on.
      ptrace(PTRACE_CONT, child.pid, nullptr, static_cast<long>(signal));
      continue;
    }
    if (Clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      fail("the command did not end in time; it showed \"" + child.output +
           "\"");
    }
    if (!read_some(child, 5))
      usleep(1000);
    // A key typed before the command reads keys may be discarded.
    if (shown && Clock::now() - last_key > std::chrono::milliseconds(100)) {
      nudge(child, CTRL_C);
      last_key = Clock::now();
    }
  }
  drain(child);
  close(child.master);
  if (child.output.find(text) == std::string::npos)
    fail("never showed \"" + text + "\"; it showed \"" + child.output + "\"");
  if (kib < 0)
    fail("the command was not stopped at its exit");
  std::printf("peak_kib %ld\nanon_kib %ld\nstatus %d\n", kib, anon_kib,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return 0;
}

int echo(int keys, bool plain, char **command) {
  Child child = start(command);
  if (plain) {
    // A command that echoes each byte as it stands, shows no prompt.
    read_some(child, 300);
  } else if (read_until(child, ": ", 0, 10000) == std::string::npos) {
    // The question is up once the prompt is shown: its last byte is a blank.
    fail("never showed its prompt; it showed \"" + child.output + "\"");
  }
  usleep(100000); // let it reach its wait for a key
  const std::string letter_echo(1, LETTER);
  const std::string erase_echo =
      plain ? std::string(1, ERASE) : "\x1b[1D \x1b[1D";
  std::vector<double> latencies;
  for (int i = 0; i < keys; ++i) {
    bool is_letter = i % 2 == 0;
    const std::string &expected = is_letter ? letter_echo : erase_echo;
    size_t from = child.output.size();
    Clock::time_point sent = Clock::now();
    type(child, is_letter ? LETTER : ERASE);
    if (!read_some(child, 2000) || child.output.size() == from)
      fail("no echo for key " + std::to_string(i));
    latencies.push_back(since_us(sent));
    if (read_until(child, expected, from, 2000) == std::string::npos)
      fail("echo of key " + std::to_string(i) + " incomplete");
  }
  if (plain)
    // A raw terminal makes Ctrl-C a plain byte; the whole group, so that a
    // command run by another (strace) ends with it.
    kill(-child.pid, SIGTERM);
  else
    type(child, CTRL_C);
  Ending ending = finish(child, 10000);
  for (double latency : latencies)
    std::printf("echo_us %.1f\n", latency);
  std::printf("echo_median_us %.1f\necho_p99_us %.1f\necho_max_us %.1f\n"
              "status %d\n",
              percentile(latencies, 0.5), percentile(latencies, 0.99),
              percentile(latencies, 1.0),
              WIFEXITED(ending.status) ? WEXITSTATUS(ending.status) : -1);
  return 0;
}

[[noreturn]] void usage() {
  fail("usage: pty_bench idle -- COMMAND... | prompt RUNS TEXT -- COMMAND... "
       "| peak [--fixed-layout] TEXT -- COMMAND... | echo KEYS [--plain] -- "
       "COMMAND...");
}

} // namespace

int main(int argc, char **argv) {
  refuse_with_clock_right();
  signal(SIGPIPE, SIG_IGN);
  int dashes = 1;
  while (dashes < argc && std::strcmp(argv[dashes], "--") != 0)
    ++dashes;
  if (argc < 2 || dashes + 1 >= argc)
    usage();
  std::string mode = argv[1];
  char **command = argv + dashes + 1;
  if (mode == "idle" && dashes == 2)
    return idle(command);
  if (mode == "prompt" && dashes == 4)
    return prompt(std::atoi(argv[2]), argv[3], command);
  if (mode == "peak" && dashes == 3)
    return peak(argv[2], false, command);
  if (mode == "peak" && dashes == 4 &&
      std::strcmp(argv[2], "--fixed-layout") == 0)
    return peak(argv[3], true, command);
  if (mode == "echo" && dashes == 3)
    return echo(std::atoi(argv[2]), false, command);
  if (mode == "echo" && dashes == 4 && std::strcmp(argv[3], "--plain") == 0)
    return echo(std::atoi(argv[2]), true, command);
  usage();
}
