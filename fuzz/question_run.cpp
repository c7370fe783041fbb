/*
 * Turns one input byte into a command-line option, runs the question with it as a program's
 * argument list, and checks the exit status, failures, output and polling that the fake system
 * recorded.
 */
#include "question_run.h"

#include <iterator>
#include <string>

#include "fake_session.h"
#include "fake_system_services.h"

namespace {

const char *const OPTIONS[] = {nullptr, "/1", "-1", "/3",     "-2",  "/0",
                               "-0",    "/",  "x",  "/65537", "/-4", "/10"};

} // namespace

const char *take_option(FuzzBytes &input) {
  return OPTIONS[input.take() % std::size(OPTIONS)];
}

int run_question(const Question &question, const char *option) {
  char name[] = "command";
  char option_text[16] = {};
  // The copy stops at 15 characters and adds no zero; the zero-filled array supplies it.
  if (option != nullptr)
    std::string(option).copy(option_text, sizeof option_text - 1);
  char *argv[] = {name, option == nullptr ? nullptr : option_text, nullptr};
  return ask_question(question, option == nullptr ? 1 : 2, argv);
}

void check_ending(int status, bool refused, size_t input_size) {
  FUZZ_CHECK(status == (refused ? 1 : 0));
  FUZZ_CHECK(fake.failures.empty() != refused);
  FUZZ_CHECK(!fake.output.empty() && fake.output.back() == '\n');
  FUZZ_CHECK(fake.polls <= poll_bound(input_size));
}
