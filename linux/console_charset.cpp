#include "console_charset.h"

#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>

#include "own_characters.h"

namespace {

struct Streams {
  CharsetStream to_terminal;
  CharsetStream from_terminal;
  // The same way as to_terminal, for a typed character only: can the
  // terminal show it again?
  CharsetStream shown_again;
  iconv_t unicode; // from Shift-JIS to UCS-4, big-endian
  // The terminal's set, null for Shift-JIS or an unknown one; the
  // converters for it are opened the first time one is needed, so that a
  // usage in ASCII loads none.
  const char *charset;
  char name[32];
  // The set is UTF-8: the commands' own characters are written from their
  // table (own_characters.h) until one beyond it comes, and only that one
  // opens the converters. A lead byte of the table waits in lead for the
  // byte after it.
  bool utf8;
  unsigned char lead;
  bool opened;
  bool keys_opened;
  bool unicode_opened;
};

Streams streams;

} // namespace

void start_console_charset() {
  const char *codeset = nullptr;
  if (setlocale(LC_CTYPE, "") != nullptr)
    codeset = nl_langinfo(CODESET);
  const char *charset =
      terminal_charset(codeset, getenv("LC_ALL"), getenv("LC_CTYPE"),
                       getenv("LANG"), streams.name, sizeof streams.name);
  // A set that does not keep ASCII's bytes would hide Enter and Ctrl-C in
  // units of its own: it counts as unknown.
  if (!keeps_ascii(charset))
    charset = nullptr;
  streams.charset = charset;
  // The name the C library gives its locales' UTF-8, and the one taken
  // for an ASCII locale; another spelling goes through the converter.
  streams.utf8 = charset != nullptr && strcmp(charset, "UTF-8") == 0;
  streams.lead = 0;
  streams.opened = false;
  streams.keys_opened = false;
  streams.unicode_opened = false;
  // Until the converters are opened, every byte passes as it stands.
  open_charset_stream(streams.to_terminal, nullptr, nullptr);
  open_charset_stream(streams.from_terminal, nullptr, nullptr);
  open_charset_stream(streams.shown_again, nullptr, nullptr);
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  streams.unicode = reinterpret_cast<iconv_t>(-1);
}

namespace {

// Opens the converters, once. The set keeps ASCII's bytes, so an ASCII
// byte converts to itself: until a byte beyond ASCII is written or a key is
// read, nothing needs them. Out of line, as are the converters of keys: the
// callers that check for it stay short.
[[gnu::noinline]] void open_terminal_converters() {
  if (streams.opened)
    return;
  streams.opened = true;
  // No converter for that set: the bytes go as they are.
  if (!open_charset_stream(streams.to_terminal, streams.charset, "CP932"))
    close_charset_stream(streams.to_terminal);
  // A converted set asks which characters it draws in two columns from
  // the first; a Shift-JIS terminal only for the few characters whose
  // width it is asked, so it loads the converter when one comes.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (streams.to_terminal.converter != reinterpret_cast<iconv_t>(-1) &&
      !streams.unicode_opened) {
    streams.unicode = iconv_open("UCS-4BE", "CP932");
    streams.unicode_opened = true;
  }
}

// A byte to a UTF-8 terminal while the converters are closed: ASCII as it
// stands, a character of the table as its UTF-8; any other byte opens the
// converters and goes through them, after the lead byte it follows, so that
// what is written is what the converter alone would have written.
[[gnu::noinline]] int own_character_to_utf8(unsigned char byte, char *out) {
  unsigned lead = streams.lead;
  streams.lead = 0;
  if (lead == 0 && byte < 0x80) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  // A lead byte is looked for as the first of a pair, a trail byte with
  // its lead byte.
  unsigned pair = lead << 8 | byte;
  int shift = lead != 0 ? 0 : 8;
  const OwnCharacter *own = own_character_from(pair << shift);
  if (own != nullptr &&
      static_cast<unsigned>(own->shift_jis) >> shift == pair) {
    if (lead == 0) {
      streams.lead = byte;
      return 0;
    }
    // Two or three bytes: the table's characters are beyond ASCII and in
    // the first plane.
    memcpy(out, own->utf8, 4);
    return own->utf8[2] != 0 ? 3 : 2;
  }
  open_terminal_converters();
  int count = 0;
  if (lead != 0)
    count = feed_charset_stream(streams.to_terminal,
                                static_cast<unsigned char>(lead), out);
  return count + feed_charset_stream(streams.to_terminal, byte, out + count);
}

// The converters of typed keys, opened with the first key, after the
// prompt: the way to the terminal is open by then, so they load nothing.
// From UTF-8, with the first key beyond ASCII: an ASCII key is a whole
// character there, and the same byte in Shift-JIS.
[[gnu::noinline]] void open_key_converters() {
  if (streams.keys_opened)
    return;
  streams.keys_opened = true;
  if (!terminal_set_converted())
    return;
  const char *charset = streams.charset;
  bool in = open_charset_stream(streams.from_terminal, "CP932", charset);
  bool back = open_charset_stream(streams.shown_again, charset, "CP932");
  if (!in || !back) {
    // No converter back from that set: the keys go as they are.
    close_charset_stream(streams.from_terminal);
    close_charset_stream(streams.shown_again);
  }
}

} // namespace

void open_converters() {
  // A UTF-8 terminal is written the commands' own texts from their table.
  if (!streams.utf8)
    open_terminal_converters();
}

// Any spelling of UTF-8, converted (or to be): the terminal reads the
// Private Use Area halves of the console's font as UTF-8.
bool terminal_set_is_utf8() {
  return is_utf8(streams.charset) && terminal_set_converted();
}

bool terminal_set_converted() {
  // To UTF-8, the converter is there unless it failed to open.
  if (streams.utf8 && !streams.opened)
    return true;
  open_terminal_converters();
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return streams.to_terminal.converter != reinterpret_cast<iconv_t>(-1);
}

// Out of line: terminal_text calls it too, and one copy of it will do.
[[gnu::noinline]] int convert_to_terminal(unsigned char byte, char *out) {
  if (streams.utf8 && !streams.opened)
    return own_character_to_utf8(byte, out);
  if (byte >= 0x80)
    open_terminal_converters();
  return feed_charset_stream(streams.to_terminal, byte, out);
}

int convert_from_terminal(unsigned char byte, char *out) {
  if (streams.utf8 && !streams.keys_opened && byte < 0x80) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  open_key_converters();
  int count = feed_charset_stream(streams.from_terminal, byte, out);
  // Some characters map to Shift-JIS and not back (EUC-JP's minus A1 DD,
  // Latin-1's pound sign): the echo would show nothing of one, and a
  // Backspace would then take it unseen. It is dropped, as one that
  // Shift-JIS lacks is.
  char shown[CHARSET_OUTPUT_ROOM];
  int shown_count = 0;
  reset_charset_stream(streams.shown_again);
  for (int i = 0; i < count; ++i)
    shown_count += feed_charset_stream(
        streams.shown_again, static_cast<unsigned char>(out[i]), shown);
  return shown_count > 0 ? count : 0;
}

unsigned long unicode_of(const char *character, int length) {
  if (length == 2) {
    unsigned pair =
        static_cast<unsigned>(static_cast<unsigned char>(character[0]) << 8 |
                              static_cast<unsigned char>(character[1]));
    const OwnCharacter *own = own_character_from(pair);
    if (own != nullptr && own->shift_jis == pair)
      return own->unicode;
  }
  open_converters();
  if (!streams.unicode_opened) {
    streams.unicode = iconv_open("UCS-4BE", "CP932");
    streams.unicode_opened = true;
  }
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (streams.unicode == reinterpret_cast<iconv_t>(-1))
    return 0;
  iconv(streams.unicode, nullptr, nullptr, nullptr, nullptr);
  char in[4];
  memcpy(in, character, static_cast<size_t>(length));
  unsigned char out[4];
  char *in_at = in;
  char *out_at = reinterpret_cast<char *>(out);
  size_t in_left = static_cast<size_t>(length), out_left = sizeof out;
  if (iconv(streams.unicode, &in_at, &in_left, &out_at, &out_left) ==
          static_cast<size_t>(-1) ||
      out_left != 0)
    return 0;
  return static_cast<unsigned long>(out[0]) << 24 | out[1] << 16 | out[2] << 8 |
         out[3];
}

void forget_partial_key() { reset_charset_stream(streams.from_terminal); }

const char *terminal_text(const char *text, char *out, size_t room) {
  // A character echoed half way.
  reset_charset_stream(streams.to_terminal);
  streams.lead = 0;
  size_t length = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
       *p != 0; ++p) {
    char converted[CHARSET_OUTPUT_ROOM];
    int count = convert_to_terminal(*p, converted);
    if (length + static_cast<size_t>(count) >= room)
      break;
    memcpy(out + length, converted, static_cast<size_t>(count));
    length += static_cast<size_t>(count);
  }
  out[length] = 0;
  return out;
}
