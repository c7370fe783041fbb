// Builds the console font of the Linux virtual console, at build time, from
// GNU Unifont's bitmaps (Debian's package unifont) and the double-byte
// characters of the commands' own texts (own_characters_table.h, made
// before it by make_own_characters): a 512-glyph 8x16 font with a Latin set
// in its first 256 glyphs and, in the other 256, the two 8x16 halves of
// every double-byte character that the texts use, each half at a code point
// of its own in Unicode's Private Use Area. Writes the tables declared in
// console_font.h.
//
//   make_console_font OUTPUT.cpp UNIFONT.hex JAPANESE.hex
//
// The Japanese-style glyphs (unifont_jp.hex) are taken where they exist,
// else Unifont's own. Where UNIFONT.hex is "-" (Unifont not installed), the
// tables are empty and the programs write as they would without the font.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console_font.h"
#include "own_characters.h"

namespace {

#include "own_characters_table.h"

const unsigned FIRST_PRIVATE_USE = 0xe000;

// Every glyph of a .hex file: code point to its rows, 16 or 32 bytes.
std::map<unsigned, std::vector<unsigned char>> read_hex(const char *path) {
  std::map<unsigned, std::vector<unsigned char>> glyphs;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos)
      continue;
    unsigned code = static_cast<unsigned>(strtoul(line.c_str(), nullptr, 16));
    std::string digits = line.substr(colon + 1);
    if (digits.size() != 32 && digits.size() != 64)
      continue;
    std::vector<unsigned char> rows;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
      rows.push_back(static_cast<unsigned char>(
          strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
    glyphs[code] = rows;
  }
  return glyphs;
}

struct Glyph {
  std::vector<unsigned char> rows; // 16
  unsigned unicode;                // 0: none
};

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: make_console_font OUTPUT UNIFONT.hex "
                    "JAPANESE.hex\n");
    return 2;
  }
  std::vector<Glyph> glyphs(512);
  // Shift-JIS code and the code point of its left half.
  std::vector<std::pair<unsigned, unsigned>> full_width;
  bool have_font = strcmp(argv[2], "-") != 0;
  if (have_font) {
    std::map<unsigned, std::vector<unsigned char>> unifont = read_hex(argv[2]);
    std::map<unsigned, std::vector<unsigned char>> japanese =
        strcmp(argv[3], "-") != 0
            ? read_hex(argv[3])
            : std::map<unsigned, std::vector<unsigned char>>();
    if (unifont.empty()) {
      fprintf(stderr, "make_console_font: no glyphs in %s\n", argv[2]);
      return 1;
    }
    auto place = [&](unsigned index, unsigned code) {
      auto found = unifont.find(code);
      if (found == unifont.end() || found->second.size() != 16)
        return false;
      glyphs[index] = {found->second, code};
      return true;
    };
    // ASCII and Latin-1 where their codes stand, as in most console fonts,
    // so that what the screen already shows of them stays readable; the
    // replacement character and the half-width katakana in the rest.
    for (unsigned code = 0x20; code <= 0x7e; ++code)
      place(code, code);
    for (unsigned code = 0xa0; code <= 0xff; ++code)
      place(code, code);
    std::vector<unsigned> free_places;
    for (unsigned index = 0; index < 0x20; ++index)
      free_places.push_back(index);
    for (unsigned index = 0x7f; index < 0xa0; ++index)
      free_places.push_back(index);
    size_t next_free = 0;
    place(free_places[next_free++], 0xfffd);
    for (unsigned code = 0xff61; code <= 0xff9f; ++code)
      if (place(free_places[next_free], code))
        ++next_free;

    unsigned next_half = 256;
    for (const OwnCharacter &character : OWN_CHARACTERS) {
      unsigned code = character.unicode;
      auto found = japanese.find(code);
      if (found == japanese.end() || found->second.size() != 32)
        found = unifont.find(code);
      // One drawn in a single column is left as it is written today.
      if (found == unifont.end() || found->second.size() != 32)
        continue;
      if (next_half + 2 > glyphs.size()) {
        fprintf(stderr, "make_console_font: too many characters\n");
        return 1;
      }
      std::vector<unsigned char> left, right;
      for (size_t row = 0; row < 16; ++row) {
        left.push_back(found->second[2 * row]);
        right.push_back(found->second[2 * row + 1]);
      }
      unsigned left_code = FIRST_PRIVATE_USE + (next_half - 256);
      glyphs[next_half] = {left, left_code};
      glyphs[next_half + 1] = {right, left_code + 1};
      full_width.emplace_back(character.shift_jis, left_code);
      next_half += 2;
    }
  }

  FILE *out = fopen(argv[1], "w");
  if (out == nullptr) {
    perror(argv[1]);
    return 1;
  }
  fprintf(out, "// Generated by make_console_font from GNU Unifont's glyphs: "
               "do not edit.\n#include \"console_font.h\"\n\n");
  // Only the glyphs that draw something, in the order of the map, each as
  // the span of its rows that is not blank and those rows; the programs lay
  // them out as the console takes them.
  fprintf(out, "const unsigned char CONSOLE_FONT_ROWS[] = {\n");
  int map_count = 0;
  for (const Glyph &glyph : glyphs) {
    if (glyph.unicode == 0)
      continue;
    unsigned first = 16, last = 0;
    for (unsigned row = 0; row < 16 && row < glyph.rows.size(); ++row)
      if (glyph.rows[row] != 0) {
        first = first == 16 ? row : first;
        last = row;
      }
    if (first == 16) {
      fprintf(out, "0x%x,\n", CONSOLE_FONT_BLANK);
    } else {
      fprintf(out, "0x%x,", first << 4 | last);
      for (unsigned row = first; row <= last; ++row)
        fprintf(out, "%u,", glyph.rows[row]);
      fprintf(out, "\n");
    }
    ++map_count;
  }
  if (map_count == 0)
    fprintf(out, "0\n");
  // The map in runs of code points drawn by glyphs that follow each other.
  fprintf(out, "};\n\nconst ConsoleFontRun CONSOLE_FONT_RUNS[] = {\n");
  int run_count = 0;
  for (size_t index = 0; index < glyphs.size();) {
    if (glyphs[index].unicode == 0) {
      ++index;
      continue;
    }
    size_t end = index + 1;
    while (end < glyphs.size() && glyphs[end].unicode != 0 &&
           glyphs[end].unicode == glyphs[index].unicode + (end - index))
      ++end;
    fprintf(out, "{0x%x, %zu, %zu},\n", glyphs[index].unicode, index,
            end - index);
    ++run_count;
    index = end;
  }
  if (run_count == 0)
    fprintf(out, "{0, 0, 0}\n");
  fprintf(out, "};\nconst int CONSOLE_FONT_RUN_COUNT = %d;\n", run_count);
  fprintf(out, "const int CONSOLE_FONT_MAP_COUNT = %d;\n\n", map_count);
  fprintf(out, "const ConsoleFontCharacter CONSOLE_FONT_CHARACTERS[] = {\n");
  for (const auto &[shift_jis, left] : full_width)
    fprintf(out, "{0x%x, 0x%x},\n", shift_jis, left);
  if (full_width.empty())
    fprintf(out, "{0, 0}\n");
  fprintf(out, "};\nconst int CONSOLE_FONT_CHARACTER_COUNT = %zu;\n",
          full_width.size());
  return fclose(out) == 0 ? 0 : 1;
}
