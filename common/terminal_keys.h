// Turns the bytes a Linux terminal sends into the key bytes of the line
// input: the erase character becomes Backspace (8), and the escape
// sequences of special keys (arrows, Delete, F1...) are dropped whole.
#ifndef TERMINAL_KEYS_H
#define TERMINAL_KEYS_H

const int KEY_DROPPED = -1;

struct KeyScan {
  int consumed; // bytes taken; 0 when more bytes are needed to decide
  int key;      // the key byte, or KEY_DROPPED
};

// Scans the key at the start of bytes (length at least 1). When complete is
// true no more bytes will follow soon, so a lone or unfinished escape is
// decided with what is there.
KeyScan scan_terminal_key(const unsigned char *bytes, int length, bool complete,
                          unsigned char erase);

#endif
