// What both commands do with their command line before the question:
// --help and --version, and every other first argument as a time limit.
#include "question.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "askdate.h"
#include "asktime.h"
#include "fake_fixture.h"

namespace {

class CommandLine : public FakeSystemTest {};

TEST_F(CommandLine, HelpWritesTheTranslatedUsageAndAsksNothing) {
  for (const Question *question : {&DATE_QUESTION, &TIME_QUESTION}) {
    fake_reset();
    std::string usage = question->usage;
    fake.catalogue[usage] = "<usage in the user's language>\n";
    fake_type("\r");
    EXPECT_EQ(run_question(*question, {"--help"}), 0);
    std::string output = fake.output;
    ASSERT_EQ(output.rfind("<usage in the user's language>\n", 0), 0u)
        << output;
    // The shared part tells the option, the keys and the exit status.
    for (const char *told : {"/N, -N", "--version", "Ctrl-C", "Exit status"})
      EXPECT_NE(output.find(told), std::string::npos) << told;
    EXPECT_EQ(output.find(question->prompt), std::string::npos);
    // Whole, in one text: a reader that takes one write sees all of it.
    EXPECT_EQ(fake.texts_written, 1);
    EXPECT_EQ(fake.polls, 0);
    EXPECT_EQ(fake.flushes, 0);
    EXPECT_EQ(fake.console_opens, 1);
    EXPECT_EQ(fake.keyboard_takes, 0);
  }
}

TEST_F(CommandLine, UsageNamesTheCommandAndItsAnswer) {
  EXPECT_EQ(std::string(DATE_QUESTION.usage).rfind("Usage: askdate ", 0), 0u);
  EXPECT_NE(std::string(DATE_QUESTION.usage).find("year-month-day"),
            std::string::npos);
  EXPECT_EQ(std::string(TIME_QUESTION.usage).rfind("Usage: asktime ", 0), 0u);
  EXPECT_NE(std::string(TIME_QUESTION.usage).find("hour:minute:second"),
            std::string::npos);
}

TEST_F(CommandLine, VersionWritesTheNameAndTheProjectVersion) {
  EXPECT_EQ(run_question(DATE_QUESTION, {"--version"}), 0);
  EXPECT_EQ(fake.output, "askdate " ASKDATE_VERSION "\n");
  fake_reset();
  EXPECT_EQ(run_question(TIME_QUESTION, {"--version", "/5"}), 0);
  EXPECT_EQ(fake.output, "asktime " ASKDATE_VERSION "\n");
  EXPECT_EQ(fake.polls, 0);
  EXPECT_EQ(fake.console_opens, 1);
  EXPECT_EQ(fake.keyboard_takes, 0);
}

// The console is opened once and the keyboard taken once, before the
// current value is shown, so that nothing typed early is echoed by the
// terminal.
TEST_F(CommandLine, TheQuestionTakesTheKeyboardOnceBeforeAnythingIsShown) {
  for (const Question *question : {&DATE_QUESTION, &TIME_QUESTION}) {
    fake_reset();
    fake_type("\r");
    EXPECT_EQ(run_question(*question, {"/5"}), 0);
    EXPECT_EQ(fake.console_opens, 1);
    EXPECT_EQ(fake.keyboard_takes, 1);
    EXPECT_EQ(fake.output_when_keyboard_taken, "");
    EXPECT_NE(fake.output.find(question->prompt), std::string::npos);
  }
}

// Only the exact words ask for the usage or the version, and only as the
// first argument; everything else is the time limit as it always was.
TEST_F(CommandLine, EveryOtherArgumentIsTheTimeLimit) {
  struct Case {
    std::vector<const char *> arguments;
    int seconds;
  } cases[] = {
      {{"-5"}, 5},
      {{"/5"}, 5},
      {{"-x"}, 10},
      {{"--5"}, 10},
      {{"--helpx"}, 10},
      {{"-help"}, 10},
      {{"--HELP"}, 10},
      {{"--version=1"}, 10},
      {{"/?"}, 10},
      {{"/3", "--help"}, 3},
      {{"x", "--version"}, 10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    fake_reset();
    fake_pause(60000);
    EXPECT_EQ(run_question(DATE_QUESTION, c.arguments), 0);
    EXPECT_EQ(fake.output.rfind(DATE_QUESTION.prompt),
              fake.output.size() - std::string(DATE_QUESTION.prompt).size() -
                  1);
    EXPECT_EQ(fake.now_ms / 1000, c.seconds);
  }
}

TEST_F(CommandLine, TheQuestionAndItsTextsAreNeverTranslated) {
  fake.catalogue[DATE_QUESTION.prompt] = "translated prompt";
  fake.catalogue[DATE_QUESTION.invalid_entry] = "translated invalid";
  fake_type("x\r\r");
  EXPECT_EQ(run_question(DATE_QUESTION, {}), 0);
  EXPECT_EQ(fake.output.find("translated"), std::string::npos);
}

} // namespace
