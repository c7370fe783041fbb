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
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include "charset_stream.h"
#include "system_services.h"
#include "system_services_linux.h"
#include "terminal_keys.h"
#include "terminal_line.h"
#include "timed_input.h"

namespace {

// How long the rest of an escape sequence may take to arrive after its ESC.
const int ESCAPE_WAIT_MS = 40;

struct Console {
  bool started;
  bool input_is_terminal;
  bool newline_as_crlf; // the terminal does not turn LF into CR LF itself
  bool output_is_terminal;
  bool input_ended;
  bool output_closed;
  unsigned char erase;
  unsigned char kill;
  struct termios found; // the settings to put back
  struct termios raw_settings;
  volatile sig_atomic_t raw; // the raw settings may be in force
  // Raw mode is wanted: set at the start, cleared for good on the way out.
  volatile sig_atomic_t reading;
  // Continued after a stop: whoever had the terminal meanwhile may have
  // changed its settings.
  volatile sig_atomic_t continued;
  bool resumed;            // continued in the foreground, not yet told
  unsigned char bytes[64]; // read from standard input, not yet scanned
  int byte_count;
  // The commands speak Shift-JIS; the terminal speaks its locale's set.
  CharsetStream to_terminal;
  CharsetStream from_terminal;
  char keys[CHARSET_OUTPUT_ROOM]; // converted key bytes not yet given out
  int key_count;
  int key_next;
  int erases_due; // Backspaces still to give for the kill character
  // What the terminal shows of the line being written, for moving back
  // over a wrap; the width is read again after SIGWINCH.
  TerminalLine line;
  volatile sig_atomic_t resized;
};

Console console;

const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

const int STOP_SIGNALS[] = {SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU};

// Blocks the signals given and gives the mask that was in force. Safe in a
// signal handler.
sigset_t block_signals(const int *signals, int count) {
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (int i = 0; i < count; ++i)
    sigaddset(&blocked, signals[i]);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  return before;
}

// The calls here are safe in a signal handler. SIGTTOU is held back, so
// putting the settings back never stops the program, even from the
// background.
void restore_terminal() {
  if (!console.raw)
    return;
  const int hold[] = {SIGTTOU};
  sigset_t before = block_signals(hold, 1);
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &console.found) != 0 &&
         errno == EINTR) {
  }
  console.raw = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Another process group holds standard input, the controlling terminal.
// On a terminal that is not the controlling one, as on a console opened at
// boot, there is no job control and no background.
bool in_background() {
  pid_t holder = tcgetpgrp(STDIN_FILENO);
  return holder > 0 && holder != getpgrp();
}

// The question and what was typed, again on a fresh line.
void write_line_again() {
  if (!terminal_line_used(console.line))
    return;
  char text[TERMINAL_LINE_COLUMNS + 1];
  terminal_line_text(console.line, text);
  write_text("\n");
  write_text(text);
}

// Back from a stop: the shell has written on the terminal meanwhile.
void show_line_again() {
  console.resumed = true;
  write_line_again();
}

// Only from the main course, never from a signal handler, and never from
// the background: there the call would stop the program, and inside a
// handler that stop would hold back its ending signals.
void enter_raw_mode() {
  // A stop and continue between the mark and the call would leave the
  // terminal raw with the mark cleared, and the way out would not restore
  // it: they wait until both are done.
  const int hold[] = {SIGTSTP, SIGCONT};
  sigset_t before = block_signals(hold, 2);
  if (!console.reading || (console.raw && !console.continued) ||
      in_background()) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  bool was_continued = console.continued;
  console.continued = 0;
  sig_atomic_t was_raw = console.raw;
  console.raw = 1; // before the call, so that a signal during it restores
  if (tcsetattr(STDIN_FILENO, TCSANOW, &console.raw_settings) != 0)
    console.raw = was_raw;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  if (was_continued)
    show_line_again();
}

// The way out: reading ends for good, and the signals that would stop the
// program, wake raw mode again or cut the exit short are held back, so
// that putting the terminal back is the last word.
void leave_console() {
  console.reading = 0;
  block_signals(ENDING_SIGNALS, sizeof ENDING_SIGNALS / sizeof(int));
  block_signals(STOP_SIGNALS, sizeof STOP_SIGNALS / sizeof(int));
  restore_terminal();
}

void end_by_signal(int signal_number) {
  int saved_errno = errno;
  // The shell's word on the ending ("Terminated") goes on a line of its own.
  if (console.output_is_terminal && terminal_line_used(console.line)) {
    const char *fresh = console.newline_as_crlf ? "\r\n" : "\n";
    ssize_t ignored =
        write(STDOUT_FILENO, fresh, console.newline_as_crlf ? 2 : 1);
    (void)ignored;
  }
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
// program is stopped. Raw mode returns from the main course once the
// program continues in the foreground.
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
  errno = saved_errno;
}

void continue_by_signal(int) { console.continued = 1; }

void note_resize(int) { console.resized = 1; }

void take_window_width() {
  console.resized = 0;
  struct winsize size;
  int width = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
    width = size.ws_col;
  set_terminal_width(console.line, width);
}

// After a change of the window's width, terminals differ in what becomes of
// a line already written: tmux lays it out again at the new width, xterm
// and the Linux console leave it as it stood. Either way the line is shown
// again on a fresh line, where its wrap is known.
void take_new_window_width() {
  int before = console.line.width;
  take_window_width();
  if (console.line.width != before)
    write_line_again();
}

// The kill character, unless it is one the line input has its own use for.
unsigned char kill_character(const struct termios &settings) {
  unsigned char kill = settings.c_cc[VKILL];
  if (kill == _POSIX_VDISABLE || kill == 3 || kill == 13 || kill == 27)
    return 0;
  return kill;
}

void open_charset_streams() {
  const char *codeset = nullptr;
  if (setlocale(LC_CTYPE, "") != nullptr)
    codeset = nl_langinfo(CODESET);
  start_messages();
  char name[32];
  const char *charset =
      terminal_charset(codeset, getenv("LC_ALL"), getenv("LC_CTYPE"),
                       getenv("LANG"), name, sizeof name);
  // A set that does not keep ASCII's bytes would hide Enter and Ctrl-C in
  // units of its own: it counts as unknown.
  if (!keeps_ascii(charset))
    charset = nullptr;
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
  struct sigaction resize;
  memset(&resize, 0, sizeof resize);
  resize.sa_handler = note_resize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  take_window_width();
  struct termios output;
  console.output_is_terminal = tcgetattr(STDOUT_FILENO, &output) == 0;
  console.newline_as_crlf =
      console.output_is_terminal &&
      (output.c_oflag & (OPOST | ONLCR)) != (OPOST | ONLCR);
  if (tcgetattr(STDIN_FILENO, &console.found) != 0)
    return;
  console.input_is_terminal = true;
  console.erase = console.found.c_cc[VERASE];
  if (console.erase == _POSIX_VDISABLE)
    console.erase = 0;
  console.kill = kill_character(console.found);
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
  atexit(leave_console);
  // From the start, so that keys typed before the question are not echoed
  // by the terminal only to be discarded.
  console.reading = 1;
  enter_raw_mode();
}

namespace {

// A Shift-JIS text in the terminal's character set, for standard error.
const char *terminal_text(const char *text, char *out, size_t room) {
  size_t length = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
       *p != 0; ++p) {
    char converted[CHARSET_OUTPUT_ROOM];
    int count = feed_charset_stream(console.to_terminal, *p, converted);
    if (length + static_cast<size_t>(count) >= room)
      break;
    memcpy(out + length, converted, static_cast<size_t>(count));
    length += static_cast<size_t>(count);
  }
  out[length] = 0;
  return out;
}

// The one way failures are told: "program: what: reason", what translated.
void tell_failure(const char *what, int error) {
  reset_charset_stream(console.to_terminal); // a character echoed half way
  char text[512];
  fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name,
          terminal_text(translate(what), text, sizeof text), strerror(error));
}

void fail_output(int error) {
  leave_console();
  tell_failure(N_("write error"), error);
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

bool charset_converted() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return console.to_terminal.converter != reinterpret_cast<iconv_t>(-1);
}

void drop_bytes(int count) {
  console.byte_count -= count;
  memmove(console.bytes, console.bytes + count,
          static_cast<size_t>(console.byte_count));
}

// The columns the terminal gives a converted character: 2 when its locale
// does not say.
int terminal_columns(const char *character, int length) {
  mbstate_t state;
  memset(&state, 0, sizeof state);
  wchar_t wide;
  size_t taken = mbrtowc(&wide, character, static_cast<size_t>(length), &state);
  if (taken == 0 || taken > static_cast<size_t>(length))
    return 2;
  int columns = wcwidth(wide);
  return columns < 0 ? 2 : columns;
}

} // namespace

void write_text(const char *text) {
  start_console();
  if (console.resized)
    take_new_window_width();
  char buffer[1024];
  size_t length = 0;
  for (const char *p = text; *p != 0;) {
    char converted[TERMINAL_LINE_OUTPUT_ROOM * CHARSET_OUTPUT_ROOM];
    int count = -1;
    bool wide = starts_double_byte(p) && charset_converted();
    if (wide) {
      // Converted before it is placed: one the terminal's set lacks shows
      // nowhere and takes no column. (It comes only from the texts, as keys
      // come from that set.)
      count = 0;
      for (int k = 0; k < 2; ++k)
        count += feed_charset_stream(console.to_terminal,
                                     static_cast<unsigned char>(p[k]),
                                     converted + count);
      if (count == 0) {
        p += 2;
        continue;
      }
    }
    // Whole at the next row when it would start in the last column.
    bool wraps_early = wide && console.line.width > 0 &&
                       !console.line.pending_wrap &&
                       console.line.column == console.line.width - 1;
    char placed[TERMINAL_LINE_OUTPUT_ROOM];
    int consumed = 0;
    int placed_count = place_terminal_text(console.line, p, consumed, placed);
    p += consumed;
    if (!wide) {
      count = 0;
      for (int k = 0; k < placed_count; ++k)
        count += feed_charset_stream(console.to_terminal,
                                     static_cast<unsigned char>(placed[k]),
                                     converted + count);
    }
    if (length + 2 * sizeof converted + 2 > sizeof buffer) {
      write_all(buffer, length);
      length = 0;
    }
    // A double-byte character takes two columns, as the line input counts
    // it: where the terminal draws it in one (Greek, Cyrillic), a blank
    // makes up the other. The terminal would draw such a character in the
    // last column itself, so a blank fills that column first.
    bool narrow = wide && terminal_columns(converted, count) == 1;
    if (narrow && wraps_early)
      buffer[length++] = ' ';
    for (int i = 0; i < count; ++i) {
      if (converted[i] == '\n' && console.newline_as_crlf)
        buffer[length++] = '\r';
      buffer[length++] = converted[i];
    }
    if (narrow)
      buffer[length++] = ' ';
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
  console.erases_due = 0;
  reset_charset_stream(console.from_terminal);
}

unsigned char poll_key() {
  start_console();
  enter_raw_mode();
  for (;;) {
    if (console.erases_due > 0) {
      --console.erases_due;
      return 8;
    }
    if (console.key_next < console.key_count)
      return static_cast<unsigned char>(console.keys[console.key_next++]);
    if (console.byte_count == 0 && !read_available())
      return console.input_ended ? 3 : 0; // the end of input cancels
    KeyScan scan = scan_terminal_key(console.bytes, console.byte_count, false,
                                     console.erase, console.kill);
    while (scan.consumed == 0) {
      bool more = input_ready(ESCAPE_WAIT_MS) && read_available();
      bool full = console.byte_count == static_cast<int>(sizeof console.bytes);
      scan = scan_terminal_key(console.bytes, console.byte_count, !more || full,
                               console.erase, console.kill);
    }
    drop_bytes(scan.consumed);
    if (scan.key == KEY_KILL) {
      // As many Backspaces as the longest line has characters: the line
      // input rubs out each character whole, as the terminal's own line
      // editing does on its kill character.
      console.erases_due = LINE_CAPACITY - 1;
    } else if (scan.key != KEY_DROPPED) {
      console.key_count = feed_charset_stream(
          console.from_terminal, static_cast<unsigned char>(scan.key),
          console.keys);
      console.key_next = 0;
    }
  }
}

void wait_for_key(bool until_next_second) {
  start_console();
  // SIGCONT waits from the check to the sleep, so that one arriving in
  // between still cuts the sleep short and raw mode comes back.
  const int hold[] = {SIGCONT};
  sigset_t before = block_signals(hold, 1);
  enter_raw_mode();
  if (console.key_next >= console.key_count && console.byte_count == 0 &&
      console.erases_due == 0 && !console.input_ended) {
    // Rounded up to whole milliseconds, so that the next reading has
    // moved on.
    long left_ms = 1000 - monotonic_now().tv_nsec / 1000000;
    struct timespec timeout = {left_ms / 1000, left_ms % 1000 * 1000000};
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    ppoll(&in, 1, until_next_second ? &timeout : nullptr, &before);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void report_failure(const char *what, int error) {
  start_console();
  restore_terminal();
  tell_failure(what, error);
}

void report_notice(const char *text) {
  start_console();
  restore_terminal();
  reset_charset_stream(console.to_terminal);
  char converted[512];
  fprintf(stderr, "%s: %s\n", program_invocation_short_name,
          terminal_text(translate(text), converted, sizeof converted));
}

bool continued_after_stop() {
  bool resumed = console.resumed;
  console.resumed = false;
  return resumed;
}

// The console starts with the first service that needs it.
void open_console() { start_console(); }
void take_keyboard() {}
