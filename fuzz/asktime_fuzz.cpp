// The whole asktime command over any keys, pauses, time limit option and
// current time: it ends, sets at most one time and only a valid one, and
// reports a refused set with status 1.
#include <string>

#include "asktime.h"
#include "fake_session.h"
#include "fake_system_services.h"

namespace {

const char *const OPTIONS[] = {nullptr, "/1", "-1", "/3",     "-2",  "/0",
                               "-0",    "/",  "x",  "/65537", "/-4", "/10"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  const char *option = OPTIONS[input.take() % std::size(OPTIONS)];
  TimeRecord current;
  current.hour = input.take();
  current.minute = input.take();
  current.second = input.take();
  current.hundredths = input.take();
  bool refuse = input.take() % 4 == 0;
  script_fake_session(input);
  fake.time = current;
  fake.set_error = refuse ? 1 : 0;

  char name[] = "asktime";
  char option_text[16] = {};
  if (option != nullptr)
    std::string(option).copy(option_text, sizeof option_text - 1);
  char *argv[] = {name, option == nullptr ? nullptr : option_text, nullptr};
  int status = ask_question(TIME_QUESTION, option == nullptr ? 1 : 2, argv);

  FUZZ_CHECK(fake.dates_set.empty());
  FUZZ_CHECK(fake.times_set.size() <= 1);
  for (const TimeRecord &time : fake.times_set) {
    FUZZ_CHECK(time.hour <= 23);
    FUZZ_CHECK(time.minute <= 59);
    FUZZ_CHECK(time.second <= 59);
    FUZZ_CHECK(time.hundredths == 0);
  }
  bool refused = refuse && !fake.times_set.empty();
  FUZZ_CHECK(status == (refused ? 1 : 0));
  FUZZ_CHECK(fake.failures.empty() != refused);
  FUZZ_CHECK(!fake.output.empty() && fake.output.back() == '\n');
  FUZZ_CHECK(fake.polls <= poll_bound(size));
  return 0;
}
