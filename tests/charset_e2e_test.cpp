// The programs on terminals that speak UTF-8 or Shift-JIS.
#include <iconv.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 13:14:15 UTC.
const std::string NOW = std::to_string(utc(1990, 3, 15, 13, 14, 15)) + ".0";
const std::string RUB_OUT = "\x1b[1D \x1b[1D";
// A double-byte character is rubbed out whole: both its columns.
const std::string RUB_OUT_TWO = "\x1b[1D\x1b[1D  \x1b[1D\x1b[1D";

std::string set_to(int year, int month, int day) {
  return std::to_string(utc(year, month, day, 13, 14, 15)) + ".000000000\n";
}

class Utf8Terminal : public CommandRun {
protected:
  void start_askdate() {
    Options options;
    options.locale = "C.UTF-8";
    start(ASKDATE_PROGRAM, {}, NOW, options);
  }
};

TEST_F(Utf8Terminal, ShowsTheTextsAndTakesTypedJapanese) {
  start_askdate();
  // A double-byte character typed, echoed, and rubbed out whole by one
  // Backspace (the second finds the line empty), then an invalid and a
  // valid answer.
  answer("): ", "日");
  ASSERT_TRUE(session.read_until("日"));
  session.type("\x7f\x7f"
               "1990-2-30\r");
  answer("): ", "1990-3-16\r");
  finish();
  EXPECT_EQ(session.output(),
            "現在の日付は 1990-03-15 (木) \r\n"
            "日付を入力してください(年-月-日): 日" +
                RUB_OUT_TWO +
                "1990-2-30\r\n無効な日付の指定です.\r\n"
                "日付を入力してください(年-月-日): 1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
  EXPECT_EQ(session.exit_status(), 0);
}

TEST_F(Utf8Terminal, DropsWhatShiftJisLacksAndMalformedBytes) {
  start_askdate();
  // An emoji, a stray continuation byte and a broken-off lead byte show
  // nothing and store nothing, so Enter finds an empty line.
  answer("): ", "😀\x80\xe6");
  session.type("\r");
  finish();
  EXPECT_EQ(session.output(), "現在の日付は 1990-03-15 (木) \r\n"
                              "日付を入力してください(年-月-日): \r\n");
  EXPECT_EQ(recorded(), "");
}

// The first key alone a stray continuation byte: the converter of keys,
// which waits for a key beyond ASCII, drops it as any later one.
TEST_F(Utf8Terminal, StrayByteAsTheFirstKeyShowsNothing) {
  start_askdate();
  answer("): ", "\x80\r");
  finish();
  EXPECT_EQ(session.output(), "現在の日付は 1990-03-15 (木) \r\n"
                              "日付を入力してください(年-月-日): \r\n");
  EXPECT_EQ(recorded(), "");
}

TEST_F(Utf8Terminal, HalfWidthKatakanaIsOneByteAndOneRubOut) {
  start_askdate();
  answer("): ", "ｱ\x7f"
                "1990-3-16\r");
  finish();
  EXPECT_EQ(session.output(), "現在の日付は 1990-03-15 (木) \r\n"
                              "日付を入力してください(年-月-日): ｱ" +
                                  RUB_OUT + "1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

TEST_F(Utf8Terminal, AsktimeToo) {
  Options options;
  options.locale = "C.UTF-8";
  start(ASKTIME_PROGRAM, {}, NOW, options);
  answer(": ", "24:00\r");
  answer(": ", "\r");
  finish();
  EXPECT_EQ(session.output(), "現在の時刻は  13:14:15.00 \r\n"
                              "時刻を入力してください: 24:00\r\n"
                              "無効な時刻の指定です.\r\n"
                              "時刻を入力してください: \r\n");
}

// Whether the process has a CP932 converter module of the C library
// mapped, as /proc shows it.
bool cp932_mapped(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/CP932.so") != std::string::npos)
      return true;
  return false;
}

// A terminal taken for UTF-8 is written the commands' own texts, in every
// weekday's current line too, without the CP932 converter: a start to the
// prompt loads no more than date's, nor does a typed digit. A typed kanji
// then loads it, and its echo is right.
struct NoConverterCase {
  const char *locale;
  const char *program;
  const char *prompt_end;
  int day; // of March 1990; the 11th was a Sunday
};

void PrintTo(const NoConverterCase &run, std::ostream *out) {
  const char *name = strrchr(run.program, '/');
  *out << run.locale << " " << (name != nullptr ? name + 1 : run.program) << " "
       << run.day;
}

class PromptWithoutConverter
    : public CommandRun,
      public ::testing::WithParamInterface<NoConverterCase> {};

TEST_P(PromptWithoutConverter, LoadsItForAKanjiOnly) {
  Options options;
  options.locale = GetParam().locale;
  start(GetParam().program, {},
        std::to_string(utc(1990, 3, GetParam().day, 13, 14, 15)) + ".0",
        options);
  answer(GetParam().prompt_end, "");
  ASSERT_NE(session.output().find("\xe7\x8f\xbe\xe5\x9c\xa8"), // 現在
            std::string::npos)
      << session.output();
  EXPECT_FALSE(cp932_mapped(session.pid()))
      << "the CP932 converter is loaded at the prompt";
  session.type("1");
  ASSERT_TRUE(session.read_until("1"));
  EXPECT_FALSE(cp932_mapped(session.pid()))
      << "the CP932 converter is loaded for a digit";
  // 亜 is in none of the commands' texts.
  session.type("亜");
  ASSERT_TRUE(session.read_until("亜"));
  EXPECT_TRUE(cp932_mapped(session.pid()));
  session.type("\x7f\x7f\r");
  finish();
  std::string output = session.output();
  std::string end = ": 1亜" + RUB_OUT_TWO + RUB_OUT + "\r\n";
  EXPECT_EQ(output.substr(output.size() - std::min(output.size(), end.size())),
            end);
  EXPECT_EQ(recorded(), "");
}

std::vector<NoConverterCase> no_converter_cases() {
  std::vector<NoConverterCase> cases;
  for (const char *locale : {"C", "C.UTF-8"}) {
    for (int day = 11; day <= 17; ++day)
      cases.push_back({locale, ASKDATE_PROGRAM, "): ", day});
    cases.push_back({locale, ASKTIME_PROGRAM, "\xe3\x81\x84: ", 15}); // い:
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Locales, PromptWithoutConverter,
                         ::testing::ValuesIn(no_converter_cases()));

// Whether the process is in a write, its output held back by the terminal,
// as /proc shows its system call (1: write on x86-64, 4 on i386).
bool writing(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  call >> number;
  return number == 1 || number == 4;
}

// The usage is ASCII in every set that keeps ASCII's bytes: it loads no
// converter module, UTF-8's, EUC-JP's or CP932's. Seen while its write waits
// for a terminal whose output is held back.
class UsageWithoutConverter
    : public CommandRun,
      public ::testing::WithParamInterface<const char *> {};

TEST_P(UsageWithoutConverter, LoadsNone) {
  Options options;
  options.locale = GetParam();
  start("/bin/sh", {"-c", "sleep 0.3; exec \"$0\" --help", ASKDATE_PROGRAM},
        NOW, options);
  ASSERT_TRUE(session.hold_output(true));
  bool held = false;
  for (int i = 0; i < 1000 && !held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    char exe[4096] = {0};
    std::string link = "/proc/" + std::to_string(session.pid()) + "/exe";
    ssize_t length = readlink(link.c_str(), exe, sizeof exe - 1);
    held = length > 0 &&
           std::string(exe, static_cast<size_t>(length)) == ASKDATE_PROGRAM &&
           writing(session.pid());
  }
  ASSERT_TRUE(held) << "the usage was never seen waiting to be written";
  std::ifstream maps("/proc/" + std::to_string(session.pid()) + "/maps");
  std::string line, converters;
  while (std::getline(maps, line))
    if (line.find("/gconv/") != std::string::npos && line.size() > 3 &&
        line.compare(line.size() - 3, 3, ".so") == 0)
      converters += line + "\n";
  EXPECT_EQ(converters, "") << "a converter is loaded for the usage";
  ASSERT_TRUE(session.hold_output(false));
  finish();
  EXPECT_EQ(session.exit_status(), 0);
  EXPECT_NE(session.output().find("Usage: askdate"), std::string::npos)
      << session.output();
}

INSTANTIATE_TEST_SUITE_P(Locales, UsageWithoutConverter,
                         ::testing::Values("C", "C.UTF-8", "xx_XX.EUC-JP"));

// The UTF-8 text in another character set.
std::string in_set(const char *charset, const std::string &text) {
  iconv_t converter = iconv_open(charset, "UTF-8");
  std::string converted(text.size() * 4, '\0');
  char *in = const_cast<char *>(text.data());
  size_t in_left = text.size();
  char *out = converted.data();
  size_t out_left = converted.size();
  iconv(converter, &in, &in_left, &out, &out_left);
  iconv_close(converter);
  converted.resize(converted.size() - out_left);
  return converted;
}

// Terminals whose set lacks characters of the other side: such a character
// leaves nothing behind, even where its last byte alone would be a letter
// or a digit.
class TerminalOfAnotherSet : public CommandRun {
protected:
  void run(const std::string &locale, const std::string &keys) {
    Options options;
    options.locale = locale;
    start(ASKDATE_PROGRAM, {}, NOW, options);
    answer(": ", keys);
    finish();
  }
};

TEST_F(TerminalOfAnotherSet, TypedCharacterShiftJisLacks) {
  // "À" in GB18030 is 81 30 86 38; alone, its last byte is an "8".
  run("zh_CN.GB18030", "1990-3-1\x81\x30\x86\x38\r");
  EXPECT_EQ(session.output(),
            in_set("GB18030",
                   "現在の日付は 1990-03-15 (木) \r\n"
                   "日付を入力してください(年-月-日): 1990-3-1\r\n"));
  EXPECT_EQ(recorded(), set_to(1990, 3, 1));
}

TEST_F(TerminalOfAnotherSet, TextsInASetWithoutKanji) {
  // 付 in Shift-JIS is 95 74, and 74 alone a "t".
  run("xx.ISO-8859-1", "1990-3-16\r");
  EXPECT_EQ(session.output(), " 1990-03-15 () \r\n(--): 1990-3-16\r\n");
  EXPECT_EQ(recorded(), set_to(1990, 3, 16));
}

// Keys that Shift-JIS has but the terminal's set cannot show again: the
// echo would show nothing while the character is stored, and Backspace
// would then take it unseen. Such a key is dropped as it is typed, so "12",
// the key, Backspace and Enter give 1, that is 01:00:00.
struct UnshownKey {
  const char *locale;
  const char *key;
};

void PrintTo(const UnshownKey &key, std::ostream *out) { *out << key.locale; }

class KeyTheTerminalCannotShow
    : public CommandRun,
      public ::testing::WithParamInterface<UnshownKey> {};

TEST_P(KeyTheTerminalCannotShow, IsNotStored) {
  Options options;
  options.locale = GetParam().locale;
  start(ASKTIME_PROGRAM, {}, NOW, options);
  answer(": ", std::string("12") + GetParam().key + "\x7f\r");
  finish();
  // The prompt's Japanese is lost in a set without it; the answer is not.
  std::string answer_line = ": 12" + RUB_OUT + "\r\n";
  std::string output = session.output();
  EXPECT_EQ(output.substr(output.size() -
                          std::min(output.size(), answer_line.size())),
            answer_line);
  EXPECT_EQ(recorded(),
            std::to_string(utc(1990, 3, 15, 1, 0, 0)) + ".000000000\n");
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTheTerminalCannotShow,
    ::testing::Values(UnshownKey{"ja_JP.EUC-JP", "\xa1\xdd"},  // −
                      UnshownKey{"ja_JP.EUC-JP", "\xa1\xf1"},  // ¢
                      UnshownKey{"ja_JP.EUC-JP", "\xa1\xf2"},  // £
                      UnshownKey{"ja_JP.EUC-JP", "\xa2\xcc"},  // ¬
                      UnshownKey{"ja_JP.EUC-JP", "\xa1\xc2"},  // ‖
                      UnshownKey{"en_GB.ISO-8859-1", "\xa3"},  // £
                      UnshownKey{"en_US.ISO-8859-1", "\xa2"},  // ¢
                      UnshownKey{"de_DE.ISO-8859-1", "\xac"},  // ¬
                      UnshownKey{"fr_FR.ISO-8859-15", "\xa3"}, // £
                      UnshownKey{"fr_FR.ISO-8859-15", "\xac"}, // ¬
                      UnshownKey{"zh_TW.BIG5", "\xa1\x58"}));  // —

// A Shift-JIS locale passes the bytes as they stand, installed or not, and
// so does a character set that the system has no converter for or that
// does not keep ASCII's bytes.
class ShiftJisTerminal : public CommandRun,
                         public ::testing::WithParamInterface<const char *> {};

TEST_P(ShiftJisTerminal, PassesTheBytes) {
  Options options;
  options.locale = GetParam();
  start(ASKDATE_PROGRAM, {}, NOW, options);
  answer(sjis("日): "), "\x93\xfa\b\b\r");
  finish();
  EXPECT_EQ(session.output(), sjis("現在の日付は 1990-03-15 (木) \r\n"
                                   "日付を入力してください(年-月-日): 日") +
                                  RUB_OUT_TWO + "\r\n");
}

// Such a terminal is asked how wide it draws a Greek letter (the letter,
// ESC "[6n", then blanked for the echo). Unanswered, it is taken to draw
// every double-byte character two columns wide, the letter as a kanji: its
// echo has no moves of the cursor.
TEST_P(ShiftJisTerminal, EchoesAGreekLetterAsItStands) {
  Options options;
  options.locale = GetParam();
  start(ASKDATE_PROGRAM, {}, NOW, options);
  answer(sjis("日): "), "\x83\xbf\b\r");
  finish();
  EXPECT_EQ(session.output(), sjis("現在の日付は 1990-03-15 (木) \r\n"
                                   "日付を入力してください(年-月-日): ") +
                                  "\x83\xbf\x1b[6n\x1b[35G  \x1b[35G"
                                  "\x83\xbf" +
                                  RUB_OUT_TWO + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Locales, ShiftJisTerminal,
                         ::testing::Values("ja_JP.SJIS", "ja_JP.Shift_JIS",
                                           "C.CP932", "ja_JP.NOSUCH",
                                           "xx_XX.UTF-16", "xx.UCS-2LE",
                                           "xx.UCS-4", "xx.UTF-32BE"));

// The sanitizers' options of a sanitized build's test run, for a command
// that starts from an empty environment.
std::string sanitizer_options() {
  std::string options;
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char *value = getenv(name))
      options += std::string(" ") + name + "=" + value;
  return options;
}

// What a person sees: tmux decodes the terminal's UTF-8 into its screen.
TEST(Screen, ShowsTheJapanesePrompt) {
  if (system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "tmux is not installed (Debian package tmux; "
                    "tests/install-deps installs it)";
  char directory[] = "/tmp/askdate-screen-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::string socket = std::string(directory) + "/tmux";
  std::string tmux = "tmux -S " + socket + " -f /dev/null ";
  // The shell in the pane must leave a "$" of the loader's (the 32-bit
  // build's $PLATFORM) for the loader.
  std::string preload;
  for (const char *p = CLOCK_PRELOAD; *p != 0; ++p)
    preload += *p == '$' ? std::string("\\$") : std::string(1, *p);
  std::string command =
      "env -i PATH=/usr/bin:/bin TERM=xterm LC_ALL=C.UTF-8 TZ=UTC "
      "LD_PRELOAD=" +
      preload + sanitizer_options() + " FAKE_CLOCK_NOW=" + NOW +
      " FAKE_CLOCK_RECORD=" + directory +
      "/record " SETPRIV
      " --bounding-set -sys_time --inh-caps -sys_time -- " ASKDATE_PROGRAM
      " /60";
  ASSERT_EQ(system((tmux + "new-session -d -x 80 -y 10 'LANG=C.UTF-8 " +
                    command + "; sleep 60'")
                       .c_str()),
            0)
      << "tmux could not start a session";
  std::string screen;
  for (int i = 0; i < 100; ++i) {
    std::string capture = std::string(directory) + "/screen";
    system((tmux + "capture-pane -p > ").append(capture).c_str());
    FILE *file = fopen(capture.c_str(), "r");
    screen.clear();
    char buffer[4096];
    size_t got;
    while (file != nullptr && (got = fread(buffer, 1, sizeof buffer, file)) > 0)
      screen.append(buffer, got);
    if (file != nullptr)
      fclose(file);
    if (screen.find("日付を入力してください(年-月-日):") != std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  system((tmux + "kill-server").c_str());
  system((std::string("rm -rf ") + directory).c_str());
  EXPECT_NE(screen.find("現在の日付は 1990-03-15 (木)\n"
                        "日付を入力してください(年-月-日):"),
            std::string::npos)
      << screen;
}

} // namespace
