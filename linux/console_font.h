// The font that the Linux virtual console is given for the questions: 512
// glyphs of 8x16, ASCII and Latin-1 at their own codes, and the two halves
// of each double-byte character of the commands' texts at code points of
// Unicode's Private Use Area, each half one column. The tables are made at
// build time from GNU Unifont (make_console_font.cpp); without Unifont
// they are empty, and the console is written as any other terminal.
#ifndef CONSOLE_FONT_H
#define CONSOLE_FONT_H

const int CONSOLE_FONT_SIZE = 512;
const int CONSOLE_FONT_WIDTH = 8;
const int CONSOLE_FONT_HEIGHT = 16;
// The console's font operations take 32 rows of each glyph.
const int CONSOLE_FONT_STRIDE_ROWS = 32;
const int CONSOLE_FONT_STRIDE = CONSOLE_FONT_STRIDE_ROWS;

// A code point and the glyph that draws it.
struct ConsoleFontCode {
  unsigned unicode;
  unsigned short glyph;
};

// A double-byte character (lead byte * 256 + trail byte) and the code point
// of its left half; its right half is the one after.
struct ConsoleFontCharacter {
  unsigned shift_jis;
  unsigned left_half;
};

extern const unsigned char
    CONSOLE_FONT_GLYPHS[CONSOLE_FONT_SIZE * CONSOLE_FONT_STRIDE];
extern const ConsoleFontCode CONSOLE_FONT_MAP[];
extern const int CONSOLE_FONT_MAP_COUNT;
extern const ConsoleFontCharacter CONSOLE_FONT_CHARACTERS[];
extern const int CONSOLE_FONT_CHARACTER_COUNT;

#endif
