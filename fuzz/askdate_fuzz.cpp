// The whole askdate command over any keys, pauses, time limit option and
// current date: it ends, sets at most one date and only a valid one, and
// reports a refused set with status 1.
#include "askdate.h"
#include "fake_session.h"
#include "fake_system_services.h"
#include "question_run.h"

namespace {

int days_in_month(int month, int year) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && year % 4 == 0 ? 29 : days[month - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  const char *option = take_option(input);
  DateRecord current;
  current.day = input.take();
  current.month = input.take();
  current.year = static_cast<uint16_t>(input.take() << 8);
  current.year = static_cast<uint16_t>(current.year | input.take());
  current.day_of_week = input.take();
  bool refuse = input.take() % 4 == 0;
  script_fake_session(input);
  fake.date = current;
  fake.set_error = refuse ? 1 : 0;

  int status = run_question(DATE_QUESTION, option);

  FUZZ_CHECK(fake.times_set.empty());
  FUZZ_CHECK(fake.dates_set.size() <= 1);
  for (const DateRecord &date : fake.dates_set) {
    FUZZ_CHECK(date.year >= 1980 && date.year <= 2079);
    FUZZ_CHECK(date.month >= 1 && date.month <= 12);
    FUZZ_CHECK(date.day >= 1 &&
               date.day <= days_in_month(date.month, date.year));
  }
  bool refused = refuse && !fake.dates_set.empty();
  check_ending(status, refused, size);
  return 0;
}
