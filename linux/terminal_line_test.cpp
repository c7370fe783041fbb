#include "terminal_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_terminal.h"

namespace {

// What the terminal gets for the commands' text in a window of width.
std::string placed(TerminalLine &line, const std::string &text) {
  std::string out;
  for (const char *p = text.c_str(); *p != 0;) {
    char bytes[TERMINAL_LINE_OUTPUT_ROOM];
    int consumed = 0;
    int count = place_terminal_text(line, p, consumed, bytes);
    EXPECT_GT(consumed, 0);
    out.append(bytes, static_cast<size_t>(count));
    p += consumed;
  }
  return out;
}

const std::string LEFT = "\x1b[1D";
const std::string RUB = LEFT + " " + LEFT;
const std::string RUB_TWO = LEFT + LEFT + "  " + LEFT + LEFT;
const std::string KANJI = "\x93\xfa"; // 日

TEST(TerminalLine, KeepsTheScreenTrueOverTheWrap) {
  struct Case {
    const char *name;
    int width;
    std::string text; // as the commands write it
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
    for (bool tmux : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (tmux ? " (tmux)" : " (xterm)"));
      TerminalLine line = {};
      set_terminal_width(line, c.width);
      ModelTerminal terminal{c.width, tmux, {}};
      terminal.feed(placed(line, c.text));
      EXPECT_EQ(terminal.screen(), c.screen);
      EXPECT_EQ(terminal.row, c.row);
      EXPECT_EQ(terminal.column, c.column);
      EXPECT_FALSE(terminal.pending && c.column < c.width - 1);
    }
  }
}

TEST(TerminalLine, LeavesALineWithinTheWindowAsItIs) {
  TerminalLine line = {};
  set_terminal_width(line, 80);
  std::string text = "prompt: 12" + KANJI + RUB_TWO + RUB + "3\r\n" + RUB;
  EXPECT_EQ(placed(line, text), text);
  // With the width unknown, every move is passed on.
  TerminalLine unknown = {};
  text = std::string(100, 'x') + RUB;
  EXPECT_EQ(placed(unknown, text), text);
}

TEST(TerminalLine, GivesTheLineUpToTheCursor) {
  TerminalLine line = {};
  set_terminal_width(line, 10);
  EXPECT_FALSE(terminal_line_used(line));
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
  set_terminal_width(line, 10);
  // The terminal puts the line into the narrower window as if written there.
  ModelTerminal terminal{10, false, {}};
  terminal.feed(before);
  terminal.feed(placed(line, RUB + RUB + RUB));
  EXPECT_EQ(terminal.screen(), (std::vector<std::string>{"012345678"}));
}

} // namespace
