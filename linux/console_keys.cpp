#include "console_keys.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "console_charset.h"
#include "console_output.h"
#include "monotonic_clock.h"
#include "system_services.h"
#include "terminal_keys.h"
#include "terminal_mode.h"
#include "timed_input.h"

namespace {

// How long the rest of an escape sequence may take to arrive after its ESC.
const int ESCAPE_WAIT_MS = 40;
// How long the terminal may take to answer where its cursor is: the round
// trip of a remote login. One that never answers (a serial line, a dumb
// terminal) costs this wait once a run.
const int CURSOR_REPORT_WAIT_MS = 500;

struct Keys {
  bool input_ended;
  bool resumed;            // continued in the foreground, not yet told
  unsigned char bytes[64]; // read from standard input, not yet scanned
  int byte_count;
  char keys[CHARSET_OUTPUT_ROOM]; // converted key bytes not yet given out
  int key_count;
  int key_next;
  int erases_due;           // Backspaces still to give for the kill character
  unsigned char typed_lead; // the last key a lead byte, given alone
  // What the last look at standard input found: INPUT_WAITING, bytes to
  // read; INPUT_DRAINED, none at that moment (a sleep ran out, or a read
  // took all there was), so the next look goes straight to the sleep; or
  // INPUT_UNKNOWN.
  int input_state;
};

const int INPUT_UNKNOWN = 0;
const int INPUT_WAITING = 1;
const int INPUT_DRAINED = 2;

Keys keys;

// Raw mode again where it was lost; back from a stop, the shell has
// written on the terminal meanwhile, so the line is shown again.
void take_raw_mode() {
  if (enter_raw_mode()) {
    keys.resumed = true;
    show_line_again();
  }
}

// What a wait on standard input watches: the keys, and the descriptor of
// the held ending signals.
struct Looked {
  struct pollfd at[2];
};

Looked to_look_at() {
  return {{{STDIN_FILENO, POLLIN, 0}, {held_signal_descriptor(), POLLIN, 0}}};
}

// Notes what a poll or ppoll of standard input gave. An ending signal that
// came meanwhile ends the program here, unless it is ignored.
void note_poll(int ready, const Looked &looked) {
  if (ready > 0 && looked.at[1].revents != 0) {
    take_held_signals();
    ready = looked.at[0].revents != 0 ? 1 : 0;
  }
  keys.input_state =
      ready > 0 ? INPUT_WAITING : (ready == 0 ? INPUT_DRAINED : INPUT_UNKNOWN);
}

// Waits up to timeout_ms (-1: no limit) for standard input to be readable.
bool input_ready(int timeout_ms) {
  Looked looked = to_look_at();
  note_poll(poll(looked.at, 2, timeout_ms), looked);
  return keys.input_state == INPUT_WAITING;
}

// Reads what standard input has without blocking. Gives true when it read
// anything; the end of input, a hang-up or an error ends the input. Asks
// first only when no look since the last read has told.
bool read_available() {
  if (keys.input_ended)
    return false;
  int state = keys.input_state;
  keys.input_state = INPUT_UNKNOWN;
  if (state == INPUT_DRAINED || (state == INPUT_UNKNOWN && !input_ready(0)))
    return false;
  int room = static_cast<int>(sizeof keys.bytes) - keys.byte_count;
  if (room == 0)
    return false;
  ssize_t got = read(STDIN_FILENO, keys.bytes + keys.byte_count,
                     static_cast<size_t>(room));
  if (got > 0) {
    keys.byte_count += static_cast<int>(got);
    // Less than there was room for: the terminal had no more just now.
    if (got < room)
      keys.input_state = INPUT_DRAINED;
    return true;
  }
  if (got == 0 || (errno != EINTR && errno != EAGAIN))
    keys.input_ended = true;
  return false;
}

void drop_bytes(int count) {
  keys.byte_count -= count;
  memmove(keys.bytes, keys.bytes + count, static_cast<size_t>(keys.byte_count));
}

// Standard input and output are one terminal, in raw mode, with the
// program in its foreground: the answer to a question written to it comes
// back to standard input, unechoed.
bool terminal_answers_here() {
  struct stat in, out;
  struct termios settings;
  return !keys.input_ended && fstat(STDIN_FILENO, &in) == 0 &&
         fstat(STDOUT_FILENO, &out) == 0 && S_ISCHR(in.st_mode) &&
         S_ISCHR(out.st_mode) && in.st_rdev == out.st_rdev &&
         tcgetattr(STDIN_FILENO, &settings) == 0 &&
         (settings.c_lflag & (ICANON | ECHO)) == 0 &&
         tcgetpgrp(STDIN_FILENO) == getpgrp();
}

long milliseconds_since(const struct timespec &start) {
  struct timespec now = monotonic_now();
  return (now.tv_sec - start.tv_sec) * 1000 +
         (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Waits a short while for the cursor position report and gives its
// column, 0 when none came. The bytes read before the question came before
// the answer; those that come with it, before or after it, stay keys in
// their order, and the report itself is taken out.
int read_cursor_column() {
  struct timespec start = monotonic_now();
  int from = keys.byte_count;
  for (;;) {
    CursorReport report =
        find_cursor_report(keys.bytes + from, keys.byte_count - from);
    if (report.at >= 0) {
      int at = from + report.at;
      keys.byte_count -= report.length;
      memmove(keys.bytes + at, keys.bytes + at + report.length,
              static_cast<size_t>(keys.byte_count - at));
      return report.column;
    }
    long left = CURSOR_REPORT_WAIT_MS - milliseconds_since(start);
    if (left <= 0 || keys.input_ended ||
        keys.byte_count == static_cast<int>(sizeof keys.bytes))
      return 0;
    if (input_ready(static_cast<int>(left)))
      read_available();
  }
}

// The key bytes just converted (key_count of them) complete a typed
// double-byte character: the first whose width terminals disagree on asks
// the terminal how wide it draws it, before it is echoed.
void ask_width_of_typed() {
  char character[2];
  if (keys.key_count == 2) {
    character[0] = keys.keys[0];
    character[1] = keys.keys[1];
  } else if (keys.key_count == 1 && keys.typed_lead != 0 &&
             is_trail_byte(static_cast<unsigned char>(keys.keys[0]))) {
    // A Shift-JIS terminal gives the character a byte at a time.
    character[0] = static_cast<char>(keys.typed_lead);
    character[1] = keys.keys[0];
  } else {
    keys.typed_lead =
        keys.key_count == 1 &&
                is_lead_byte(static_cast<unsigned char>(keys.keys[0]))
            ? static_cast<unsigned char>(keys.keys[0])
            : 0;
    return;
  }
  keys.typed_lead = 0;
  if (width_question_wanted(character) && terminal_answers_here() &&
      ask_width(character))
    take_width_answer(read_cursor_column());
}

} // namespace

void start_console_keys(bool ended) { keys.input_ended = ended; }

void flush_type_ahead() {
  take_raw_mode();
  if (!input_is_terminal())
    return; // a pipe or a file holds the answers, not keys typed too early
  tcflush(STDIN_FILENO, TCIFLUSH);
  keys.input_state = INPUT_UNKNOWN;
  keys.byte_count = 0;
  keys.key_count = 0;
  keys.erases_due = 0;
  keys.typed_lead = 0;
  forget_partial_key();
}

unsigned char poll_key() {
  take_raw_mode();
  for (;;) {
    if (keys.erases_due > 0) {
      --keys.erases_due;
      return 8;
    }
    if (keys.key_next < keys.key_count)
      return static_cast<unsigned char>(keys.keys[keys.key_next++]);
    if (keys.byte_count == 0 && !read_available())
      return keys.input_ended ? 3 : 0; // the end of input cancels
    unsigned char erase = erase_character();
    unsigned char kill = kill_character();
    KeyScan scan =
        scan_terminal_key(keys.bytes, keys.byte_count, false, erase, kill);
    while (scan.consumed == 0) {
      bool more = input_ready(ESCAPE_WAIT_MS) && read_available();
      bool full = keys.byte_count == static_cast<int>(sizeof keys.bytes);
      scan = scan_terminal_key(keys.bytes, keys.byte_count, !more || full,
                               erase, kill);
    }
    drop_bytes(scan.consumed);
    if (scan.key == KEY_KILL) {
      // As many Backspaces as the longest line has characters: the line
      // input rubs out each character whole, as the terminal's own line
      // editing does on its kill character.
      keys.erases_due = LINE_CAPACITY - 1;
    } else if (scan.key != KEY_DROPPED) {
      keys.key_count = convert_from_terminal(
          static_cast<unsigned char>(scan.key), keys.keys);
      keys.key_next = 0;
      ask_width_of_typed();
    }
  }
}

void wait_for_key(bool until_next_second) {
  // SIGCONT, SIGTSTP and SIGWINCH are held back from the check to the sleep
  // and let in by the sleep alone, so that one arriving in between still
  // cuts the sleep short: raw mode comes back, or the line is drawn again
  // for the new width, at once. An ending signal, held back for good, makes
  // the signal descriptor readable, before the sleep or during it alike.
  take_raw_mode();
  follow_window_width();
  if (keys.key_next >= keys.key_count && keys.byte_count == 0 &&
      keys.erases_due == 0 && !keys.input_ended) {
    // Rounded up to whole milliseconds, so that the next reading has
    // moved on.
    long left_ms = 1000 - monotonic_now().tv_nsec / 1000000;
    struct timespec timeout = {left_ms / 1000, left_ms % 1000 * 1000000};
    const struct timespec *limit = until_next_second ? &timeout : nullptr;
    Looked looked = to_look_at();
    note_poll(ppoll(looked.at, 2, limit, sleep_mask()), looked);
  }
  follow_window_width();
}

bool continued_after_stop() {
  bool resumed = keys.resumed;
  keys.resumed = false;
  return resumed;
}
