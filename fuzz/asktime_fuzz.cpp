// The whole asktime command over any keys, pauses, time limit option and
// current time: it ends, sets at most one time and only a valid one, and
// reports a refused set with status 1.
#include "asktime.h"
#include "fake_session.h"
#include "fake_system_services.h"
#include "question_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  const char *option = take_option(input);
  TimeRecord current;
  current.hour = input.take();
  current.minute = input.take();
  current.second = input.take();
  current.hundredths = input.take();
  bool refuse = input.take() % 4 == 0;
  script_fake_session(input);
  fake.time = current;
  fake.set_error = refuse ? 1 : 0;

  int status = run_question(TIME_QUESTION, option);

  FUZZ_CHECK(fake.dates_set.empty());
  FUZZ_CHECK(fake.times_set.size() <= 1);
  for (const TimeRecord &time : fake.times_set) {
    FUZZ_CHECK(time.hour <= 23);
    FUZZ_CHECK(time.minute <= 59);
    FUZZ_CHECK(time.second <= 59);
    FUZZ_CHECK(time.hundredths == 0);
  }
  bool refused = refuse && !fake.times_set.empty();
  check_ending(status, refused, size);
  return 0;
}
