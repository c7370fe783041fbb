// What the unit tests of the line input and of both commands share: a fresh
// fake system for each test, and a command run with its arguments.
#ifndef TESTS_FAKE_FIXTURE_H
#define TESTS_FAKE_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_system_services.h"
#include "question.h"

class FakeSystemTest : public ::testing::Test {
protected:
  void SetUp() override { fake_reset(); }
  // A routine that waited for a key with nothing left to come would have
  // waited for ever.
  void TearDown() override { EXPECT_FALSE(fake.stalled); }

  // Runs a command's question with the arguments after the program's name.
  static int run_question(const Question &question,
                          const std::vector<const char *> &arguments) {
    std::vector<char *> argv = {const_cast<char *>("command")};
    for (const char *a : arguments)
      argv.push_back(const_cast<char *>(a));
    argv.push_back(nullptr);
    return ask_question(question, static_cast<int>(argv.size()) - 1,
                        argv.data());
  }

  // Answers once, then Enter on an empty line: the answer must draw the
  // invalid-entry text and the question again, and set nothing.
  static void expect_refused(const Question &question, const char *answer) {
    fake_reset();
    fake_type(std::string(answer) + "\r\r");
    EXPECT_EQ(run_question(question, {}), 0) << answer;
    EXPECT_TRUE(fake.dates_set.empty() && fake.times_set.empty()) << answer;
    std::string tail =
        std::string(question.invalid_entry) + question.prompt + "\n";
    EXPECT_EQ(fake.output.substr(fake.output.size() -
                                 std::min(tail.size(), fake.output.size())),
              tail)
        << answer;
  }
};

// The one record set; a failure when there was not exactly one.
template <typename Record>
Record the_one_set(const std::vector<Record> &records) {
  EXPECT_EQ(records.size(), 1u);
  return records.empty() ? Record{} : records[0];
}

// The unit tests of one command's question.
template <const Question &QUESTION> class QuestionTest : public FakeSystemTest {
protected:
  static int run(const std::vector<const char *> &arguments = {}) {
    return run_question(QUESTION, arguments);
  }
  static void expect_refused(const char *answer) {
    FakeSystemTest::expect_refused(QUESTION, answer);
  }
  // The set finds that the local clock never shows the answer: it must
  // draw the invalid-entry text and the question again, and no report.
  static void expect_no_such_local_time(const char *answer) {
    fake_reset();
    fake.set_error = NO_SUCH_LOCAL_TIME;
    fake_type(std::string(answer) + "\r\r");
    EXPECT_EQ(run(), 0) << answer;
    EXPECT_EQ(fake.output.substr(fake.output.find(answer)),
              answer + std::string(QUESTION.invalid_entry) + QUESTION.prompt +
                  "\n");
    EXPECT_EQ(fake.failures, "");
  }
  // Answers once: the answer must be taken without the invalid-entry text.
  static void answer_once(const char *answer) {
    fake_reset();
    fake_type(std::string(answer) + "\r");
    EXPECT_EQ(run(), 0) << answer;
    EXPECT_EQ(fake.output.find(QUESTION.invalid_entry), std::string::npos)
        << answer;
  }
};

#endif
