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

// Code points that follow each other drawn by glyphs that follow each
// other: count of them from these.
struct ConsoleFontRun {
  unsigned short unicode;
  unsigned short glyph;
  unsigned short count;
};

// A double-byte character (lead byte * 256 + trail byte) and the code point
// of its left half; its right half is the one after.
struct ConsoleFontCharacter {
  unsigned shift_jis;
  unsigned left_half;
};

// The glyphs that draw something, in the order of their code points in the
// runs, each as one byte, the first row that is not blank times 16 plus the
// last, then those rows; CONSOLE_FONT_BLANK alone for a blank one (a
// space). The rows above and below are blank, and so is every glyph that
// no code point has. So stored, the font takes under a quarter of the room it
// would at the console's stride, in pages that every start maps; it is laid out
// at that stride only when it is given.
const unsigned char CONSOLE_FONT_BLANK = 0xf0;
extern const unsigned char CONSOLE_FONT_ROWS[];
extern const ConsoleFontRun CONSOLE_FONT_RUNS[];
extern const int CONSOLE_FONT_RUN_COUNT;
// The code points of all the runs.
extern const int CONSOLE_FONT_MAP_COUNT;
extern const ConsoleFontCharacter CONSOLE_FONT_CHARACTERS[];
extern const int CONSOLE_FONT_CHARACTER_COUNT;

#endif
