#include "console_charset.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct Streams {
  CharsetStream to_terminal;
  CharsetStream from_terminal;
};

Streams streams;

} // namespace

void start_console_charset() {
  const char *codeset = nullptr;
  if (setlocale(LC_CTYPE, "") != nullptr)
    codeset = nl_langinfo(CODESET);
  char name[32];
  const char *charset =
      terminal_charset(codeset, getenv("LC_ALL"), getenv("LC_CTYPE"),
                       getenv("LANG"), name, sizeof name);
  // A set that does not keep ASCII's bytes would hide Enter and Ctrl-C in
  // units of its own: it counts as unknown.
  if (!keeps_ascii(charset))
    charset = nullptr;
  bool out = open_charset_stream(streams.to_terminal, charset, "CP932");
  bool in = open_charset_stream(streams.from_terminal, "CP932", charset);
  if (!out || !in) {
    // No converter for that set: the bytes go as they are.
    close_charset_stream(streams.to_terminal);
    close_charset_stream(streams.from_terminal);
  }
}

bool terminal_set_converted() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return streams.to_terminal.converter != reinterpret_cast<iconv_t>(-1);
}

int convert_to_terminal(unsigned char byte, char *out) {
  return feed_charset_stream(streams.to_terminal, byte, out);
}

int convert_from_terminal(unsigned char byte, char *out) {
  return feed_charset_stream(streams.from_terminal, byte, out);
}

void forget_partial_key() { reset_charset_stream(streams.from_terminal); }

const char *terminal_text(const char *text, char *out, size_t room) {
  reset_charset_stream(streams.to_terminal); // a character echoed half way
  size_t length = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
       *p != 0; ++p) {
    char converted[CHARSET_OUTPUT_ROOM];
    int count = feed_charset_stream(streams.to_terminal, *p, converted);
    if (length + static_cast<size_t>(count) >= room)
      break;
    memcpy(out + length, converted, static_cast<size_t>(count));
    length += static_cast<size_t>(count);
  }
  out[length] = 0;
  return out;
}
