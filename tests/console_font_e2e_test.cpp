// The programs on a Linux virtual console, faked on a pseudo-terminal by a
// preload library that answers the console's requests (vt_preload.cpp):
// the console is given the questions' font for the question and its own
// back at the end, and every double-byte character of the texts is
// written as its two halves, one column each. A model of the console's
// screen, fed with what the program wrote, must show the line as the
// line input holds it, with no half apart from the other. A terminal that
// is no virtual console, or one whose font the program may not change,
// gets exactly the bytes it gets without the font.
#include <iconv.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console_font.h"
#include "model_terminal.h"
#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 13:14:15 UTC.
const std::string NOW = std::to_string(utc(1990, 3, 15, 13, 14, 15)) + ".0";

std::string utf8_of_shift_jis(unsigned code) {
  char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xff)};
  char out[8];
  iconv_t converter = iconv_open("UTF-8", "CP932");
  char *in_at = in;
  char *out_at = out;
  size_t in_left = 2, out_left = sizeof out;
  iconv(converter, &in_at, &in_left, &out_at, &out_left);
  iconv_close(converter);
  return std::string(out, sizeof out - out_left);
}

std::string utf8_of(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
  return out;
}

// The left half's code point of a character of the font, or 0.
unsigned left_half(unsigned shift_jis) {
  for (int i = 0; i < CONSOLE_FONT_CHARACTER_COUNT; ++i)
    if (CONSOLE_FONT_CHARACTERS[i].shift_jis == shift_jis)
      return CONSOLE_FONT_CHARACTERS[i].left_half;
  return 0;
}

// The Linux console's screen: one column for each code point written, with
// the wrap pending after the last column as the model has it; a character
// of two columns that is no half (a kanji not written in halves) shows as
// a block.
struct ConsoleScreen {
  ModelTerminal model;
  static constexpr unsigned BLOCK = 0x25a0;

  explicit ConsoleScreen(int width) : model{width, false, {}} {}

  void feed(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r' || c == '\n') {
        if (c == '\r')
          model.column = 0;
        else
          ++model.row;
        model.pending = false;
        ++i;
      } else if (text.compare(i, 3, "\x1b[J") == 0) {
        // Erases from the cursor to the end of the screen.
        for (size_t r = model.row; r < model.cells.size(); ++r)
          for (size_t k = r == static_cast<size_t>(model.row) ? model.column
                                                              : 0;
               k < model.cells[r].size(); ++k)
            model.cells[r][k] = ModelTerminal::BLANK;
        i += 3;
      } else if (c == 27) {
        i = model.control_sequence(text, i);
      } else if (c < 0x80) {
        model.write(c, 1);
        ++i;
      } else {
        int length = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
        unsigned code = c & (0x7f >> length);
        for (int k = 1; k < length; ++k)
          code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += length;
        if (code >= 0xe000 && code < 0xf900)
          model.write(code, 1);
        else
          model.write(BLOCK, 2);
      }
    }
  }

  // The rows in UTF-8: two halves side by side make their character; a
  // half alone shows as "<half>".
  std::vector<std::string> rows() const {
    std::vector<std::string> shown;
    for (const std::vector<unsigned> &line : model.cells) {
      std::string text;
      for (size_t column = 0; column < line.size(); ++column) {
        unsigned cell = line[column];
        if (cell == ModelTerminal::BLANK) {
          text += ' ';
        } else if (cell == ModelTerminal::RIGHT_HALF) {
        } else if (cell == BLOCK) {
          text += "■";
        } else if (cell >= 0xe000) {
          std::string character;
          for (int i = 0; i < CONSOLE_FONT_CHARACTER_COUNT; ++i)
            if (CONSOLE_FONT_CHARACTERS[i].left_half == cell &&
                column + 1 < line.size() && line[column + 1] == cell + 1)
              character =
                  utf8_of_shift_jis(CONSOLE_FONT_CHARACTERS[i].shift_jis);
          if (character.empty()) {
            text += "<half>";
          } else {
            text += character;
            ++column;
          }
        } else {
          text += static_cast<char>(cell);
        }
      }
      text.erase(text.find_last_not_of(' ') + 1);
      shown.push_back(text);
    }
    while (!shown.empty() && shown.back().empty())
      shown.pop_back();
    return shown;
  }
};

// Keys typed at the prompt of askdate, in a window of a given width.
struct ConsoleCase {
  const char *name;
  int width;
  std::vector<std::string> keys; // typed at each prompt in turn
  std::vector<std::string> rows; // the console's screen at the end
};

void PrintTo(const ConsoleCase &c, std::ostream *out) { *out << c.name; }

const char SHOWN[] = "現在の日付は 1990-03-15 (木)";
const char PROMPT[] = "日付を入力してください(年-月-日): ";
const char INVALID[] = "無効な日付の指定です.";

class ConsoleRun : public CommandRun {
protected:
  // The terminal's character set.
  std::string locale = "C.UTF-8";

  // Starts askdate in a window width columns wide, on a console as
  // FAKE_VT says (empty: no console).
  void start_askdate(int width, const std::string &console,
                     const std::string &program = ASKDATE_PROGRAM,
                     const std::string &now = NOW) {
    Options options;
    options.locale = locale;
    options.preload = VT_PRELOAD;
    options.environment.push_back("FAKE_VT_RECORD=" + directory + "/vt");
    if (!console.empty())
      options.environment.push_back("FAKE_VT=" + console);
    start("/bin/sh",
          {"-c", "stty cols " + std::to_string(width) + " && exec " + program +
                     " /20"},
          now, options);
  }

  // Types each prompt's keys once the prompt is shown and the program
  // waits for a key, then waits for the end.
  void type_answers(const std::vector<std::string> &keys,
                    const std::string &prompt_end) {
    for (const std::string &typed : keys) {
      ASSERT_TRUE(session.read_until(prompt_end));
      ASSERT_TRUE(session.wait_until_reading_keys());
      session.type(typed);
    }
    finish();
  }

  std::string vt_record() const {
    std::ifstream in(directory + "/vt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The console's screen as the last answer left it. The rows written are
  // then cleared, since the console's own font cannot draw them: the screen
  // must be blank at the end, with the cursor where the first row began.
  std::vector<std::string> rows_before_clearing(int width) {
    const std::string &output = session.output();
    size_t clearing = output.rfind("\r\x1b[");
    if (clearing == std::string::npos) {
      ADD_FAILURE() << "never cleared: " << ::testing::PrintToString(output);
      return {};
    }
    ConsoleScreen screen(width);
    screen.feed(output.substr(0, clearing));
    std::vector<std::string> rows = screen.rows();
    screen.feed(output.substr(clearing));
    EXPECT_EQ(screen.rows(), std::vector<std::string>())
        << "not cleared: " << ::testing::PrintToString(output);
    EXPECT_EQ(screen.model.row, 0);
    EXPECT_EQ(screen.model.column, 0);
    return rows;
  }

  // The lines of the record: the font and map found read, the questions'
  // font and map set, then those found set again.
  void expect_font_put_back() {
    std::vector<std::string> lines;
    std::stringstream record(vt_record());
    for (std::string line; std::getline(record, line);)
      lines.push_back(line);
    ASSERT_EQ(lines.size(), 6u) << vt_record();
    EXPECT_EQ(lines[0].rfind("got font 8x16 256 ", 0), 0u) << vt_record();
    EXPECT_EQ(lines[1].rfind("got map 257 ", 0), 0u) << vt_record();
    EXPECT_EQ(lines[2].rfind("font 8x16 512 ", 0), 0u) << vt_record();
    EXPECT_EQ(lines[3], "map " + std::to_string(CONSOLE_FONT_MAP_COUNT) + " " +
                            lines[3].substr(lines[3].rfind(' ') + 1));
    EXPECT_EQ(lines[4], lines[0].substr(4)) << "the font found, put back";
    EXPECT_EQ(lines[5], lines[1].substr(4)) << "the map found, put back";
  }
};

class VirtualConsole : public ConsoleRun,
                       public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(VirtualConsole, ShowsTheLineInHalvesAndPutsTheFontBack) {
  if (CONSOLE_FONT_CHARACTER_COUNT == 0)
    GTEST_SKIP() << "built without GNU Unifont (Debian package unifont)";
  const ConsoleCase &c = GetParam();
  start_askdate(c.width, "console");
  type_answers(c.keys, utf8_of(left_half(0x93fa) + 1) + "): ");
  EXPECT_EQ(rows_before_clearing(c.width), c.rows)
      << ::testing::PrintToString(session.output());
  EXPECT_EQ(session.exit_status(), 0);
  expect_font_put_back();
}

INSTANTIATE_TEST_SUITE_P(
    Askdate, VirtualConsole,
    ::testing::Values(
        // A kanji typed, rubbed out whole by one Backspace, then an invalid
        // answer and a valid one.
        ConsoleCase{"BackspaceOverAKanji",
                    80,
                    {"日\x7f"
                     "1990-2-30\r",
                     "1990-3-16\r"},
                    {SHOWN, std::string(PROMPT) + "1990-2-30", INVALID,
                     std::string(PROMPT) + "1990-3-16"}},
        // In 24 columns the prompt's 年 would start in the last column:
        // it starts the next row, both halves together.
        ConsoleCase{"PromptWrapsBeforeAKanji",
                    24,
                    {"1990-3-16\r"},
                    {"現在の日付は 1990-03-15", "(木)",
                     "日付を入力してください(", "年-月-日): 1990-3-16"}},
        // In 35 columns a kanji typed at the last column starts the next
        // row; rubbed out, the answer goes on from the last column.
        ConsoleCase{"KanjiTypedAtTheLastColumn",
                    35,
                    {"日\x7f"
                     "1990-3-16\r"},
                    {SHOWN, std::string(PROMPT) + "1", "990-3-16"}}),
    [](const ::testing::TestParamInfo<ConsoleCase> &info) {
      return std::string(info.param.name);
    });

// Every double-byte character of both commands' texts has its halves in
// the font: none is written otherwise, so none shows as a block.
TEST_F(ConsoleRun, AsktimeWritesEveryCharacterInHalves) {
  if (CONSOLE_FONT_CHARACTER_COUNT == 0)
    GTEST_SKIP() << "built without GNU Unifont (Debian package unifont)";
  start_askdate(80, "console", ASKTIME_PROGRAM);
  type_answers({"25:00\r", "\r"}, ": ");
  EXPECT_EQ(rows_before_clearing(80),
            (std::vector<std::string>{
                "現在の時刻は  13:14:15.00", "時刻を入力してください: 25:00",
                "無効な時刻の指定です.", "時刻を入力してください:"}));
  expect_font_put_back();
}

// Ended by a signal while the question waits, the program puts the
// console's font and map back before it dies.
TEST_F(ConsoleRun, PutsTheFontBackWhenEndedBySignal) {
  if (CONSOLE_FONT_CHARACTER_COUNT == 0)
    GTEST_SKIP() << "built without GNU Unifont (Debian package unifont)";
  start_askdate(80, "console");
  ASSERT_TRUE(session.read_until("): "));
  ASSERT_TRUE(session.wait_until_reading_keys());
  session.send_signal(SIGTERM);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.end_signal(), SIGTERM);
  EXPECT_EQ(
      rows_before_clearing(80),
      (std::vector<std::string>{SHOWN, "日付を入力してください(年-月-日):"}));
  expect_font_put_back();
}

// Each weekday's label, Sunday 11 March 1990 to Saturday the 17th, is in
// the font.
class ConsoleWeekday : public ConsoleRun,
                       public ::testing::WithParamInterface<int> {};

TEST_P(ConsoleWeekday, IsWrittenInHalves) {
  if (CONSOLE_FONT_CHARACTER_COUNT == 0)
    GTEST_SKIP() << "built without GNU Unifont (Debian package unifont)";
  const char *const weekdays[] = {"日", "月", "火", "水", "木", "金", "土"};
  int day = GetParam();
  start_askdate(80, "console", ASKDATE_PROGRAM,
                std::to_string(utc(1990, 3, day, 13, 14, 15)) + ".0");
  type_answers({"\r"}, utf8_of(left_half(0x93fa) + 1) + "): ");
  EXPECT_EQ(
      rows_before_clearing(80),
      (std::vector<std::string>{"現在の日付は 1990-03-" + std::to_string(day) +
                                    " (" + weekdays[day - 11] + ")",
                                "日付を入力してください(年-月-日):"}));
}

INSTANTIATE_TEST_SUITE_P(March1990, ConsoleWeekday, ::testing::Range(11, 18));

// On a terminal that is no virtual console, and on a console whose font
// the program may not change, the bytes are those of any UTF-8 terminal,
// and the console is left as it was.
class NoConsoleFont : public ConsoleRun {
protected:
  void expect_todays_bytes(const std::string &console) {
    bool utf8 = locale == "C.UTF-8";
    start_askdate(80, console);
    type_answers({(utf8 ? "日" : sjis("日")) + "\x7f"
                                               "1990-2-30\r",
                  "\r"},
                 "): ");
    std::string today = "現在の日付は 1990-03-15 (木) \r\n"
                        "日付を入力してください(年-月-日): 日\x1b[1D\x1b[1D  "
                        "\x1b[1D\x1b[1D1990-2-30\r\n無効な日付の指定です.\r\n"
                        "日付を入力してください(年-月-日): \r\n";
    EXPECT_EQ(session.output(), utf8 ? today : sjis(today));
  }
};

TEST_F(NoConsoleFont, OnATerminalThatIsNoConsole) {
  expect_todays_bytes("");
  EXPECT_EQ(vt_record(), "") << "nothing asked of a console";
}

// A console whose set is not UTF-8 could not be sent the halves' code
// points: it keeps its font.
TEST_F(NoConsoleFont, OnAConsoleThatSpeaksShiftJis) {
  locale = "ja_JP.SJIS";
  expect_todays_bytes("console");
  EXPECT_EQ(vt_record(), "") << "nothing asked of the console";
}

TEST_F(NoConsoleFont, OnAConsoleThatRefusesTheFont) {
  expect_todays_bytes("refuse");
  std::string record = vt_record();
  EXPECT_EQ(record.find("\nfont"), std::string::npos) << record;
  EXPECT_EQ(record.find("\nmap"), std::string::npos) << record;
}

} // namespace
