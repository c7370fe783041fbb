// Byte-at-a-time conversion between the commands' Shift-JIS and the
// terminal's character set, for the Linux console layer.
#ifndef CHARSET_STREAM_H
#define CHARSET_STREAM_H

#include <iconv.h>

struct CharsetStream {
  iconv_t converter; // (iconv_t)-1: bytes pass as they stand
  // From the same set to UCS-4: tells what is malformed. Opened the first
  // time a conversion fails, since most sessions never need it; until then
  // (iconv_t)-1, with the set's name in checker_from.
  iconv_t checker;
  char checker_from[32]; // empty once the checker was opened, or never due
  char pending[8];       // the start of a character not yet complete
  int pending_count;
};

// Room that feed_charset_stream may need for one byte fed.
const int CHARSET_OUTPUT_ROOM = 16;

// Opens a conversion from one character set to another, or a pass-through
// when either is null. Gives false when the system has no such converter; the
// stream then passes bytes through.
bool open_charset_stream(CharsetStream &stream, const char *to,
                         const char *from);
void close_charset_stream(CharsetStream &stream);

// Feeds one byte and puts what it completes into out (CHARSET_OUTPUT_ROOM
// bytes). Gives the number of bytes put: 0 while a character is incomplete.
// A character the target lacks is dropped whole. Of a malformed sequence,
// all but the newest byte is dropped; that byte is tried again on its own,
// since it may begin the next character.
int feed_charset_stream(CharsetStream &stream, unsigned char byte, char *out);

// Forgets a character that was begun and not completed.
void reset_charset_stream(CharsetStream &stream);

// Whether the character set writes "A" as the single byte 41, as every set
// does that keeps ASCII's bytes; UTF-16, UTF-32 and EBCDIC do not. True for
// null, the commands' own set. The sets of the C library's locales (UTF-8,
// EUC-JP, the ISO-8859 sets, ...) are known by name; of any other, a
// converter is asked, and a set without one does not count.
bool keeps_ascii(const char *charset);

// The character set a terminal speaks, from the locale's codeset or, when
// that locale is not installed (codeset null), from the first set one of
// LC_ALL, LC_CTYPE and LANG. Gives null when it is Shift-JIS, so the
// commands' bytes pass as they stand; an ASCII locale counts as UTF-8.
const char *terminal_charset(const char *codeset, const char *lc_all,
                             const char *lc_ctype, const char *lang, char *name,
                             int room);

#endif
