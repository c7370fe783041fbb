// Turns the bytes a Linux terminal sends into the key bytes of the line
// input: the erase character becomes Backspace (8), the kill character
// KEY_KILL, and the escape sequences of special keys (arrows, Delete,
// F1...) are dropped whole.
#ifndef TERMINAL_KEYS_H
#define TERMINAL_KEYS_H

const int KEY_DROPPED = -1;
const int KEY_KILL = -2; // rub out the whole line

struct KeyScan {
  int consumed; // bytes taken; 0 when more bytes are needed to decide
  int key;      // the key byte, KEY_DROPPED or KEY_KILL
};

// Scans the key at the start of bytes (length at least 1). When complete is
// true no more bytes will follow soon, so a lone or unfinished escape is
// decided with what is there. erase and kill are the terminal's erase and
// kill characters, 0 for none; erase wins when they are the same.
KeyScan scan_terminal_key(const unsigned char *bytes, int length, bool complete,
                          unsigned char erase, unsigned char kill);

// The terminal's answer to ESC "[6n", the cursor position report:
// ESC "[" row ";" column "R", both counted from 1.
struct CursorReport {
  int at;     // where it starts; -1 when there is none
  int length; // its bytes
  int row;
  int column;
};

// Finds the first complete cursor position report in bytes, wherever it
// stands among keys.
CursorReport find_cursor_report(const unsigned char *bytes, int length);

#endif
