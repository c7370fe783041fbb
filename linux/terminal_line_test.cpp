#include "terminal_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model_terminal.h"

namespace {

// A Greek or Cyrillic letter in Shift-JIS, drawn one column wide by some
// terminals and two by others.
bool disputed(const char *p) {
  // The first byte is the high one: 0x83 0xbf gives 0x83bf, inside the first range below. The
  // casts keep bytes above 0x7f from turning negative where char is signed.
  unsigned code = static_cast<unsigned char>(p[0]) * 256u +
                  static_cast<unsigned char>(p[1]);
  return (code >= 0x839f && code <= 0x83d6) ||
         (code >= 0x8440 && code <= 0x8491);
}

// What the terminal gets for the commands' text in a window of width, the
// Greek and Cyrillic letters taken to be drawn as disputed_drawn says
// (DRAWN_TWO_WIDE: as in a Shift-JIS locale unasked).
std::string placed(TerminalLine &line, const std::string &text,
                   int disputed_drawn = DRAWN_EITHER_WIDE) {
  std::string out;
  for (const char *p = text.c_str(); *p != 0;) {
    char bytes[TERMINAL_LINE_OUTPUT_ROOM];
    int consumed = 0;
    int drawn =
        starts_double_byte(p) && disputed(p) ? disputed_drawn : DRAWN_TWO_WIDE;
    int count = place_terminal_text(line, p, drawn, consumed, bytes);
    EXPECT_GT(consumed, 0);
    out.append(bytes, static_cast<size_t>(count));
    p += consumed;
  }
  return out;
}

const std::string LEFT = "\x1b[1D";
// Steps back, blanks the column and steps back again, so the cursor ends where the erased
// character stood.
const std::string RUB = LEFT + " " + LEFT;
// Each move goes one column, so a double-byte character needs two before the blanks and two after.
const std::string RUB_TWO = LEFT + LEFT + "  " + LEFT + LEFT;
const std::string KANJI = "\x93\xfa"; // 日
const std::string GREEK = "\x83\xbf"; // α

TEST(TerminalLine, KeepsTheScreenTrueOverTheWrap) {
  struct Case {
    const char *name;
    int width;
    std::string text; // as the commands write it
    // Rows are given without the blanks that rubbing out leaves at their ends.
    std::vector<std::string> screen;
    int row, column; // the cursor at the end
  } cases[] = {
      {"rub out in the last column",
       10,
       "0123456789" + RUB,
       {"012345678"},
       0,
       9},
      {"and type there again",
       10,
       "0123456789" + RUB + "X",
       {"012345678X"},
       0,
       9},
      {"back over the wrap",
       10,
       "0123456789AB" + RUB + RUB + RUB + "xyz",
       {"012345678x", "yz"},
       1,
       2},
      {"a double-byte character moved to the next row",
       10,
       "012345678" + KANJI,
       {"012345678", KANJI},
       1,
       2},
      {"typed into the last column after one moved from there",
       10,
       "012345678" + KANJI + RUB_TWO + "x",
       {"012345678x"},
       0,
       9},
      {"rubbed out, and the column before the blank",
       10,
       "012345678" + KANJI + RUB_TWO + RUB + "ab",
       {"01234567ab"},
       0,
       9},
      {"a double-byte character in the last two columns",
       10,
       "01234567" + KANJI + RUB_TWO + "x",
       {"01234567x"},
       0,
       9},
      {"many rows rubbed out",
       5,
       "abcdefghijklm" + RUB + RUB + RUB + RUB + RUB + RUB + RUB + RUB + RUB +
           RUB + RUB + RUB + "Z",
       {"aZ"},
       0,
       2},
      {"two lines",
       6,
       "abcdefg\r\nhijklmn" + RUB + RUB,
       {"abcdef", "g", "hijkl"},
       2,
       5},
  };
  for (const Case &c : cases) {
    // Each case runs on three models: 0 is plain, 1 sets the tmux flag and 2 keeps fillers.
    for (int kind = 0; kind < 3; ++kind) {
      bool tmux = kind == 1, urxvt = kind == 2;
      SCOPED_TRACE(std::string(c.name) + (tmux    ? " (tmux)"
                                          : urxvt ? " (urxvt)"
                                                  : " (xterm)"));
      TerminalLine line = {};
      set_terminal_width(line, c.width);
      ModelTerminal terminal{c.width, tmux, {}};
      terminal.keeps_filler = urxvt;
      // In the first case ten characters leave the cursor in column 9 with the wrap pending. The
      // move left then goes out as ESC [10G, not as the relative move, and the blank written there
      // makes the wrap pending again, so the second move is absolute too.
      terminal.feed(placed(line, c.text));
      EXPECT_EQ(terminal.screen(), c.screen);
      // Counted from the top of the model's screen, whereas the row in TerminalLine starts again
      // at 0 with each new line: "two lines" ends in row 2 here.
      EXPECT_EQ(terminal.row, c.row);
      EXPECT_EQ(terminal.column, c.column);
      // A wrap can be pending only with the cursor in the last column; left over anywhere else, it
      // would put the next character in the wrong row.
      EXPECT_FALSE(terminal.pending && c.column < c.width - 1);
    }
  }
}

// After a character that terminals draw one or two columns wide, the cursor
// goes where the line counts it, whichever way the terminal drew it.
TEST(TerminalLine, KeepsTheScreenTrueWhateverTheWidthOfALetter) {
  struct Case {
    const char *name;
    std::string text;                      // in a window 10 columns wide
    std::vector<std::string> narrow, wide; // the screen as drawn each way
    // One position serves both widths, because the absolute move or the new row after a disputed
    // letter makes the cursor independent of how it was drawn.
    int row, column;
  } cases[] = {
      {"rubbed out",
       "12:3" + GREEK + RUB_TWO + "0",
       {"12:30"},
       {"12:30"},
       0,
       5},
      {"and a character after it",
       "1234567" + GREEK + "x",
       {"1234567" + GREEK + " x"},
       {"1234567" + GREEK + "x"},
       0,
       9},
      {"in the last two columns, the next on the next row",
       "12345678" + GREEK + "x",
       {"12345678" + GREEK, "x"},
       {"12345678" + GREEK, "x"},
       1,
       1},
      {"in the last two columns, rubbed out",
       "12345678" + GREEK + RUB_TWO + "y",
       {"12345678y"},
       {"12345678y"},
       0,
       9},
      {"in the last two columns, and the line ends",
       "12345678" + GREEK + "\r\nz",
       {"12345678" + GREEK, "z"},
       {"12345678" + GREEK, "z"},
       1,
       1},
      {"in the last two columns, and another after it",
       "12345678" + GREEK + GREEK + RUB_TWO + "w",
       {"12345678" + GREEK, "w"},
       {"12345678" + GREEK, "w"},
       1,
       1},
      {"moved from the last column",
       "123456789" + GREEK + "x",
       {"123456789", GREEK + " x"},
       {"123456789", GREEK + "x"},
       1,
       3},
      {"moved, rubbed out, and the column before the blank",
       "123456789" + GREEK + RUB_TWO + RUB + "ab",
       {"12345678ab"},
       {"12345678ab"},
       0,
       9},
  };
  for (const Case &c : cases) {
    for (int columns : {1, 2}) {
      for (bool tmux : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (tmux ? " (tmux, " : " (xterm, ") +
                     std::to_string(columns) + " columns)");
        TerminalLine line = {};
        set_terminal_width(line, 10);
        ModelTerminal terminal{10, tmux, {}};
        terminal.ambiguous_columns = columns;
        // For a letter in the last two columns the line marks its wrap unsure and sends no column
        // move. The x after it is then preceded by a carriage return and line feed, which lead to
        // row 1, column 0 whether or not the model had a wrap pending.
        terminal.feed(placed(line, c.text));
        // In "and a character after it" the letter starts in column 7 and is followed by ESC [10G,
        // so x lands in column 9. A model that draws the letter narrow has nothing in column 8,
        // hence the blank before x.
        EXPECT_EQ(terminal.screen(), columns == 1 ? c.narrow : c.wide);
        EXPECT_EQ(terminal.row, c.row);
        EXPECT_EQ(terminal.column, c.column);
      }
    }
  }
}

// Once the terminal has told how wide it draws such a letter, the line
// counts it so: no gap after it where it takes one column, and the
// Backspace, the wrap and the last column as for any other character.
TEST(TerminalLine, CountsALetterAsTheTerminalSaidItDrawsIt) {
  struct Case {
    const char *name;
    std::string text;                      // in a window 10 columns wide
    std::vector<std::string> narrow, wide; // the screen as drawn each way
  } cases[] = {
      {"a character after it",
       "1234567" + GREEK + "x",
       {"1234567" + GREEK + "x"},
       {"1234567" + GREEK + "x"}},
      {"rubbed out", "12:3" + GREEK + RUB_TWO + "0", {"12:30"}, {"12:30"}},
      {"in the column before the last",
       "12345678" + GREEK + "x",
       {"12345678" + GREEK + "x"},
       {"12345678" + GREEK, "x"}},
      {"in the last column",
       "123456789" + GREEK + "x",
       {"123456789" + GREEK, "x"},
       {"123456789", GREEK + "x"}},
      {"in the last column, rubbed out, and two after",
       "123456789" + GREEK + RUB_TWO + "ab",
       {"123456789a", "b"},
       {"123456789a", "b"}},
      {"back over the wrap",
       "123456789" + GREEK + "x" + RUB + RUB_TWO + "q",
       {"123456789q"},
       {"123456789q"}},
      {"three, two rubbed out",
       "1234567" + GREEK + GREEK + GREEK + RUB_TWO + RUB_TWO + "yz",
       {"1234567" + GREEK + "yz"},
       {"1234567" + GREEK + "y", "z"}},
      {"the whole line rubbed out",
       "ab" + GREEK + GREEK + "c" + RUB + RUB_TWO + RUB_TWO + RUB + RUB + "Z",
       {"Z"},
       {"Z"}},
      {"on two lines",
       GREEK + "\r\n" + GREEK + "x",
       {GREEK, GREEK + "x"},
       {GREEK, GREEK + "x"}},
  };
  for (const Case &c : cases) {
    for (int columns : {1, 2}) {
      for (bool tmux : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + (tmux ? " (tmux, " : " (xterm, ") +
                     std::to_string(columns) + " columns)");
        TerminalLine line = {};
        set_terminal_width(line, 10);
        ModelTerminal terminal{10, tmux, {}};
        terminal.ambiguous_columns = columns;
        terminal.feed(placed(line, c.text,
                             columns == 1 ? DRAWN_ONE_WIDE : DRAWN_TWO_WIDE));
        EXPECT_EQ(terminal.screen(), columns == 1 ? c.narrow : c.wide);
        // The cursor where the line counts it, the line's rows counted
        // from its own start.
        EXPECT_EQ(terminal.row,
                  line.row + std::count(c.text.begin(), c.text.end(), '\n'));
        EXPECT_EQ(terminal.column, line.column);
        EXPECT_EQ(terminal.pending, line.pending_wrap);
      }
    }
  }
}

// Rubbed out from the last column, such a letter takes the cursor out of
// the pending wrap and back over the wrap upwards only: a move down from
// the screen's last row would go nowhere, and the move up after it too far.
TEST(TerminalLine, RubsOutALetterInTheLastColumnWithoutAMoveDown) {
  for (int drawn : {DRAWN_ONE_WIDE, DRAWN_TWO_WIDE}) {
    SCOPED_TRACE(drawn);
    TerminalLine line = {};
    set_terminal_width(line, 10);
    std::string text = "123456789" + GREEK;
    text += RUB_TWO;
    std::string out = placed(line, text, drawn);
    EXPECT_EQ(out.find('B'), std::string::npos) << out;
  }
}

// Where the cursor goes after such a letter tells its width only where it
// stays in the row either way.
TEST(TerminalLine, TellsTheWidthFromTheCursorsColumn) {
  TerminalLine line = {};
  set_terminal_width(line, 10);
  placed(line, "1234567");
  EXPECT_TRUE(width_shows_at_cursor(line));
  EXPECT_EQ(width_from_column(line, 9), DRAWN_ONE_WIDE);
  EXPECT_EQ(width_from_column(line, 10), DRAWN_TWO_WIDE);
  for (int column : {0, 1, 8, 11})
    EXPECT_EQ(width_from_column(line, column), DRAWN_EITHER_WIDE) << column;
  // Drawn two wide from here it would end the row, as one drawn in one
  // column ends it from the last.
  placed(line, "8");
  EXPECT_FALSE(width_shows_at_cursor(line));
  placed(line, "9");
  EXPECT_FALSE(width_shows_at_cursor(line));
  placed(line, "0");
  EXPECT_FALSE(width_shows_at_cursor(line)) << "the wrap pending";
  placed(line, "a");
  EXPECT_TRUE(width_shows_at_cursor(line));
  TerminalLine unknown = {};
  EXPECT_FALSE(width_shows_at_cursor(unknown));
}

TEST(TerminalLine, LeavesALineWithinTheWindowAsItIs) {
  TerminalLine line = {};
  set_terminal_width(line, 80);
  std::string text = "prompt: 12" + KANJI + RUB_TWO + RUB + "3\r\n" + RUB;
  EXPECT_EQ(placed(line, text), text);
  // So too every double-byte character on a Shift-JIS terminal, which draws
  // each two columns wide.
  text = "prompt: 12" + GREEK + RUB_TWO + GREEK + "3\r\n";
  EXPECT_EQ(placed(line, text, DRAWN_TWO_WIDE), text);
  // With the width unknown, every move is passed on.
  TerminalLine unknown = {};
  text = std::string(100, 'x') + RUB;
  EXPECT_EQ(placed(unknown, text), text);
}

TEST(TerminalLine, GivesTheLineUpToTheCursor) {
  TerminalLine line = {};
  set_terminal_width(line, 10);
  EXPECT_FALSE(terminal_line_used(line));
  // The line feed starts the line again, so "old" is forgotten. Rubbing out the 2 brings the
  // cursor from 9 back to 8, just after the double-byte character, and the blank to its right is
  // not part of the text.
  placed(line, "old\nask: 1" + KANJI + "2" + RUB);
  char text[TERMINAL_LINE_COLUMNS + 1];
  terminal_line_text(line, text);
  EXPECT_EQ(std::string(text), "ask: 1" + KANJI);
  EXPECT_TRUE(terminal_line_used(line));
  placed(line, "\n");
  EXPECT_FALSE(terminal_line_used(line));
}

TEST(TerminalLine, FollowsANewWidth) {
  TerminalLine line = {};
  set_terminal_width(line, 80);
  std::string before = placed(line, "0123456789AB");
  // Places the stored columns anew: the cursor, 12 columns from the line start, moves from row 0,
  // column 12 to row 1, column 2.
  set_terminal_width(line, 10);
  // The terminal puts the line into the narrower window as if written there.
  ModelTerminal terminal{10, false, {}};
  terminal.feed(before);
  // The third RUB goes back over the new wrap, from row 1, column 0 to row 0, column 9, which
  // comes out right only if the line was counted again at width 10.
  terminal.feed(placed(line, RUB + RUB + RUB));
  EXPECT_EQ(terminal.screen(), (std::vector<std::string>{"012345678"}));
}

} // namespace
