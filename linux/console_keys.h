// The keys of the Linux console: bytes read from standard input, escape
// sequences of special keys dropped, the terminal's erase and kill keys
// turned into Backspaces, and what was typed converted back to Shift-JIS.
#ifndef CONSOLE_KEYS_H
#define CONSOLE_KEYS_H

// ended is true when standard input was closed at start: the input has
// ended before the first key.
void start_console_keys(bool ended);

#endif
