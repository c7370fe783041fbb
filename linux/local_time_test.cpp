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
  time_t now; // when the reading is looked for
  struct tm local;
  time_t instant; // NONE: the zone skips that reading
};

// Around the changes of 2026: Berlin springs forward on 29 March at 2:00
// and falls back on 25 October at 3:00, New York on 8 March and 1 November
// at 2:00, Sydney falls back on 5 April at 3:00 and Lord Howe Island by
// half an hour at 2:00; Dublin's winter time is the one its zone data may
// mark as daylight saving. Of a repeated reading the offset in force at
// now decides; now is the day before unless the row is about that.
const time_t EUROPE_BEFORE = utc(2026, 10, 24, 12, 0, 0);
const time_t NEW_YORK_BEFORE = utc(2026, 10, 31, 12, 0, 0);
const time_t SPRING_2026 = utc(2026, 3, 1, 12, 0, 0);
const Case CASES[] = {
    {"Europe/Berlin", SPRING_2026, reading(2026, 7, 1, 12, 0, 0),
     utc(2026, 7, 1, 10, 0, 0)},
    {"Europe/Berlin", SPRING_2026, reading(2026, 3, 29, 1, 59, 59),
     utc(2026, 3, 29, 0, 59, 59)},
    {"Europe/Berlin", SPRING_2026, reading(2026, 3, 29, 2, 0, 0), NONE},
    {"Europe/Berlin", SPRING_2026, reading(2026, 3, 29, 2, 30, 0), NONE},
    {"Europe/Berlin", SPRING_2026, reading(2026, 3, 29, 2, 59, 59), NONE},
    {"Europe/Berlin", SPRING_2026, reading(2026, 3, 29, 3, 0, 0),
     utc(2026, 3, 29, 1, 0, 0)},
    {"Europe/Berlin", EUROPE_BEFORE, reading(2026, 10, 25, 1, 59, 59),
     utc(2026, 10, 24, 23, 59, 59)},
    {"Europe/Berlin", EUROPE_BEFORE, reading(2026, 10, 25, 2, 0, 0),
     utc(2026, 10, 25, 0, 0, 0)},
    {"Europe/Berlin", EUROPE_BEFORE, reading(2026, 10, 25, 2, 30, 0),
     utc(2026, 10, 25, 0, 30, 0)},
    {"Europe/Berlin", EUROPE_BEFORE, reading(2026, 10, 25, 2, 59, 59),
     utc(2026, 10, 25, 0, 59, 59)},
    {"Europe/Berlin", EUROPE_BEFORE, reading(2026, 10, 25, 3, 0, 0),
     utc(2026, 10, 25, 2, 0, 0)},
    // The second pass of Berlin's repeated hour (2:10 in winter time), and
    // a reading of summer with now in winter: only a repeated reading
    // looks at now.
    {"Europe/Berlin", utc(2026, 10, 25, 1, 10, 0),
     reading(2026, 10, 25, 2, 30, 0), utc(2026, 10, 25, 1, 30, 0)},
    {"Europe/Berlin", utc(2026, 10, 25, 1, 10, 0),
     reading(2026, 10, 25, 1, 30, 0), utc(2026, 10, 24, 23, 30, 0)},
    {"Europe/Berlin", utc(2026, 12, 1, 12, 0, 0), reading(2026, 7, 1, 12, 0, 0),
     utc(2026, 7, 1, 10, 0, 0)},
    {"America/New_York", SPRING_2026, reading(2026, 3, 8, 1, 59, 59),
     utc(2026, 3, 8, 6, 59, 59)},
    {"America/New_York", SPRING_2026, reading(2026, 3, 8, 2, 0, 0), NONE},
    {"America/New_York", SPRING_2026, reading(2026, 3, 8, 2, 30, 0), NONE},
    {"America/New_York", SPRING_2026, reading(2026, 3, 8, 3, 0, 0),
     utc(2026, 3, 8, 7, 0, 0)},
    {"America/New_York", NEW_YORK_BEFORE, reading(2026, 11, 1, 0, 59, 59),
     utc(2026, 11, 1, 4, 59, 59)},
    {"America/New_York", NEW_YORK_BEFORE, reading(2026, 11, 1, 1, 0, 0),
     utc(2026, 11, 1, 5, 0, 0)},
    {"America/New_York", NEW_YORK_BEFORE, reading(2026, 11, 1, 1, 30, 0),
     utc(2026, 11, 1, 5, 30, 0)},
    {"America/New_York", NEW_YORK_BEFORE, reading(2026, 11, 1, 2, 0, 0),
     utc(2026, 11, 1, 7, 0, 0)},
    // New York's repeated hour from within it: at 1:10 daylight time (the
    // first pass) and at 1:30 standard time (the second).
    {"America/New_York", utc(2026, 11, 1, 5, 10, 0),
     reading(2026, 11, 1, 1, 30, 0), utc(2026, 11, 1, 5, 30, 0)},
    {"America/New_York", utc(2026, 11, 1, 6, 30, 0),
     reading(2026, 11, 1, 1, 30, 0), utc(2026, 11, 1, 6, 30, 0)},
    {"America/New_York", utc(2026, 11, 1, 6, 30, 0),
     reading(2026, 11, 1, 1, 45, 0), utc(2026, 11, 1, 6, 45, 0)},
    {"America/New_York", utc(2026, 11, 1, 6, 30, 0),
     reading(2026, 11, 1, 1, 0, 0), utc(2026, 11, 1, 6, 0, 0)},
    {"America/New_York", utc(2026, 11, 1, 6, 30, 0),
     reading(2026, 11, 1, 2, 0, 0), utc(2026, 11, 1, 7, 0, 0)},
    {"Australia/Sydney", SPRING_2026, reading(2026, 4, 5, 2, 30, 0),
     utc(2026, 4, 4, 15, 30, 0)},
    {"Australia/Sydney", utc(2026, 4, 4, 16, 10, 0),
     reading(2026, 4, 5, 2, 30, 0), utc(2026, 4, 4, 16, 30, 0)},
    // Lord Howe Island: 1:30 to 2:00 is shown twice, at +11 and +10:30.
    {"Australia/Lord_Howe", SPRING_2026, reading(2026, 4, 5, 1, 45, 0),
     utc(2026, 4, 4, 14, 45, 0)},
    {"Australia/Lord_Howe", utc(2026, 4, 4, 15, 10, 0),
     reading(2026, 4, 5, 1, 45, 0), utc(2026, 4, 4, 15, 15, 0)},
    {"Europe/Dublin", EUROPE_BEFORE, reading(2026, 10, 25, 1, 30, 0),
     utc(2026, 10, 25, 0, 30, 0)},
    {"Europe/Dublin", utc(2026, 10, 25, 1, 10, 0),
     reading(2026, 10, 25, 1, 30, 0), utc(2026, 10, 25, 1, 30, 0)},
    // Apia shows 3:00 to 4:00 on 2 April 2011 twice, at -10 and -11; since
    // the end of that year it is on +13 or +14, neither of them: the first.
    {"Pacific/Apia", SPRING_2026, reading(2011, 4, 2, 3, 30, 0),
     utc(2011, 4, 2, 13, 30, 0)},
    {"UTC", SPRING_2026, reading(2026, 3, 29, 2, 30, 0),
     utc(2026, 3, 29, 2, 30, 0)},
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

TEST_F(LocalInstant, SkippedReadingsHaveNoneRepeatedOnesTheOffsetOfNow) {
  for (const Case &c : CASES) {
    char label[80];
    strftime(label, sizeof label, " %F %T", &c.local);
    char now[40];
    struct tm now_utc;
    strftime(now, sizeof now, " at %F %TZ", gmtime_r(&c.now, &now_utc));
    SCOPED_TRACE(std::string(c.zone) + label + now);
    setenv("TZ", c.zone, 1);
    tzset();
    time_t instant = NONE;
    bool found = find_local_instant(c.local, c.now, instant);
    EXPECT_EQ(found, c.instant != NONE);
    if (found) {
      EXPECT_EQ(instant, c.instant);
    }
  }
}

} // namespace
