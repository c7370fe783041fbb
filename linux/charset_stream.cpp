#include "charset_stream.h"

#include <errno.h>
#include <string.h>

namespace {

// What iconv_open gives on failure; here it also marks a pass-through.
const iconv_t NO_CONVERTER =
    reinterpret_cast<iconv_t>(-1); // NOLINT(performance-no-int-to-ptr)

// The name folded for comparing: upper case, without "-" and "_".
void fold(const char *name, char *folded, int room) {
  int n = 0;
  for (const char *p = name; *p != 0 && n < room - 1; ++p) {
    if (*p == '-' || *p == '_')
      continue;
    folded[n++] = (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 32) : *p;
  }
  folded[n] = 0;
}

bool is_one_of(const char *folded, const char *const *names) {
  for (; *names != nullptr; ++names)
    if (strcmp(folded, *names) == 0)
      return true;
  return false;
}

const char *const SHIFT_JIS_NAMES[] = {"SJIS",       "SHIFTJIS", "CP932",
                                       "WINDOWS31J", "MSKANJI",  nullptr};
const char *const ASCII_NAMES[] = {"ANSIX3.41968", "ASCII", "USASCII", "646",
                                   nullptr};
// The sets that the C library's locales use, all of which keep ASCII's
// bytes: knowing them spares a trial conversion at every start.
const char *const ASCII_KEEPING_NAMES[] = {
    "UTF8",      "EUCJP",     "EUCKR",     "EUCTW",     "EUCCN",
    "GB2312",    "GBK",       "GB18030",   "BIG5",      "BIG5HKSCS",
    "ISO88591",  "ISO88592",  "ISO88593",  "ISO88594",  "ISO88595",
    "ISO88596",  "ISO88597",  "ISO88598",  "ISO88599",  "ISO885910",
    "ISO885911", "ISO885913", "ISO885914", "ISO885915", "ISO885916",
    "KOI8R",     "KOI8U",     "KOI8T",     "CP1251",    "CP1255",
    "TIS620",    "PT154",     "RK1048",    "ARMSCII8",  "GEORGIANPS",
    nullptr};

// The length of the character that begins bytes, when it is one of the
// checker's set; 0 when the bytes can never become one. The converters of
// the C library report a malformed sequence and a character that the
// target lacks alike; a conversion to UCS-4, which lacks none, tells them
// apart. The checker is opened here, the first time it is needed.
size_t character_length(CharsetStream &stream, char *bytes, size_t count) {
  if (stream.checker_from[0] != 0) {
    stream.checker = iconv_open("UCS-4LE", stream.checker_from);
    stream.checker_from[0] = 0;
  }
  iconv_t checker = stream.checker;
  if (checker == NO_CONVERTER)
    return 0;
  iconv(checker, nullptr, nullptr, nullptr, nullptr);
  char *in = bytes;
  size_t in_left = count;
  char code[4]; // room for one character only
  char *out = code;
  size_t out_left = sizeof code;
  iconv(checker, &in, &in_left, &out, &out_left);
  return out_left == 0 ? count - in_left : 0;
}

} // namespace

bool open_charset_stream(CharsetStream &stream, const char *to,
                         const char *from) {
  stream.pending_count = 0;
  stream.converter = NO_CONVERTER;
  stream.checker = NO_CONVERTER;
  stream.checker_from[0] = 0;
  if (to == nullptr || from == nullptr)
    return true;
  stream.converter = iconv_open(to, from);
  if (stream.converter == NO_CONVERTER)
    return false;
  // The checker waits for the first failure, unless the name has no room.
  size_t length = strlen(from);
  if (length < sizeof stream.checker_from)
    memcpy(stream.checker_from, from, length + 1);
  else
    stream.checker = iconv_open("UCS-4LE", from);
  return true;
}

void close_charset_stream(CharsetStream &stream) {
  if (stream.converter != NO_CONVERTER)
    iconv_close(stream.converter);
  if (stream.checker != NO_CONVERTER)
    iconv_close(stream.checker);
  stream.converter = NO_CONVERTER;
  stream.checker = NO_CONVERTER;
  stream.checker_from[0] = 0;
  stream.pending_count = 0;
}

void reset_charset_stream(CharsetStream &stream) {
  stream.pending_count = 0;
  if (stream.converter != NO_CONVERTER)
    iconv(stream.converter, nullptr, nullptr, nullptr, nullptr);
}

int feed_charset_stream(CharsetStream &stream, unsigned char byte, char *out) {
  if (stream.converter == NO_CONVERTER) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  if (stream.pending_count == static_cast<int>(sizeof stream.pending))
    reset_charset_stream(stream); // longer than any character: malformed
  stream.pending[stream.pending_count++] = static_cast<char>(byte);
  char *to = out;
  size_t out_left = CHARSET_OUTPUT_ROOM;
  for (;;) {
    char *in = stream.pending;
    size_t in_left = static_cast<size_t>(stream.pending_count);
    size_t done = iconv(stream.converter, &in, &in_left, &to, &out_left);
    if (done != static_cast<size_t>(-1) || errno == EINVAL) {
      // Converted, or the start of a character waits for its rest.
      memmove(stream.pending, in, in_left);
      stream.pending_count = static_cast<int>(in_left);
      return static_cast<int>(to - out);
    }
    size_t length = character_length(stream, in, in_left);
    if (length > 0) {
      // A whole character that the target lacks: it leaves nothing behind.
      in += length;
      in_left -= length;
      memmove(stream.pending, in, in_left);
      stream.pending_count = static_cast<int>(in_left);
      if (in_left == 0)
        return static_cast<int>(to - out);
      continue;
    }
    // Malformed: what came before the newest byte is dropped, and the
    // newest byte tried again on its own, since it may begin a character;
    // alone, it is dropped too.
    reset_charset_stream(stream);
    if (in_left <= 1)
      return static_cast<int>(to - out);
    stream.pending[0] = static_cast<char>(byte);
    stream.pending_count = 1;
  }
}

bool keeps_ascii(const char *charset) {
  if (charset == nullptr)
    return true;
  char folded[32];
  fold(charset, folded, sizeof folded);
  if (is_one_of(folded, ASCII_KEEPING_NAMES))
    return true;
  iconv_t converter = iconv_open(charset, "ASCII");
  if (converter == NO_CONVERTER)
    return false;
  char letter[] = "A";
  char *in = letter;
  size_t in_left = 1;
  char written[16];
  char *out = written;
  size_t out_left = sizeof written;
  size_t done = iconv(converter, &in, &in_left, &out, &out_left);
  // A byte-order mark or a shift back to the start comes with the end.
  if (done != static_cast<size_t>(-1))
    done = iconv(converter, nullptr, nullptr, &out, &out_left);
  iconv_close(converter);
  return done != static_cast<size_t>(-1) && out == written + 1 &&
         written[0] == 'A';
}

const char *terminal_charset(const char *codeset, const char *lc_all,
                             const char *lc_ctype, const char *lang, char *name,
                             int room) {
  const char *chosen = codeset;
  if (chosen == nullptr || *chosen == 0) {
    const char *locale = lc_all;
    if (locale == nullptr || *locale == 0)
      locale = lc_ctype;
    if (locale == nullptr || *locale == 0)
      locale = lang;
    const char *dot = locale == nullptr ? nullptr : strchr(locale, '.');
    chosen = "UTF-8";
    if (dot != nullptr) {
      int n = 0;
      for (const char *p = dot + 1; *p != 0 && *p != '@' && n < room - 1; ++p)
        name[n++] = *p;
      name[n] = 0;
      chosen = name;
    }
  }
  char folded[32];
  fold(chosen, folded, sizeof folded);
  if (is_one_of(folded, SHIFT_JIS_NAMES))
    return nullptr;
  if (is_one_of(folded, ASCII_NAMES) || folded[0] == 0)
    return "UTF-8";
  if (chosen != name) {
    strncpy(name, chosen, static_cast<size_t>(room - 1));
    name[room - 1] = 0;
  }
  return name;
}
