#include "console_bytes.h"

namespace {

// What the console does with each: the BIOS's teletype output moves or
// sounds, DOS itself expands Tab and ends a write to a device in text mode
// at Ctrl-Z (the rest of the text would be lost, and the write would seem
// to have failed), and ANSI.SYS takes ESC as the start of a sequence.
const unsigned char ACTED_ON[] = {
    0x07, // BEL: the bell sounds
    0x08, // BS: the cursor goes back a column
    0x09, // HT: blanks up to the next tab stop
    0x0a, // LF: the cursor goes down a row
    0x0d, // CR: the cursor goes to the start of the row
    0x1a, // Ctrl-Z: the end of the write
    0x1b, // ESC: the start of an escape sequence
};

} // namespace

bool dos_console_acts_on(unsigned char byte) {
  for (unsigned char acted_on : ACTED_ON)
    if (byte == acted_on)
      return true;
  return false;
}
