// The console side of the system services on a Linux terminal. While keys
// are read, standard input is in raw mode; the settings found at start come
// back on every way out: the normal end, exit, and the signals that end or
// stop a program.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "charset_stream.h"
#include "system_services.h"
#include "system_services_linux.h"
#include "terminal_keys.h"

namespace {

// How long the rest of an escape sequence may take to arrive after its ESC.
const int ESCAPE_WAIT_MS = 40;

struct Console {
  bool started;
  bool input_is_terminal;
  bool newline_as_crlf; // the terminal does not turn LF into CR LF itself
  bool input_ended;
  bool output_closed;
  unsigned char erase;
  struct termios found; // the settings to put back
  struct termios raw_settings;
  volatile sig_atomic_t raw;     // the raw settings are in force
  volatile sig_atomic_t reading; // keys are read: raw while not stopped
  unsigned char bytes[64];       // read from standard input, not yet scanned
  int byte_count;
  // The commands speak Shift-JIS; the terminal speaks its locale's set.
  CharsetStream to_terminal;
  CharsetStream from_terminal;
  char keys[CHARSET_OUTPUT_ROOM]; // converted key bytes not yet given out
  int key_count;
  int key_next;
};

Console console;

const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The calls here are safe in a signal handler.
void restore_terminal() {
  if (!console.raw)
    return;
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &console.found) != 0 &&
         errno == EINTR) {
  }
  console.raw = 0;
}

void apply_raw_settings() {
  if (console.raw || !console.reading)
    return;
  console.raw = 1;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &console.raw_settings) != 0)
    console.raw = 0;
}

void enter_raw_mode() {
  if (!console.input_is_terminal)
    return;
  console.reading = 1;
  apply_raw_settings();
}

void end_by_signal(int signal_number) {
  int saved_errno = errno;
  restore_terminal();
  signal(signal_number, SIG_DFL);
  raise(signal_number); // delivered, and fatal, once the handler returns
  errno = saved_errno;
}

bool is_ignored(int signal_number) {
  struct sigaction current;
  return sigaction(signal_number, nullptr, &current) == 0 &&
         current.sa_handler == SIG_IGN;
}

void handle_signal(int signal_number, void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  for (int blocked : ENDING_SIGNALS)
    sigaddset(&action.sa_mask, blocked);
  sigaddset(&action.sa_mask, SIGTSTP);
  sigaddset(&action.sa_mask, SIGCONT);
  sigaction(signal_number, &action, nullptr);
}

// Stopped from outside: the terminal goes back to the shell while the
// program is stopped, and raw mode returns when it continues.
void stop_by_signal(int) {
  int saved_errno = errno;
  restore_terminal();
  signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stops here until SIGCONT
  handle_signal(SIGTSTP, stop_by_signal);
  apply_raw_settings();
  errno = saved_errno;
}

// Whoever had the terminal meanwhile may have changed its settings.
void continue_by_signal(int) {
  int saved_errno = errno;
  console.raw = 0;
  apply_raw_settings();
  errno = saved_errno;
}

void open_charset_streams() {
  const char *codeset = nullptr;
  if (setlocale(LC_CTYPE, "") != nullptr)
    codeset = nl_langinfo(CODESET);
  char name[32];
  const char *charset =
      terminal_charset(codeset, getenv("LC_ALL"), getenv("LC_CTYPE"),
                       getenv("LANG"), name, sizeof name);
  bool out = open_charset_stream(console.to_terminal, charset, "CP932");
  bool in = open_charset_stream(console.from_terminal, "CP932", charset);
  if (!out || !in) {
    // No converter for that set: the bytes go as they are.
    close_charset_stream(console.to_terminal);
    close_charset_stream(console.from_terminal);
  }
}

// A standard descriptor that is closed is opened on /dev/null, so that no
// file opened later takes its place; the closed state is kept.
void fill_closed_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    if (open("/dev/null", O_RDWR) != fd)
      continue;
    if (fd == STDIN_FILENO)
      console.input_ended = true;
    if (fd == STDOUT_FILENO)
      console.output_closed = true;
  }
}

} // namespace

void start_console() {
  if (console.started)
    return;
  console.started = true;
  fill_closed_descriptors();
  tzset();
  open_charset_streams();
  // A closed reader of standard output shows as a failed write, not a
  // death by SIGPIPE with the terminal left raw.
  signal(SIGPIPE, SIG_IGN);
  struct termios output;
  console.newline_as_crlf =
      tcgetattr(STDOUT_FILENO, &output) == 0 &&
      (output.c_oflag & (OPOST | ONLCR)) != (OPOST | ONLCR);
  if (tcgetattr(STDIN_FILENO, &console.found) != 0)
    return;
  console.input_is_terminal = true;
  console.erase = console.found.c_cc[VERASE];
  if (console.erase == _POSIX_VDISABLE)
    console.erase = 0;
  struct termios &raw = console.raw_settings;
  raw = console.found;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // A signal ignored from the start (nohup, a shell without job control)
  // stays ignored; a hang-up then shows as the end of input.
  for (int signal_number : ENDING_SIGNALS)
    if (!is_ignored(signal_number))
      handle_signal(signal_number, end_by_signal);
  if (!is_ignored(SIGTSTP))
    handle_signal(SIGTSTP, stop_by_signal);
  handle_signal(SIGCONT, continue_by_signal);
  atexit(restore_terminal);
  // From the start, so that keys typed before the question are not echoed
  // by the terminal only to be discarded.
  enter_raw_mode();
}

namespace {

void fail_output(int error) {
  restore_terminal();
  fprintf(stderr, "%s: write error: %s\n", program_invocation_short_name,
          strerror(error));
  exit(1);
}

void write_all(const char *bytes, size_t length) {
  if (console.output_closed)
    fail_output(EBADF);
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN) {
        struct pollfd out = {STDOUT_FILENO, POLLOUT, 0};
        poll(&out, 1, -1);
        continue;
      }
      fail_output(errno);
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

// Waits up to timeout_ms (-1: no limit) for standard input to be readable.
bool input_ready(int timeout_ms) {
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  return poll(&in, 1, timeout_ms) > 0;
}

// Reads what standard input has without blocking. Gives true when it read
// anything; the end of input, a hang-up or an error ends the input.
bool read_available() {
  if (console.input_ended || !input_ready(0))
    return false;
  int room = static_cast<int>(sizeof console.bytes) - console.byte_count;
  if (room == 0)
    return false;
  ssize_t got = read(STDIN_FILENO, console.bytes + console.byte_count,
                     static_cast<size_t>(room));
  if (got > 0) {
    console.byte_count += static_cast<int>(got);
    return true;
  }
  if (got == 0 || (errno != EINTR && errno != EAGAIN))
    console.input_ended = true;
  return false;
}

void drop_bytes(int count) {
  console.byte_count -= count;
  memmove(console.bytes, console.bytes + count,
          static_cast<size_t>(console.byte_count));
}

} // namespace

void write_text(const char *text) {
  start_console();
  char buffer[256];
  size_t length = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
       *p != 0; ++p) {
    char converted[CHARSET_OUTPUT_ROOM];
    int count = feed_charset_stream(console.to_terminal, *p, converted);
    for (int i = 0; i < count; ++i) {
      if (length + 2 > sizeof buffer) {
        write_all(buffer, length);
        length = 0;
      }
      if (converted[i] == '\n' && console.newline_as_crlf)
        buffer[length++] = '\r';
      buffer[length++] = converted[i];
    }
  }
  write_all(buffer, length);
}

void flush_type_ahead() {
  start_console();
  enter_raw_mode();
  if (!console.input_is_terminal)
    return; // a pipe or a file holds the answers, not keys typed too early
  tcflush(STDIN_FILENO, TCIFLUSH);
  console.byte_count = 0;
  console.key_count = 0;
  reset_charset_stream(console.from_terminal);
}

unsigned char poll_key() {
  start_console();
  enter_raw_mode();
  for (;;) {
    if (console.key_next < console.key_count)
      return static_cast<unsigned char>(console.keys[console.key_next++]);
    if (console.byte_count == 0 && !read_available())
      return console.input_ended ? 3 : 0; // the end of input cancels
    KeyScan scan = scan_terminal_key(console.bytes, console.byte_count, false,
                                     console.erase);
    while (scan.consumed == 0) {
      bool more = input_ready(ESCAPE_WAIT_MS) && read_available();
      bool full = console.byte_count == static_cast<int>(sizeof console.bytes);
      scan = scan_terminal_key(console.bytes, console.byte_count, !more || full,
                               console.erase);
    }
    drop_bytes(scan.consumed);
    if (scan.key != KEY_DROPPED) {
      console.key_count = feed_charset_stream(
          console.from_terminal, static_cast<unsigned char>(scan.key),
          console.keys);
      console.key_next = 0;
    }
  }
}

void wait_for_key(bool until_next_second) {
  start_console();
  enter_raw_mode();
  if (console.key_next < console.key_count || console.byte_count > 0 ||
      console.input_ended)
    return;
  int timeout_ms = -1;
  if (until_next_second) {
    // Rounded up, so that the next reading has moved on.
    timeout_ms = static_cast<int>(1000 - monotonic_now().tv_nsec / 1000000);
  }
  input_ready(timeout_ms);
}

void report_failure(const char *what, int error) {
  start_console();
  restore_terminal();
  fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what,
          strerror(error));
}

void report_notice(const char *text) {
  start_console();
  restore_terminal();
  fprintf(stderr, "%s: %s\n", program_invocation_short_name, text);
}
