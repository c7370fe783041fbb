#include "local_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

struct tm reading(int year, int month, int day, int hour, int minute,
                  int second) {
  struct tm fields {};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return fields;
}

time_t utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm fields = reading(year, month, day, hour, minute, second);
  return timegm(&fields);
}

const time_t NONE = -1;

struct Case {
  const char *zone;
  struct tm local;
  time_t instant; // NONE: the zone skips that reading
};

// Around the changes of 2026: Berlin springs forward on 29 March at 2:00
// and falls back on 25 October at 3:00, New York on 8 March and 1 November
// at 2:00, Sydney falls back on 5 April at 3:00; Dublin's winter time is
// the one its zone data may mark as daylight saving.
const Case CASES[] = {
    {"Europe/Berlin", reading(2026, 7, 1, 12, 0, 0), utc(2026, 7, 1, 10, 0, 0)},
    {"Europe/Berlin", reading(2026, 3, 29, 1, 59, 59),
     utc(2026, 3, 29, 0, 59, 59)},
    {"Europe/Berlin", reading(2026, 3, 29, 2, 0, 0), NONE},
    {"Europe/Berlin", reading(2026, 3, 29, 2, 30, 0), NONE},
    {"Europe/Berlin", reading(2026, 3, 29, 2, 59, 59), NONE},
    {"Europe/Berlin", reading(2026, 3, 29, 3, 0, 0), utc(2026, 3, 29, 1, 0, 0)},
    {"Europe/Berlin", reading(2026, 10, 25, 1, 59, 59),
     utc(2026, 10, 24, 23, 59, 59)},
    {"Europe/Berlin", reading(2026, 10, 25, 2, 0, 0),
     utc(2026, 10, 25, 0, 0, 0)},
    {"Europe/Berlin", reading(2026, 10, 25, 2, 30, 0),
     utc(2026, 10, 25, 0, 30, 0)},
    {"Europe/Berlin", reading(2026, 10, 25, 2, 59, 59),
     utc(2026, 10, 25, 0, 59, 59)},
    {"Europe/Berlin", reading(2026, 10, 25, 3, 0, 0),
     utc(2026, 10, 25, 2, 0, 0)},
    {"America/New_York", reading(2026, 3, 8, 1, 59, 59),
     utc(2026, 3, 8, 6, 59, 59)},
    {"America/New_York", reading(2026, 3, 8, 2, 0, 0), NONE},
    {"America/New_York", reading(2026, 3, 8, 2, 30, 0), NONE},
    {"America/New_York", reading(2026, 3, 8, 3, 0, 0),
     utc(2026, 3, 8, 7, 0, 0)},
    {"America/New_York", reading(2026, 11, 1, 0, 59, 59),
     utc(2026, 11, 1, 4, 59, 59)},
    {"America/New_York", reading(2026, 11, 1, 1, 0, 0),
     utc(2026, 11, 1, 5, 0, 0)},
    {"America/New_York", reading(2026, 11, 1, 1, 30, 0),
     utc(2026, 11, 1, 5, 30, 0)},
    {"America/New_York", reading(2026, 11, 1, 2, 0, 0),
     utc(2026, 11, 1, 7, 0, 0)},
    {"Australia/Sydney", reading(2026, 4, 5, 2, 30, 0),
     utc(2026, 4, 4, 15, 30, 0)},
    {"Europe/Dublin", reading(2026, 10, 25, 1, 30, 0),
     utc(2026, 10, 25, 0, 30, 0)},
    {"UTC", reading(2026, 3, 29, 2, 30, 0), utc(2026, 3, 29, 2, 30, 0)},
};

class LocalInstant : public ::testing::Test {
protected:
  void SetUp() override {
    if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0)
      GTEST_SKIP() << "the zone data is missing (Debian package tzdata; "
                      "tests/install-deps installs it)";
  }
  void TearDown() override {
    unsetenv("TZ");
    tzset();
  }
};

TEST_F(LocalInstant, SkippedReadingsHaveNoneRepeatedOnesTheFirst) {
  for (const Case &c : CASES) {
    char label[80];
    strftime(label, sizeof label, " %F %T", &c.local);
    SCOPED_TRACE(std::string(c.zone) + label);
    setenv("TZ", c.zone, 1);
    tzset();
    time_t instant = NONE;
    bool found = find_local_instant(c.local, instant);
    EXPECT_EQ(found, c.instant != NONE);
    if (found) {
      EXPECT_EQ(instant, c.instant);
    }
  }
}

} // namespace
