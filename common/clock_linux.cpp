// The clock side of the system services on Linux: a monotonic seconds
// count for the time limit, and the system date and time in local time.
#include <errno.h>
#include <time.h>

#include "local_time.h"
#include "system_services.h"
#include "system_services_linux.h"

namespace {

// One reading gives both results, so the nanoseconds left in now belong to the second in the
// returned local time.
struct tm local_now(struct timespec &now) {
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  return local;
}

// Gives 0 once the clock is set, NO_SUCH_LOCAL_TIME when no instant is found for the local time,
// or the errno of the failed call.
int set_local_time(const struct tm &local, long nanoseconds) {
  time_t when;
  if (!find_local_instant(local, when))
    return NO_SUCH_LOCAL_TIME;
  struct timespec target = {when, nanoseconds};
  return clock_settime(CLOCK_REALTIME, &target) == 0 ? 0 : errno;
}

} // namespace

struct timespec monotonic_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

int32_t clock_seconds() {
  // The monotonic clock: setting the system clock does not move it.
  return static_cast<int32_t>(monotonic_now().tv_sec);
}

void get_system_date(DateRecord &date) {
  start_console();
  struct timespec now;
  struct tm local = local_now(now);
  // struct tm counts years from 1900 and months from 0, so 1990-03 is held as 90 and 2.
  date.year = static_cast<uint16_t>(local.tm_year + 1900);
  date.month = static_cast<uint8_t>(local.tm_mon + 1);
  date.day = static_cast<uint8_t>(local.tm_mday);
  date.day_of_week = static_cast<uint8_t>(local.tm_wday);
}

void get_system_time(TimeRecord &time) {
  start_console();
  struct timespec now;
  struct tm local = local_now(now);
  time.hour = static_cast<uint8_t>(local.tm_hour);
  time.minute = static_cast<uint8_t>(local.tm_min);
  time.second = static_cast<uint8_t>(local.tm_sec);
  // A hundredth is 10000000 ns: 420000000 ns gives 42, and the result stays within 0 to 99.
  time.hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
}

// Starts from the present local time and replaces only year, month and day, so the time of day
// carries over down to the nanoseconds.
int set_system_date(const DateRecord &date) {
  start_console();
  struct timespec now;
  struct tm local = local_now(now);
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  return set_local_time(local, now.tv_nsec);
}

// Keeps today's local date; the fraction comes from the record, not from the clock.
int set_system_time(const TimeRecord &time) {
  start_console();
  struct timespec now;
  struct tm local = local_now(now);
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  return set_local_time(local, time.hundredths * 10000000L);
}
