// The DOS clock, through INT 21h: the time of day for the time limit, and
// the system date and time.
#include "dos_calls.h"
#include "system_services.h"

namespace {

struct Clock {
  int32_t last_seconds; // the last reading of the time of day
  int32_t day_offset;   // seconds added for each midnight passed
};

Clock day_clock;

// The time of day in seconds from function 2Ch.
int32_t seconds_of_day() {
  Registers r = {0x2c00, 0, 0, 0};
  call_dos(r);
  return high_byte(r.cx) * 3600L + low_byte(r.cx) * 60L + high_byte(r.dx);
}

// DOS answers a set with AL = 00h, or FFh when it refused the value.
int set_result(const Registers &r) {
  if (low_byte(r.ax) != 0)
    return REFUSED;
  progress.clock_set = true;
  return 0;
}

} // namespace

int32_t clock_seconds() {
  int32_t now = seconds_of_day();
  if (now < day_clock.last_seconds)
    day_clock.day_offset += 24 * 3600L; // midnight passed
  day_clock.last_seconds = now;
  return day_clock.day_offset + now;
}

void get_system_date(DateRecord &date) {
  Registers r = {0x2a00, 0, 0, 0};
  call_dos(r);
  date.year = r.cx;
  date.month = high_byte(r.dx);
  date.day = low_byte(r.dx);
  date.day_of_week = low_byte(r.ax);
}

void get_system_time(TimeRecord &time) {
  Registers r = {0x2c00, 0, 0, 0};
  call_dos(r);
  time.hour = high_byte(r.cx);
  time.minute = low_byte(r.cx);
  time.second = high_byte(r.dx);
  time.hundredths = low_byte(r.dx);
}

// DOS keeps the battery clock in step with a set itself (through the CLOCK$
// device), so nothing more is written here.
int set_system_date(const DateRecord &date) {
  Registers r = {0x2b00, 0, date.year, word_of(date.month, date.day)};
  call_dos(r);
  return set_result(r);
}

int set_system_time(const TimeRecord &time) {
  Registers r = {0x2d00, 0, word_of(time.hour, time.minute),
                 word_of(time.second, time.hundredths)};
  call_dos(r);
  return set_result(r);
}
