// The clock of the Windows programs in the tests: a fixed "now" that runs
// on with the tick count, and sets written down instead of made, as Wine
// refuses every set. FAKE_CLOCK_NOW gives "now" in seconds since 1970 (UTC,
// taken as local time); FAKE_CLOCK_RECORD names the file that gets each
// set as the seconds since 1970 of the date and time asked for, a line
// each.
#include <stdio.h>
#include <stdlib.h>

#include "civil_days.h"
#include "system_services.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

const long long DAY = 86400;

long long start_seconds() {
  static long long start = -1;
  static ULONGLONG start_ticks;
  if (start < 0) {
    const char *now = getenv("FAKE_CLOCK_NOW");
    start = now != nullptr ? atoll(now) : 0;
    start_ticks = GetTickCount64();
  }
  return start +
         static_cast<long long>((GetTickCount64() - start_ticks) / 1000);
}

// The date of a day since 1970-01-01.
void date_of_day(long long days, DateRecord &date) {
  CivilDate civil = civil_from_days(days);
  date.year = static_cast<uint16_t>(civil.year);
  date.month = static_cast<uint8_t>(civil.month);
  date.day = static_cast<uint8_t>(civil.day);
  date.day_of_week = static_cast<uint8_t>((days + 4) % 7);
}

int record(long long seconds) {
  const char *path = getenv("FAKE_CLOCK_RECORD");
  FILE *file = path != nullptr ? fopen(path, "a") : nullptr;
  if (file == nullptr)
    return ERROR_PRIVILEGE_NOT_HELD;
  fprintf(file, "%lld\n", seconds);
  fclose(file);
  return 0;
}

} // namespace

int32_t clock_seconds() { return static_cast<int32_t>(start_seconds()); }

void get_system_date(DateRecord &date) {
  date_of_day(start_seconds() / DAY, date);
}

void get_system_time(TimeRecord &time) {
  long long of_day = start_seconds() % DAY;
  time.hour = static_cast<uint8_t>(of_day / 3600);
  time.minute = static_cast<uint8_t>(of_day / 60 % 60);
  time.second = static_cast<uint8_t>(of_day % 60);
  time.hundredths = 0;
}

int set_system_date(const DateRecord &date) {
  long long now = start_seconds();
  return record(days_from_civil(date.year, date.month, date.day) * DAY +
                now % DAY);
}

int set_system_time(const TimeRecord &time) {
  long long now = start_seconds();
  return record(now - now % DAY + time.hour * 3600LL + time.minute * 60LL +
                time.second);
}
