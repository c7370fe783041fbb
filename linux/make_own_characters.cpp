// Run at build time: writes the table of the double-byte Shift-JIS
// characters that the commands' own texts use, each with its Unicode code
// point and its UTF-8 as the C library's CP932 converter gives them,
// sorted by the Shift-JIS pair. A terminal that speaks UTF-8 is then written
// those texts without loading the converter.
//   make_own_characters OUTPUT SOURCE...
// The texts are the string literals of the sources (adjacent literals
// joined, escapes decoded); comments and character literals are skipped.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace {

bool is_lead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc);
}

bool is_trail(unsigned char byte) {
  return byte >= 0x40 && byte <= 0xfc && byte != 0x7f;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// The bytes of the literal whose opening quote is at source[at]; at is left
// after its closing quote.
std::string literal_bytes(const std::string &source, size_t &at) {
  std::string bytes;
  for (++at; at < source.size() && source[at] != '"'; ++at) {
    if (source[at] != '\\') {
      bytes += source[at];
      continue;
    }
    char c = source[++at];
    if (c == 'x') {
      int value = 0;
      while (at + 1 < source.size() && hex_value(source[at + 1]) >= 0)
        value = value * 16 + hex_value(source[++at]);
      bytes += static_cast<char>(value);
    } else if (c >= '0' && c <= '7') {
      int value = c - '0';
      for (int n = 1; n < 3 && source[at + 1] >= '0' && source[at + 1] <= '7';
           ++n)
        value = value * 8 + source[++at] - '0';
      bytes += static_cast<char>(value);
    } else {
      // The named escapes are all ASCII; which one matters not here.
      bytes += c == 'n' ? '\n' : c;
    }
  }
  ++at;
  return bytes;
}

// Skips blanks and comments from at, up to the end of the source.
void skip_blanks(const std::string &source, size_t &at) {
  while (at < source.size()) {
    if (source.compare(at, 2, "//") == 0) {
      at = source.find('\n', at);
      if (at == std::string::npos)
        at = source.size();
    } else if (source.compare(at, 2, "/*") == 0) {
      at = source.find("*/", at + 2);
      at = at == std::string::npos ? source.size() : at + 2;
    } else if (source[at] == ' ' || source[at] == '\t' || source[at] == '\n' ||
               source[at] == '\r') {
      ++at;
    } else {
      return;
    }
  }
}

// The bytes converted from CP932 to the set to; empty unless the bytes
// are one whole character.
std::string converted(const char *to, const std::string &bytes) {
  iconv_t converter = iconv_open(to, "CP932");
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (converter == reinterpret_cast<iconv_t>(-1))
    return "";
  char in[4];
  bytes.copy(in, bytes.size());
  char *in_at = in;
  size_t in_left = bytes.size();
  char out[8];
  char *out_at = out;
  size_t out_left = sizeof out;
  size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  if (done == static_cast<size_t>(-1) || in_left != 0)
    return "";
  return std::string(out, sizeof out - out_left);
}

// The code point of one character of UCS-4, big-endian; 0 for another
// length.
unsigned long ucs4_code(const std::string &bytes) {
  if (bytes.size() != 4)
    return 0;
  const unsigned char *b =
      reinterpret_cast<const unsigned char *>(bytes.data());
  return static_cast<unsigned long>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

// The code point of one character of UTF-8; 0 for anything else.
unsigned long utf8_code(const std::string &bytes) {
  const unsigned char *b =
      reinterpret_cast<const unsigned char *>(bytes.data());
  if (bytes.size() == 2 && (b[0] & 0xe0) == 0xc0)
    return (b[0] & 0x1fUL) << 6 | (b[1] & 0x3f);
  if (bytes.size() == 3 && (b[0] & 0xf0) == 0xe0)
    return (b[0] & 0x0fUL) << 12 | (b[1] & 0x3f) << 6 | (b[2] & 0x3f);
  if (bytes.size() == 4 && (b[0] & 0xf8) == 0xf0)
    return (b[0] & 0x07UL) << 18 | (b[1] & 0x3f) << 12 | (b[2] & 0x3f) << 6 |
           (b[3] & 0x3f);
  return 0;
}

// The lead byte alone is the start of a character, which the converter
// holds for its rest.
bool lead_waits(unsigned char lead) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  if (converter == reinterpret_cast<iconv_t>(-1))
    return false;
  char in[1] = {static_cast<char>(lead)};
  char *in_at = in;
  size_t in_left = 1;
  char out[8];
  char *out_at = out;
  size_t out_left = sizeof out;
  size_t done = iconv(converter, &in_at, &in_left, &out_at, &out_left);
  bool waits = done == static_cast<size_t>(-1) && errno == EINVAL &&
               out_left == sizeof out;
  iconv_close(converter);
  return waits;
}

std::string hex(unsigned long value, int digits) {
  char text[16];
  snprintf(text, sizeof text, "%0*lx", digits, value);
  return text;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: make_own_characters OUTPUT SOURCE...\n");
    return 2;
  }
  std::map<unsigned, std::string> table; // the pair's line
  std::string names;
  for (int i = 2; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    if (!file) {
      fprintf(stderr, "make_own_characters: cannot read %s\n", argv[i]);
      return 1;
    }
    std::string source((std::istreambuf_iterator<char>(file)),
                       std::istreambuf_iterator<char>());
    names += std::string("\n//   ") + argv[i];
    for (size_t at = 0; at < source.size();) {
      if (source[at] == '\'') {
        // A character literal: '"' must not open a text.
        at = source.find('\'', at + (source[at + 1] == '\\' ? 3 : 2));
        if (at == std::string::npos)
          break;
        ++at;
        continue;
      }
      if (source.compare(at, 2, "//") == 0 ||
          source.compare(at, 2, "/*") == 0) {
        skip_blanks(source, at);
        continue;
      }
      if (source[at] != '"') {
        ++at;
        continue;
      }
      std::string text = literal_bytes(source, at);
      for (;;) {
        size_t next = at;
        skip_blanks(source, next);
        if (next >= source.size() || source[next] != '"')
          break;
        at = next;
        text += literal_bytes(source, at);
      }
      for (size_t k = 0; k < text.size(); ++k) {
        unsigned char lead = static_cast<unsigned char>(text[k]);
        if (!is_lead(lead))
          continue;
        if (k + 1 == text.size())
          break;
        unsigned char trail = static_cast<unsigned char>(text[k + 1]);
        ++k;
        if (!is_trail(trail))
          continue;
        std::string pair = text.substr(k - 1, 2);
        // Kept only where both ways the commands convert agree on it, and
        // the converter would hold the lead byte for the trail byte.
        unsigned long code = ucs4_code(converted("UCS-4BE", pair));
        std::string utf8 = converted("UTF-8", pair);
        if (code < 0x80 || code > 0xffff || code != utf8_code(utf8) ||
            !lead_waits(lead))
          continue;
        std::string line = "    {0x" + hex(lead << 8 | trail, 4) + ", 0x" +
                           hex(code, 4) + ", \"";
        for (unsigned char byte : utf8)
          line += "\\x" + hex(byte, 2);
        table[static_cast<unsigned>(lead << 8 | trail)] = line + "\"},\n";
      }
    }
  }
  std::ostringstream out;
  out << "// Made by make_own_characters from the texts of:" << names
      << "\n// The double-byte Shift-JIS characters of the commands' texts "
         "with their\n// Unicode code points and UTF-8, sorted by the pair.\n"
         "const OwnCharacter OWN_CHARACTERS[] = {\n";
  for (const auto &[pair, line] : table)
    out << line;
  if (table.empty())
    out << "    {0, 0, \"\"},\n";
  out << "};\n";
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out.str();
  return file ? 0 : 1;
}
