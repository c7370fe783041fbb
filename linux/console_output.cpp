#include "console_output.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "character_width.h"
#include "console_charset.h"
#include "console_font.h"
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
  // How the terminal draws the characters whose width terminals disagree
  // on (DRAWN_...): as it answered, else as the line counts them unasked.
  int disputed_drawn;
  bool width_asked;
  // A text that ends a line, held to go out in one write with the text
  // after it (hold_next_line).
  bool hold_line;
  char held[256];
  size_t held_length;
  // The console has the questions' font; the rows of the lines ended
  // since.
  bool console_font;
  int rows_ended;
};

Output output;

// Output.disputed_drawn before the first double-byte character.
const int DRAWN_NOT_YET_KNOWN = -1;

void write_all(const char *bytes, size_t length) {
  if (output.closed)
    fail_write(EBADF);
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, length);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN) {
        // An ending signal held back meanwhile is taken as by a wait for
        // a key.
        struct pollfd out[2] = {{STDOUT_FILENO, POLLOUT, 0},
                                {held_signal_descriptor(), POLLIN, 0}};
        if (poll(out, 2, -1) > 0 && out[1].revents != 0)
          take_held_signals();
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

// A double-byte character whose width terminals disagree on. In
// Shift-JIS, the rows of kana, full-width letters and kanji are drawn two
// columns wide everywhere, which a Shift-JIS terminal tells without its
// converter.
bool width_disputed(const char *character) {
  unsigned char lead = static_cast<unsigned char>(character[0]);
  unsigned char trail = static_cast<unsigned char>(character[1]);
  if (lead == 0x82 || (lead == 0x83 && trail < 0x9f) ||
      (lead >= 0x88 && lead <= 0x9f) || (lead >= 0xe0 && lead <= 0xec))
    return false;
  return !drawn_two_wide_everywhere(unicode_of(character, 2));
}

int put_column_move(char *out, int at, int column) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + column % 10);
    column /= 10;
  } while (column > 0);
  out[at++] = '\x1b';
  out[at++] = '[';
  while (count > 0)
    out[at++] = digits[--count];
  out[at++] = 'G';
  return at;
}

int convert_bytes(const char *bytes, int count, char *out) {
  int length = 0;
  for (int i = 0; i < count; ++i)
    length +=
        convert_to_terminal(static_cast<unsigned char>(bytes[i]), out + length);
  return length;
}

// How the terminal draws the characters whose width terminals disagree on,
// settled with the first double-byte character written, so that a text in
// ASCII needs no converter: unasked, a Shift-JIS terminal is taken to draw
// every double-byte character two columns wide, as Shift-JIS counts them;
// a terminal of another set may draw those one or two.
int disputed_drawn() {
  if (output.disputed_drawn == DRAWN_NOT_YET_KNOWN)
    output.disputed_drawn =
        terminal_set_converted() ? DRAWN_EITHER_WIDE : DRAWN_TWO_WIDE;
  return output.disputed_drawn;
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

// The code point of the left half of the double-byte character in the
// console's font; 0 when the font has none, or the console has not that
// font.
unsigned left_half_of(const char *character) {
  if (!output.console_font)
    return 0;
  unsigned code = static_cast<unsigned char>(character[0]) * 256u +
                  static_cast<unsigned char>(character[1]);
  for (int i = 0; i < CONSOLE_FONT_CHARACTER_COUNT; ++i)
    if (CONSOLE_FONT_CHARACTERS[i].shift_jis == code)
      return CONSOLE_FONT_CHARACTERS[i].left_half;
  return 0;
}

int put_utf8_of_private_use(char *out, int at, unsigned code) {
  out[at++] = static_cast<char>(0xe0 | code >> 12);
  out[at++] = static_cast<char>(0x80 | (code >> 6 & 0x3f));
  out[at++] = static_cast<char>(0x80 | (code & 0x3f));
  return at;
}

// As convert_bytes, for what place_terminal_text gave: a character of the
// console's font becomes its two halves. The bytes begin at a character's
// start, and the moves among them are ASCII.
int convert_placed(const char *bytes, int count, char *out) {
  if (!output.console_font)
    return convert_bytes(bytes, count, out);
  int length = 0;
  for (int i = 0; i < count; ++i) {
    unsigned left = i + 1 < count && starts_double_byte(bytes + i)
                        ? left_half_of(bytes + i)
                        : 0;
    if (left == 0) {
      length += convert_to_terminal(static_cast<unsigned char>(bytes[i]),
                                    out + length);
      continue;
    }
    length = put_utf8_of_private_use(out, length, left);
    length = put_utf8_of_private_use(out, length, left + 1);
    ++i;
  }
  return length;
}

} // namespace

void start_console_output(bool closed) {
  output.closed = closed;
  output.disputed_drawn = DRAWN_NOT_YET_KNOWN;
  take_window_width();
}

void use_console_font() {
  output.console_font = true;
  output.rows_ended = 0;
  take_window_width();
}

bool width_question_wanted(const char *character) {
  return !output.width_asked && !output.closed &&
         starts_double_byte(character) && width_disputed(character) &&
         width_shows_at_cursor(output.line);
}

bool ask_width(const char *character) {
  output.width_asked = true;
  char question[2 * CHARSET_OUTPUT_ROOM + 4];
  int length = convert_bytes(character, 2, question);
  if (length == 0)
    return false;
  for (const char *ask = "\x1b[6n"; *ask != 0; ++ask)
    question[length++] = *ask;
  write_all(question, static_cast<size_t>(length));
  return true;
}

void take_width_answer(int column) {
  int drawn = width_from_column(output.line, column);
  if (drawn != DRAWN_EITHER_WIDE)
    output.disputed_drawn = drawn;
  // Both columns the character may have taken, blanked: the echo writes it
  // again, and a key that the line input does not take leaves nothing.
  char back[32];
  int length = put_column_move(back, 0, output.line.column + 1);
  back[length++] = ' ';
  back[length++] = ' ';
  length = put_column_move(back, length, output.line.column + 1);
  write_all(back, static_cast<size_t>(length));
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
    int drawn = DRAWN_TWO_WIDE;
    if (character) {
      char check[2 * CHARSET_OUTPUT_ROOM];
      if (convert_bytes(p, wide ? 2 : 1, check) == 0) {
        p += wide ? 2 : 1;
        continue;
      }
      if (wide && disputed_drawn() != DRAWN_TWO_WIDE && left_half_of(p) == 0 &&
          width_disputed(p))
        drawn = output.disputed_drawn;
    }
    // A line end or carriage return starts the line model's rows anew.
    if (*p == '\n' || *p == '\r')
      output.rows_ended += output.line.row + (*p == '\n' ? 1 : 0);
    char placed[TERMINAL_LINE_OUTPUT_ROOM];
    int consumed = 0;
    int placed_count =
        place_terminal_text(output.line, p, drawn, consumed, placed);
    p += consumed;
    char converted[TERMINAL_LINE_OUTPUT_ROOM * CHARSET_OUTPUT_ROOM];
    int count = convert_placed(placed, placed_count, converted);
    if (length + 2 * sizeof converted + 2 > sizeof buffer) {
      mark_line_open(terminal_line_used(output.line));
      if (output.console_font)
        mark_rows_written(output.rows_ended + output.line.row);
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
  if (output.console_font)
    mark_rows_written(output.rows_ended + output.line.row);
  if (!hold_line(buffer, length))
    write_all(buffer, length);
}

// A terminal acts on the control bytes (moves, sounds, begins a sequence)
// or draws nothing for them: the line input shows them in caret notation.
bool console_draws_control_byte(unsigned char) { return false; }
