#include "console_output.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "character_width.h"
#include "console_charset.h"
#include "reports.h"
#include "system_services.h"
#include "terminal_line.h"
#include "terminal_mode.h"

namespace {

struct Output {
  bool closed;
  // What the terminal shows of the line being written, for moving back
  // over a wrap; the width is read again after SIGWINCH.
  TerminalLine line;
  // A text that ends a line, held to go out in one write with the text
  // after it (hold_next_line).
  bool hold_line;
  char held[256];
  size_t held_length;
};

Output output;

void write_all(const char *bytes, size_t length) {
  if (output.closed)
    fail_write(EBADF);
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
      fail_write(errno);
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

void take_window_width() {
  struct winsize size;
  int width = 0;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0)
    width = size.ws_col;
  set_terminal_width(output.line, width);
}

// After a change of the window's width, terminals differ in what becomes of
// a line already written: tmux lays it out again at the new width, xterm
// and the Linux console leave it as it stood. Either way the line is shown
// again on a fresh line, where its wrap is known.
void take_new_window_width() {
  int before = output.line.width;
  take_window_width();
  if (output.line.width != before)
    show_line_again();
}

// A character that takes columns, as opposed to a control byte, a line end
// or a move of the cursor.
bool is_character(const char *text) {
  unsigned char first = static_cast<unsigned char>(text[0]);
  return first >= 0x20 && first != 0x7f;
}

int convert_bytes(const char *bytes, int count, char *out) {
  int length = 0;
  for (int i = 0; i < count; ++i)
    length +=
        convert_to_terminal(static_cast<unsigned char>(bytes[i]), out + length);
  return length;
}

// Keeps the text of a write for the next one, where hold_next_line asked
// for it and the text ends a line; gives true when it was kept.
bool hold_line(const char *bytes, size_t length) {
  bool hold = output.hold_line;
  output.hold_line = false;
  if (!hold || length == 0 || length > sizeof output.held ||
      bytes[length - 1] != '\n')
    return false;
  memcpy(output.held, bytes, length);
  output.held_length = length;
  return true;
}

} // namespace

void start_console_output(bool closed) {
  output.closed = closed;
  take_window_width();
}

void show_line_again() {
  if (!terminal_line_used(output.line))
    return;
  char text[TERMINAL_LINE_COLUMNS + 1];
  terminal_line_text(output.line, text);
  write_text("\n");
  write_text(text);
}

void hold_next_line() { output.hold_line = true; }

void follow_window_width() {
  if (take_resize())
    take_new_window_width();
}

// Every piece of text goes the same way: a character is converted first,
// so that one the terminal's set lacks shows nowhere and takes no column;
// then the piece is placed on the line model, which adds the moves that
// keep the terminal's cursor where the line counts it; then its bytes are
// converted and written.
void write_text(const char *text) {
  follow_window_width();
  bool carriage_return = output_needs_carriage_return();
  char buffer[1024];
  size_t length = output.held_length;
  memcpy(buffer, output.held, length);
  output.held_length = 0;
  for (const char *p = text; *p != 0;) {
    bool character = is_character(p);
    bool wide = character && starts_double_byte(p);
    bool two_wide_everywhere = true;
    if (character) {
      char check[2 * CHARSET_OUTPUT_ROOM];
      if (convert_bytes(p, wide ? 2 : 1, check) == 0) {
        p += wide ? 2 : 1;
        continue;
      }
      // A Shift-JIS terminal draws every double-byte character in two
      // columns; a terminal of another set may draw one in one or two.
      two_wide_everywhere = !wide || !terminal_set_converted() ||
                            drawn_two_wide_everywhere(unicode_of(p, 2));
    }
    char placed[TERMINAL_LINE_OUTPUT_ROOM];
    int consumed = 0;
    int placed_count = place_terminal_text(output.line, p, two_wide_everywhere,
                                           consumed, placed);
    p += consumed;
    char converted[TERMINAL_LINE_OUTPUT_ROOM * CHARSET_OUTPUT_ROOM];
    int count = convert_bytes(placed, placed_count, converted);
    if (length + 2 * sizeof converted + 2 > sizeof buffer) {
      mark_line_open(terminal_line_used(output.line));
      write_all(buffer, length);
      length = 0;
    }
    for (int i = 0; i < count; ++i) {
      if (converted[i] == '\n' && carriage_return)
        buffer[length++] = '\r';
      buffer[length++] = converted[i];
    }
  }
  mark_line_open(terminal_line_used(output.line));
  if (!hold_line(buffer, length))
    write_all(buffer, length);
}
