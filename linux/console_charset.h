// The terminal's character set: the commands speak Shift-JIS, and the
// terminal speaks its locale's set. What is written is converted to it, and
// what is typed back to Shift-JIS.
#ifndef CONSOLE_CHARSET_H
#define CONSOLE_CHARSET_H

#include <stddef.h>

#include "charset_stream.h"

// Takes the character set from the locale. The converter to the terminal
// is opened by open_converters, or the first time a text beyond ASCII is
// converted; those of typed keys with the first key. A UTF-8 terminal is
// written the commands' own characters from their table: its converter
// opens with the first character beyond it (a typed kanji, a translated
// message), and the width of a character of the table needs none; the
// converters of its keys open with the first key beyond ASCII.
void start_console_charset();

// Opens the converter to the terminal, once: the question, which reads
// keys, calls it before its first text, while the stack is still short, so
// that loading it touches no deeper page of the stack than a start did
// before. To UTF-8 it opens nothing: the texts need no converter.
void open_converters();

// The terminal's set is not Shift-JIS, and the bytes are converted. Told
// for UTF-8 without opening the converter.
bool terminal_set_converted();
// The terminal's set is UTF-8 (so is an ASCII locale's).
bool terminal_set_is_utf8();

// Feed one byte of Shift-JIS to the terminal, or one byte the terminal sent
// back to Shift-JIS; each puts what it completes into out
// (CHARSET_OUTPUT_ROOM bytes) and gives the number of bytes put. A typed
// character that the terminal's set cannot show again gives nothing.
int convert_to_terminal(unsigned char byte, char *out);
int convert_from_terminal(unsigned char byte, char *out);

// The Unicode code point of the Shift-JIS character of length bytes at
// character; 0 when there is none. Where the terminal's set is Shift-JIS,
// its converter is loaded on the first call.
unsigned long unicode_of(const char *character, int length);

// Forgets a typed character that was begun and not completed.
void forget_partial_key();

// A whole Shift-JIS text in the terminal's set, zero-terminated and cut to
// room, for standard error. A character written half way is forgotten.
const char *terminal_text(const char *text, char *out, size_t room);

#endif
