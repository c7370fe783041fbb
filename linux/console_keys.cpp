#include "console_keys.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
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

struct Keys {
  bool input_ended;
  bool resumed;            // continued in the foreground, not yet told
  unsigned char bytes[64]; // read from standard input, not yet scanned
  int byte_count;
  char keys[CHARSET_OUTPUT_ROOM]; // converted key bytes not yet given out
  int key_count;
  int key_next;
  int erases_due; // Backspaces still to give for the kill character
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

// Notes what a poll or ppoll of standard input gave.
void note_poll(int ready) {
  keys.input_state =
      ready > 0 ? INPUT_WAITING : (ready == 0 ? INPUT_DRAINED : INPUT_UNKNOWN);
}

// Waits up to timeout_ms (-1: no limit) for standard input to be readable.
bool input_ready(int timeout_ms) {
  struct pollfd in = {STDIN_FILENO, POLLIN, 0};
  note_poll(poll(&in, 1, timeout_ms));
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
    }
  }
}

void wait_for_key(bool until_next_second) {
  // SIGCONT, SIGTSTP and SIGWINCH are held back from the check to the sleep
  // and let in by the sleep alone, so that one arriving in between still
  // cuts the sleep short: raw mode comes back, or the line is drawn again
  // for the new width, at once.
  take_raw_mode();
  follow_window_width();
  if (keys.key_next >= keys.key_count && keys.byte_count == 0 &&
      keys.erases_due == 0 && !keys.input_ended) {
    // Rounded up to whole milliseconds, so that the next reading has
    // moved on.
    long left_ms = 1000 - monotonic_now().tv_nsec / 1000000;
    struct timespec timeout = {left_ms / 1000, left_ms % 1000 * 1000000};
    struct pollfd in = {STDIN_FILENO, POLLIN, 0};
    note_poll(
        ppoll(&in, 1, until_next_second ? &timeout : nullptr, sleep_mask()));
  }
  follow_window_width();
}

bool continued_after_stop() {
  bool resumed = keys.resumed;
  keys.resumed = false;
  return resumed;
}
