// The timed, echoing line input of both commands and the operations they
// apply to its answer.
#ifndef TIMED_INPUT_H
#define TIMED_INPUT_H

#include <stdint.h>

// The caller's line buffer: at most 39 characters and a terminating zero.
const int LINE_CAPACITY = 40;
const int16_t DEFAULT_TIMEOUT_SECONDS = 10;

// The first byte of a double-byte Shift-JIS character, and what may follow
// it as the second.
inline bool is_lead_byte(unsigned char c) {
  return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}
inline bool is_trail_byte(unsigned char c) {
  return c >= 0x40 && c <= 0xfc && c != 0x7f;
}

// The time limit from the command line: arguments[0] is the first argument
// after the program's name. "/N" or "-N" gives N when N is at least 1;
// anything else gives DEFAULT_TIMEOUT_SECONDS.
int16_t parse_timeout_option(int argument_count, char *const *arguments);

// Reads one line into line (LINE_CAPACITY bytes) with echo and Backspace.
// The screen shows exactly the line: a stored control byte as the console
// draws it, one column, or where the console would act on it, in caret
// notation (^A, ^I for Tab, ^? for 127), two columns; a double-byte
// Shift-JIS character is stored whole or not at all. Backspace rubs out the
// last character whole, all its columns.
// Gives the number of characters stored, or 0 on Enter on an empty line, on
// Ctrl-C, or when no typing started within timeout_seconds.
int16_t read_timed_line(char *line, int16_t timeout_seconds);

// One field text of an answer: room for `room` characters and a zero.
struct FieldText {
  char *text;
  int room;
};

// Cuts line into three field texts at separator. Runs of separators before
// the first and second fields are skipped; the third field is the rest of
// the line. Gives false when a field is longer than its room.
bool split_fields(const char *line, char separator, FieldText (&fields)[3]);

// The lenient decimal value of text: leading blanks and tabs skipped, an
// optional sign, digits up to the first non-digit, modulo 65536.
int16_t field_number(const char *text);

#endif
