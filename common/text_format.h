// A small formatter for the commands' texts, free of the C library.
#ifndef TEXT_FORMAT_H
#define TEXT_FORMAT_H

// Formats into out (capacity bytes, always zero-terminated) and gives the
// length written. Understands %d and %Nd (an int, blank-padded to width N),
// %s, %c and %%. Output that does not fit is cut.
int format_text(char *out, int capacity, const char *format, ...);

#endif
