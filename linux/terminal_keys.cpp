#include "terminal_keys.h"

namespace {

const unsigned char ESC = 27;

bool in(unsigned char c, unsigned char low, unsigned char high) {
  return c >= low && c <= high;
}

// ESC "[" parameters, intermediates, final byte; the Linux console's
// function keys put a second "[" before the final byte.
KeyScan scan_csi(const unsigned char *bytes, int length, bool complete) {
  int i = 2;
  if (i < length && bytes[i] == '[')
    ++i;
  else
    while (i < length && in(bytes[i], 0x20, 0x3f))
      ++i;
  if (i == length)
    return complete ? KeyScan{length, KEY_DROPPED} : KeyScan{0, KEY_DROPPED};
  if (in(bytes[i], 0x40, 0x7e))
    return {i + 1, KEY_DROPPED};
  return {i, KEY_DROPPED}; // broken off: the byte after it is a key again
}

// Digits at bytes[i]: their number, and i moved past them; false when
// there are none or too many to be a position.
bool take_number(const unsigned char *bytes, int length, int &i, int &number) {
  int start = i;
  number = 0;
  while (i < length && in(bytes[i], '0', '9') && i - start < 5)
    number = number * 10 + (bytes[i++] - '0');
  return i > start && !(i < length && in(bytes[i], '0', '9'));
}

} // namespace

KeyScan scan_terminal_key(const unsigned char *bytes, int length, bool complete,
                          unsigned char erase, unsigned char kill) {
  unsigned char first = bytes[0];
  if (erase != 0 && first == erase)
    return {1, 8};
  if (kill != 0 && first == kill)
    return {1, KEY_KILL};
  if (first != ESC)
    return {1, first};
  if (length < 2 || (length < 3 && (bytes[1] == '[' || bytes[1] == 'O')))
    return complete ? KeyScan{1, ESC} : KeyScan{0, KEY_DROPPED};
  if (bytes[1] == '[')
    return scan_csi(bytes, length, complete);
  if (bytes[1] == 'O')
    return {3, KEY_DROPPED};
  return {1, ESC};
}

CursorReport find_cursor_report(const unsigned char *bytes, int length) {
  for (int at = 0; at + 1 < length; ++at) {
    if (bytes[at] != ESC || bytes[at + 1] != '[')
      continue;
    int i = at + 2;
    int row = 0, column = 0;
    if (take_number(bytes, length, i, row) && i < length && bytes[i] == ';' &&
        take_number(bytes, length, ++i, column) && i < length &&
        bytes[i] == 'R')
      return {at, i + 1 - at, row, column};
  }
  return {-1, 0, 0, 0};
}
