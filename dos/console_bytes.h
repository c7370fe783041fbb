// The bytes that the DOS console acts on when they are written to it,
// rather than drawing them. Plain code without DOS calls, so that the unit
// tests build it for the host too.
#ifndef DOS_CONSOLE_BYTES_H
#define DOS_CONSOLE_BYTES_H

// True for a byte below 80h that the console acts on (moves, sounds, ends
// the write, begins a sequence); every other byte below 80h shows as one
// character of code page 437, one column wide (01h as a smiling face).
bool dos_console_acts_on(unsigned char byte);

#endif
