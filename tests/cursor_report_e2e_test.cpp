// The programs on terminals that draw Greek, Cyrillic, ○ × ※ one column
// wide and on terminals that draw them two: the first such character typed
// asks the terminal where its cursor went (ESC "[6n"), and the line counts
// them as the answer says. The terminal side here answers as such a
// terminal would, from a model of its screen fed with what the program
// wrote.
#include <chrono>
#include <string>
#include <vector>

#include "model_terminal.h"
#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 13:14:15 UTC.
const std::string NOW = std::to_string(utc(1990, 3, 15, 13, 14, 15)) + ".0";
const std::string QUESTION = "\x1b[6n";
const std::string SHOWN = "現在の日付は 1990-03-15 (木)";
const std::string PROMPT = "日付を入力してください(年-月-日): ";
const int PROMPT_COLUMNS = 34;
const std::string RUB_OUT_TWO = "\x1b[1D\x1b[1D  \x1b[1D\x1b[1D";

std::string set_to(int year, int month, int day) {
  return std::to_string(utc(year, month, day, 13, 14, 15)) + ".000000000\n";
}

struct TerminalKind {
  const char *name;
  const char *locale;
  int columns; // how wide it draws the characters of disputed width
};

void PrintTo(const TerminalKind &kind, std::ostream *out) { *out << kind.name; }

class AnsweringTerminal : public CommandRun,
                          public ::testing::WithParamInterface<TerminalKind> {
protected:
  bool utf8() const { return std::string(GetParam().locale) == "C.UTF-8"; }

  // A text spelt in UTF-8, in the terminal's set.
  std::string in_set(const std::string &text) const {
    return utf8() ? text : sjis(text);
  }

  // Starts askdate in a window width columns wide.
  void start_askdate(int width) {
    Options options;
    options.locale = GetParam().locale;
    start("/bin/sh",
          {"-c", "stty cols " + std::to_string(width) +
                     " && exec " ASKDATE_PROGRAM " /20"},
          NOW, options);
  }

  // The terminal's screen after what the program wrote so far.
  ModelTerminal terminal(int width) const {
    ModelTerminal model{width, false, {}};
    model.ambiguous_columns = GetParam().columns;
    model.feed(utf8() ? sjis(session.output()) : session.output());
    return model;
  }

  std::vector<std::string> rows(const std::vector<std::string> &utf8_rows) {
    std::vector<std::string> shown;
    shown.reserve(utf8_rows.size());
    for (const std::string &row : utf8_rows)
      shown.push_back(sjis(row));
    return shown;
  }

  // Waits for the question and answers it with where the terminal's cursor
  // stands, the keys before and after typed in the same write.
  void answer_question(int width, const std::string &before = "",
                       const std::string &after = "") {
    ASSERT_TRUE(session.read_until(QUESTION))
        << "never asked; the screen: "
        << ::testing::PrintToString(session.output());
    ModelTerminal model = terminal(width);
    session.type(before + "\x1b[" + std::to_string(model.row + 1) + ";" +
                 std::to_string(model.column + 1) + "R" + after);
  }
};

// The letters stand side by side with no gap, the cursor right after them,
// and the Backspaces take them whole. The keys typed before the answer and
// after it are kept in their order, and nothing else becomes a key: a line
// typed and killed first has filled the keys read with bytes of its own.
TEST_P(AnsweringTerminal, ShowsNoGapAfterTheLetters) {
  int columns = GetParam().columns;
  start_askdate(80);
  answer("): ", in_set("2026-12-31 23:59:59\x15"
                       "1990-3-1○"));
  answer_question(80, in_set("×"), in_set("α"));
  ASSERT_TRUE(session.read_until(in_set("×α")));
  ASSERT_TRUE(session.wait_until_reading_keys());
  ModelTerminal model = terminal(80);
  EXPECT_EQ(model.screen(), rows({SHOWN, PROMPT + "1990-3-1○×α"}));
  EXPECT_EQ(model.column, PROMPT_COLUMNS + 8 + 3 * columns);
  EXPECT_FALSE(model.pending);
  session.type("\b\b\b6\r");
  finish();
  EXPECT_EQ(terminal(80).screen(), rows({SHOWN, PROMPT + "1990-3-16"}));
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_EQ(session.error_output(), "");
}

// In a window 40 columns wide the letter typed into the last column stays
// there on a terminal that draws it in one, and starts the next row on one
// that draws it in two; rubbed out, the line goes on over the wrap.
TEST_P(AnsweringTerminal, TakesTheLastColumnAsTheTerminalDoes) {
  int columns = GetParam().columns;
  start_askdate(40);
  answer("): ", in_set("α\b1990-α"));
  answer_question(40);
  // Two columns wide, a blank goes into the last column before it.
  ASSERT_TRUE(session.read_until(in_set("1990-")));
  ASSERT_TRUE(session.read_until(in_set("α")));
  ASSERT_TRUE(session.wait_until_reading_keys());
  ModelTerminal model = terminal(40);
  if (columns == 1) {
    EXPECT_EQ(model.screen(), rows({SHOWN, PROMPT + "1990-α"}));
    EXPECT_EQ(model.column, 39);
    EXPECT_TRUE(model.pending);
  } else {
    EXPECT_EQ(model.screen(), rows({SHOWN, PROMPT + "1990-", "α"}));
    EXPECT_EQ(model.column, 2);
  }
  session.type("\b\b-3-16\r");
  finish();
  EXPECT_EQ(terminal(40).screen(), rows({SHOWN, PROMPT + "1990-3", "-16"}));
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
  EXPECT_EQ(session.exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AnsweringTerminal,
    ::testing::Values(TerminalKind{"Utf8OneColumn", "C.UTF-8", 1},
                      TerminalKind{"Utf8TwoColumns", "C.UTF-8", 2},
                      TerminalKind{"ShiftJisOneColumn", "ja_JP.SJIS", 1},
                      TerminalKind{"ShiftJisTwoColumns", "ja_JP.SJIS", 2}),
    [](const ::testing::TestParamInfo<TerminalKind> &info) {
      return std::string(info.param.name);
    });

// A terminal that never answers: the letter placed as without the
// question, which is asked once, and the keys and the time limit as they
// were.
class SilentTerminal : public CommandRun {
protected:
  void start_askdate(const std::string &locale, const std::string &limit) {
    Options options;
    options.locale = locale;
    start(ASKDATE_PROGRAM, {limit}, NOW, options);
  }
};

// The letter and the question, then the letter's columns blanked and the
// cursor back for the echo: 34 columns of prompt, 8 of "1990-3-1".
const std::string ASKED = QUESTION + "\x1b[43G  \x1b[43G";

TEST_F(SilentTerminal, Utf8KeepsTheMoveAfterTheLetter) {
  start_askdate("C.UTF-8", "/20");
  answer("): ", "1990-3-1α\b6\r");
  finish();
  EXPECT_EQ(session.output(), SHOWN + " \r\n" + PROMPT + "1990-3-1α" + ASKED +
                                  "α\x1b[45G" + RUB_OUT_TWO + "6\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

TEST_F(SilentTerminal, ShiftJisKeepsTheLetterAsAKanji) {
  start_askdate("ja_JP.SJIS", "/20");
  answer("): ", sjis("1990-3-1α\b6α\b\r"));
  finish();
  EXPECT_EQ(session.output(), sjis(SHOWN + " \r\n" + PROMPT + "1990-3-1α") +
                                  ASKED + sjis("α") + RUB_OUT_TWO + "6" +
                                  sjis("α") + RUB_OUT_TWO + "\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// The wait for the answer comes before the invalid answer is told; the
// question after it has its whole limit and ends by itself.
TEST_F(SilentTerminal, TheNextQuestionHasItsTimeLimit) {
  start_askdate("C.UTF-8", "/2");
  answer("): ", "1990-2-30α\r");
  // Well above the wait and a two-second limit, well below the default.
  finish(std::chrono::seconds(8));
  EXPECT_EQ(session.output(),
            SHOWN + " \r\n" + PROMPT + "1990-2-30α" + QUESTION +
                "\x1b[44G  \x1b[44Gα\x1b[46G\r\n無効な日付の指定です.\r\n" +
                PROMPT + "\r\n");
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(session.exit_status(), 0);
}

} // namespace
