#include "terminal_mode.h"

#include <errno.h>
#include <linux/kd.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include "console_font.h"
#include "console_font_room.h"

namespace {

// What the signal handlers share with the main course. Each field is
// written or read by a handler; nothing else of the console is.
struct SignalShared {
  // shared: the raw settings may be in force.
  volatile sig_atomic_t raw;
  // shared: raw mode is wanted; set when the terminal is taken, cleared
  // for good on the way out.
  volatile sig_atomic_t reading;
  // shared: continued after a stop; whoever had the terminal meanwhile may
  // have changed its settings.
  volatile sig_atomic_t continued;
  // shared: the window's size changed.
  volatile sig_atomic_t resized;
  // shared: something stands on the line being written.
  volatile sig_atomic_t line_open;
  // shared: the handlers are going in. An ending signal is then only noted
  // in arrived, by number, and taken once it is known whether it stays
  // handled: one that was ignored at start is dropped.
  volatile sig_atomic_t installing;
  volatile sig_atomic_t arrived[NSIG];
  // shared, read only once the terminal is taken: the settings to put back.
  struct termios found;
  // shared, read only once the terminal is taken: what every handler holds
  // back while it runs, the ending signals, SIGTSTP and SIGCONT.
  sigset_t handler_mask;
  // shared, read only: how an ending signal moves to a fresh line.
  bool output_is_terminal;
  bool needs_carriage_return;
  // shared: the virtual console's font and Unicode map may be the
  // questions' own, and the ones found are to be put back.
  volatile sig_atomic_t font_changed;
  // shared: the rows written on with that font, above the cursor's.
  volatile sig_atomic_t rows_written;
  // shared, read only while font_changed: the font and map found.
  struct console_font_op found_font;
  struct unimapdesc found_map;
};

SignalShared shared;

// What only the main course uses.
struct Mode {
  bool input_is_terminal;
  unsigned char erase;
  unsigned char kill;
  struct termios raw_settings;
  // The signal mask for the wait for a key: the one found at start, which
  // lets in the signals that the question otherwise holds back, with the
  // held ending signals added (they come through held_signals instead).
  sigset_t sleep_mask;
  // A signal descriptor for the held ending signals; -1 for none.
  int held_signals;
};

Mode mode;

// The signals whose default action ends the process, so that none leaves
// the terminal raw; the real-time ones too (add_held_signals). Not
// SIGPIPE, which the program ignores so that a write error is told as such,
// nor SIGKILL and SIGSTOP, which cannot be caught. Those whose default also
// dumps core (SIGQUIT, SIGSEGV, SIGABRT, ...) still do: the terminal is put
// back, then the default action follows.
//
// Those sent from outside, at any moment, with the real-time ones: held
// back for the whole question and taken from a signal descriptor by the
// waits for a key (take_held_signals), which saves a handler for each.
const int HELD_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGALRM,
                            SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
                            SIGPWR,  SIGIO,   SIGSTKFLT};
// Those that cannot wait: raised by the program's own instruction or call
// (a fault, abort, a write beyond the file size limit), they are handled
// where they arise.
const int HANDLED_SIGNALS[] = {SIGSYS, SIGTRAP, SIGABRT, SIGILL,
                               SIGFPE, SIGSEGV, SIGBUS,  SIGXFSZ};

void add_held_signals(sigset_t &set) {
  for (int signal_number : HELD_SIGNALS)
    sigaddset(&set, signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    sigaddset(&set, signal_number);
}

void add_ending_signals(sigset_t &set) {
  add_held_signals(set);
  for (int signal_number : HANDLED_SIGNALS)
    sigaddset(&set, signal_number);
}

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

// Puts raw mode on in one call. The C library's tcsetattr asks for the
// settings before and after: here the new ones are only given. On x86 the
// C library's record begins as the kernel's does (the four flags, the line
// discipline, then the kernel's 19 control characters), and raw mode
// changes no speed.
bool set_raw_settings(const struct termios &settings) {
#if defined(TCSETS) && (defined(__x86_64__) || defined(__i386__))
  static_assert(offsetof(struct termios, c_line) == 16 &&
                    offsetof(struct termios, c_cc) == 17 && NCCS >= 19,
                "the kernel's termios record is a prefix of the C library's");
  return ioctl(STDIN_FILENO, TCSETS, &settings) == 0;
#else
  return tcsetattr(STDIN_FILENO, TCSANOW, &settings) == 0;
#endif
}

// Another process group holds standard input, the controlling terminal.
// On a terminal that is not the controlling one, as on a console opened at
// boot, there is no job control and no background.
bool in_background() {
  pid_t holder = tcgetpgrp(STDIN_FILENO);
  return holder > 0 && holder != getpgrp();
}

// Gives the virtual console on standard output a font and Unicode map; a
// failed call leaves the one that was there.
bool set_console_font(const struct console_font_op &font,
                      const struct unimapdesc &map) {
  struct console_font_op set = font;
  set.op = KD_FONT_OP_SET;
  set.flags = 0;
  if (ioctl(STDOUT_FILENO, KDFONTOP, &set) != 0)
    return false;
  struct unimapinit clear;
  memset(&clear, 0, sizeof clear);
  struct unimapdesc set_map = map;
  return ioctl(STDOUT_FILENO, PIO_UNIMAPCLR, &clear) == 0 &&
         ioctl(STDOUT_FILENO, PIO_UNIMAP, &set_map) == 0;
}

// Clears the rows written with the questions' font: put back, the
// console's font would draw other glyphs there. Safe in a signal handler.
void clear_rows_written() {
  char clear[32];
  int length = 0;
  clear[length++] = '\r';
  int rows = shared.rows_written;
  if (rows > 0) {
    char digits[12];
    int count = 0;
    for (; rows > 0 && count < 9; rows /= 10)
      digits[count++] = static_cast<char>('0' + rows % 10);
    clear[length++] = '\x1b';
    clear[length++] = '[';
    while (count > 0)
      clear[length++] = digits[--count];
    clear[length++] = 'A';
  }
  clear[length++] = '\x1b';
  clear[length++] = '[';
  clear[length++] = 'J';
  const int hold[] = {SIGTTOU};
  sigset_t before = block_signals(hold, 1);
  ssize_t ignored = write(STDOUT_FILENO, clear, static_cast<size_t>(length));
  (void)ignored;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

// Puts back the font and map found, once, with the rows written on with
// the questions' font cleared first. Safe in a signal handler.
void restore_console_font() {
  if (!shared.font_changed)
    return;
  clear_rows_written();
  set_console_font(shared.found_font, shared.found_map);
  shared.font_changed = 0;
}

// The way out by a signal that ends the program: a fresh line, the
// terminal and the console's font put back. Safe in a signal handler.
void put_back_for_the_end() {
  // The shell's word on the ending ("Terminated") goes on a line of its own.
  // SIGTTOU is held back: in the background of a terminal that stops the
  // writes of background jobs (stty tostop), the write would otherwise stop
  // the program here, where every signal that could end it is held back.
  if (shared.output_is_terminal && shared.line_open) {
    const int hold[] = {SIGTTOU};
    sigset_t before = block_signals(hold, 1);
    const char *fresh = shared.needs_carriage_return ? "\r\n" : "\n";
    ssize_t ignored =
        write(STDOUT_FILENO, fresh, shared.needs_carriage_return ? 2 : 1);
    (void)ignored;
    shared.rows_written = shared.rows_written + 1;
    sigprocmask(SIG_SETMASK, &before, nullptr);
  }
  restore_terminal();
  restore_console_font();
}

void end_by_signal(int signal_number) {
  if (shared.installing) {
    shared.arrived[signal_number] = 1;
    return;
  }
  int saved_errno = errno;
  put_back_for_the_end();
  signal(signal_number, SIG_DFL);
  raise(signal_number); // delivered, and fatal, once the handler returns
  errno = saved_errno;
}

// Installs the handler in one call, and gives the action it replaced.
// Out of line, as is handle_signal, so that the loops calling it stay short.
[[gnu::noinline]] struct sigaction install_handler(int signal_number,
                                                   void (*handler)(int)) {
  struct sigaction action, before;
  memset(&action, 0, sizeof action);
  memset(&before, 0, sizeof before);
  action.sa_handler = handler;
  action.sa_mask = shared.handler_mask;
  sigaction(signal_number, &action, &before);
  return before;
}

// A signal that was ignored at start (nohup, a shell without job control)
// is put back to be ignored: a hang-up then shows as the end of input. One
// that arrives meanwhile is dropped, as it would have been.
[[gnu::noinline]] void handle_signal(int signal_number, void (*handler)(int)) {
  struct sigaction before = install_handler(signal_number, handler);
  if (before.sa_handler == SIG_IGN) {
    sigaction(signal_number, &before, nullptr);
    shared.arrived[signal_number] = 0;
  }
}

// Stopped from outside: the terminal goes back to the shell while the
// program is stopped. Raw mode returns from the main course once the
// program continues in the foreground.
void stop_by_signal(int) {
  int saved_errno = errno;
  restore_terminal();
  signal(SIGTSTP, SIG_DFL);
  // SIGCONT is let in with it: the question holds it back outside its
  // sleeps, and the continue is to be known before raw mode is taken again.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigaddset(&stop, SIGCONT);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr); // stops here until SIGCONT
  handle_signal(SIGTSTP, stop_by_signal);
  errno = saved_errno;
}

void continue_by_signal(int) { shared.continued = 1; }

void note_resize(int) { shared.resized = 1; }

// The kill character, unless it is one the line input has its own use for.
unsigned char usable_kill(const struct termios &settings) {
  unsigned char kill = settings.c_cc[VKILL];
  if (kill == _POSIX_VDISABLE || kill == 3 || kill == 13 || kill == 27)
    return 0;
  return kill;
}

// Takes the terminal's settings as they are now as the ones to put back,
// and makes raw mode of them. Gives false when standard input is no
// terminal. Only while the settings found are not in use by a handler:
// before the terminal is taken, or while raw mode is not in force.
bool take_settings() {
  struct termios now;
  if (tcgetattr(STDIN_FILENO, &now) != 0)
    return false;
  shared.found = now;
  mode.erase = shared.found.c_cc[VERASE];
  if (mode.erase == _POSIX_VDISABLE)
    mode.erase = 0;
  mode.kill = usable_kill(shared.found);
  struct termios &raw = mode.raw_settings;
  raw = shared.found;
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return true;
}

} // namespace

void start_terminal_mode() {
  struct termios output;
  shared.output_is_terminal = tcgetattr(STDOUT_FILENO, &output) == 0;
  shared.needs_carriage_return =
      shared.output_is_terminal &&
      (output.c_oflag & (OPOST | ONLCR)) != (OPOST | ONLCR);
  mode.input_is_terminal = take_settings();
  mode.held_signals = -1;
}

bool input_is_terminal() { return mode.input_is_terminal; }

bool output_needs_carriage_return() { return shared.needs_carriage_return; }

unsigned char erase_character() { return mode.erase; }

unsigned char kill_character() { return mode.kill; }

void take_terminal() {
  // The signals that guard raw mode and the wait for a key are held back
  // for the whole question and let in only by the sleep (sleep_mask), which
  // ppoll swaps in and out in one go: none falls between a check and the
  // sleep after it, and none arrives while raw mode is being changed. The
  // ending signals sent from outside are held back too, for good: the waits
  // take them from a signal descriptor, which ppoll watches beside the keys.
  sigset_t held;
  sigemptyset(&held);
  if (mode.input_is_terminal)
    add_held_signals(held);
  sigset_t guard = held;
  sigaddset(&guard, SIGCONT);
  sigaddset(&guard, SIGWINCH);
  if (mode.input_is_terminal)
    sigaddset(&guard, SIGTSTP);
  sigprocmask(SIG_BLOCK, &guard, &mode.sleep_mask);
  mode.held_signals = -1;
  struct sigaction resize;
  memset(&resize, 0, sizeof resize);
  resize.sa_handler = note_resize;
  resize.sa_flags = SA_RESTART;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  if (!mode.input_is_terminal)
    return;
  // One held back at start stays so, as whoever started the program wants.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (sigismember(&held, signal_number) == 1 &&
        sigismember(&mode.sleep_mask, signal_number) == 1)
      sigdelset(&held, signal_number);
  mode.held_signals = signalfd(-1, &held, SFD_NONBLOCK | SFD_CLOEXEC);
  sigemptyset(&shared.handler_mask);
  add_ending_signals(shared.handler_mask);
  sigaddset(&shared.handler_mask, SIGTSTP);
  sigaddset(&shared.handler_mask, SIGCONT);
  shared.installing = 1;
  for (int signal_number : HANDLED_SIGNALS)
    handle_signal(signal_number, end_by_signal);
  if (mode.held_signals < 0) {
    // No descriptor to be had: the held signals get handlers too, and are
    // let in again.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number)
      if (sigismember(&held, signal_number) == 1)
        handle_signal(signal_number, end_by_signal);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
  }
  shared.installing = 0;
  // An ending signal that came while the handlers went in, and stays
  // handled, ends the program now.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (shared.arrived[signal_number])
      raise(signal_number);
  handle_signal(SIGTSTP, stop_by_signal);
  // Even where ignored at start: a continue must still take raw mode again.
  install_handler(SIGCONT, continue_by_signal);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number)
    if (sigismember(&held, signal_number) == 1 && mode.held_signals >= 0)
      sigaddset(&mode.sleep_mask, signal_number);
  atexit(leave_terminal);
  // From the start, so that keys typed before the question are not echoed
  // by the terminal only to be discarded.
  shared.reading = 1;
  enter_raw_mode();
}

// Never from a signal handler, and never from the background: there the
// call would stop the program, and inside a handler that stop would hold
// back its ending signals. Only once the terminal is taken: SIGTSTP and
// SIGCONT are then held back, so that a stop and continue between the mark
// and the call, which would leave the terminal raw with the mark cleared,
// waits until both are done.
bool enter_raw_mode() {
  if (!shared.reading || (shared.raw && !shared.continued) || in_background())
    return false;
  bool was_continued = shared.continued;
  shared.continued = 0;
  // Given back at the stop, the terminal may have had its settings changed
  // meanwhile (stty at the shell): those are the ones to put back now.
  if (was_continued && !shared.raw)
    take_settings();
  sig_atomic_t was_raw = shared.raw;
  shared.raw = 1; // before the call, so that a signal during it restores
  if (!set_raw_settings(mode.raw_settings))
    shared.raw = was_raw;
  return was_continued;
}

// The calls here are safe in a signal handler. SIGTTOU is held back, so
// putting the settings back never stops the program, even from the
// background.
void restore_terminal() {
  if (!shared.raw)
    return;
  const int hold[] = {SIGTTOU};
  sigset_t before = block_signals(hold, 1);
  while (tcsetattr(STDIN_FILENO, TCSADRAIN, &shared.found) != 0 &&
         errno == EINTR) {
  }
  shared.raw = 0;
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void leave_terminal() {
  shared.reading = 0;
  sigset_t ending;
  sigemptyset(&ending);
  add_ending_signals(ending);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  block_signals(STOP_SIGNALS, sizeof STOP_SIGNALS / sizeof(int));
  restore_terminal();
  restore_console_font();
}

bool take_console_font() {
  // Only where every way out puts the font back; a terminal that is not a
  // virtual console (a pseudo-terminal, a serial line) has no keyboard type.
  char keyboard;
  if (!mode.input_is_terminal || CONSOLE_FONT_CHARACTER_COUNT == 0 ||
      ioctl(STDOUT_FILENO, KDGKBTYPE, &keyboard) != 0)
    return false;
  sigset_t ending, before;
  sigemptyset(&ending);
  add_ending_signals(ending);
  sigprocmask(SIG_BLOCK, &ending, &before);
  struct console_font_op &found = shared.found_font;
  memset(&found, 0, sizeof found);
  found.op = KD_FONT_OP_GET;
  found.width = 64;
  found.height = 32;
  found.charcount = 512;
  found.data = found_font_data;
  shared.found_map.entry_ct = FOUND_MAP_ROOM;
  shared.found_map.entries = found_map_entries;
  bool taken = false;
  if (ioctl(STDOUT_FILENO, KDFONTOP, &found) == 0 &&
      ioctl(STDOUT_FILENO, GIO_UNIMAP, &shared.found_map) == 0) {
    // The questions' font and map as the console takes them, laid out here
    // for the one call that copies them: each glyph at the console's
    // stride, the rows the font leaves out blank.
    unsigned char glyphs[CONSOLE_FONT_SIZE * CONSOLE_FONT_STRIDE];
    struct unipair question_map_entries[CONSOLE_FONT_SIZE];
    memset(glyphs, 0, sizeof glyphs);
    const unsigned char *rows = CONSOLE_FONT_ROWS;
    int entry = 0;
    for (int run = 0; run < CONSOLE_FONT_RUN_COUNT; ++run)
      for (int i = 0; i < CONSOLE_FONT_RUNS[run].count; ++i, ++entry) {
        int glyph = CONSOLE_FONT_RUNS[run].glyph + i;
        question_map_entries[entry] = {
            static_cast<unsigned short>(CONSOLE_FONT_RUNS[run].unicode + i),
            static_cast<unsigned short>(glyph)};
        int span = *rows++;
        for (int row = span >> 4; row <= (span & 15); ++row)
          glyphs[glyph * CONSOLE_FONT_STRIDE + row] = *rows++;
      }
    struct console_font_op font;
    memset(&font, 0, sizeof font);
    font.width = CONSOLE_FONT_WIDTH;
    font.height = CONSOLE_FONT_HEIGHT;
    font.charcount = CONSOLE_FONT_SIZE;
    font.data = glyphs;
    struct unimapdesc map = {
        static_cast<unsigned short>(CONSOLE_FONT_MAP_COUNT),
        question_map_entries};
    // Marked before the change, so that a signal during it puts back what
    // was found; where the change fails, that is put back now.
    shared.font_changed = 1;
    taken = set_console_font(font, map);
    if (!taken) {
      // Nothing was written with it: only the font and map go back.
      set_console_font(shared.found_font, shared.found_map);
      shared.font_changed = 0;
    }
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return taken;
}

void mark_line_open(bool open) { shared.line_open = open ? 1 : 0; }

void mark_rows_written(int rows) { shared.rows_written = rows; }

bool take_resize() {
  if (!shared.resized)
    return false;
  shared.resized = 0;
  return true;
}

const sigset_t *sleep_mask() { return &mode.sleep_mask; }

int held_signal_descriptor() { return mode.held_signals; }

void take_held_signals() {
  struct signalfd_siginfo taken[4];
  for (;;) {
    ssize_t got = read(mode.held_signals, taken, sizeof taken);
    if (got < static_cast<ssize_t>(sizeof taken[0]))
      return;
    for (size_t i = 0; i < static_cast<size_t>(got) / sizeof taken[0]; ++i) {
      int signal_number = static_cast<int>(taken[i].ssi_signo);
      // Held back, a signal that is ignored still waits to be taken: one
      // ignored at start (nohup, a shell without job control) is dropped.
      struct sigaction now;
      if (sigaction(signal_number, nullptr, &now) == 0 &&
          now.sa_handler == SIG_IGN)
        continue;
      put_back_for_the_end();
      // Its default action, as it would have come: raised, then let in.
      signal(signal_number, SIG_DFL);
      raise(signal_number);
      sigset_t ending;
      sigemptyset(&ending);
      sigaddset(&ending, signal_number);
      sigprocmask(SIG_UNBLOCK, &ending, nullptr);
    }
  }
}
