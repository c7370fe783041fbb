// The clock side of the system services on Linux: a monotonic seconds
// count for the time limit, and the system date and time in local time.
// A set of the system clock is written on to the hardware clock (RTC), so
// that the answer outlasts a restart.
#include <errno.h>
#include <fcntl.h>
#include <linux/rtc.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/timex.h>
#include <time.h>
#include <unistd.h>

#include "local_time.h"
#include "monotonic_clock.h"
#include "reports.h"
#include "system_services.h"

namespace {

struct tm local_now(struct timespec &now) {
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  return local;
}

// Of a reading the zone shows twice, the one at the offset in force now:
// the date or time of day kept from the clock stays the moment it is.
int set_local_time(const struct tm &local, time_t now, long nanoseconds) {
  time_t when;
  if (!find_local_instant(local, now, when))
    return NO_SUCH_LOCAL_TIME;
  struct timespec target = {when, nanoseconds};
  return clock_settime(CLOCK_REALTIME, &target) == 0 ? 0 : errno;
}

// The hardware clock: the first of these that exists.
const char *const RTC_PATHS[] = {"/dev/rtc0", "/dev/rtc"};
// Whether the hardware clock keeps UTC or local time: the third line.
const char ADJTIME_PATH[] = "/etc/adjtime";

const char RTC_REFUSED[] = N_("cannot write the hardware clock");
const char TIME_SERVICE_NOTICE[] =
    N_("the clock is kept by a time service, which may set it back");

// Said once the program ends, after its last line: a set happens while the
// answer's line is still open on the screen.
struct Notes {
  bool registered;
  int rtc_error; // 0: written, or no hardware clock
  bool time_service;
};

Notes notes;

void tell_notes() {
  if (notes.rtc_error != 0)
    report_failure(RTC_REFUSED, notes.rtc_error);
  if (notes.time_service)
    report_notice(TIME_SERVICE_NOTICE);
}

void note_at_exit() {
  if (!notes.registered && atexit(tell_notes) == 0)
    notes.registered = true;
}

// True when the third line of /etc/adjtime is LOCAL; UTC is the default,
// as for hwclock and systemd.
bool rtc_keeps_local_time() {
  int fd = open(ADJTIME_PATH, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  char text[512];
  size_t length = 0;
  while (length < sizeof text - 1) {
    ssize_t got = read(fd, text + length, sizeof text - 1 - length);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    length += static_cast<size_t>(got);
  }
  close(fd);
  text[length] = 0;
  const char *line = text;
  for (int skipped = 0; skipped < 2 && line != nullptr; ++skipped) {
    line = strchr(line, '\n');
    if (line != nullptr)
      ++line;
  }
  return line != nullptr && strncmp(line, "LOCAL", 5) == 0 &&
         (line[5] == 0 || line[5] == '\n' || line[5] == '\r');
}

// The reading of moment in the system's zone, /etc/localtime, which the
// machine reads a hardware clock in local time by at boot. The caller's TZ
// (sudo and a root shell pass it on) is put aside for it, then back.
void system_local_time(time_t moment, struct tm &reading) {
  const char *zone = getenv("TZ");
  char kept[4096];
  size_t length = zone != nullptr ? strlen(zone) : 0;
  if (length >= sizeof kept) {
    localtime_r(&moment, &reading); // no zone is that long
    return;
  }
  if (zone != nullptr) {
    memcpy(kept, zone, length + 1);
    unsetenv("TZ");
  }
  tzset();
  localtime_r(&moment, &reading);
  if (zone != nullptr)
    setenv("TZ", kept, 1);
  tzset();
}

// Writes the system clock's moment to the hardware clock. Gives 0, also
// when there is no hardware clock, or the reason it was refused.
int write_hardware_clock() {
  int fd = -1;
  for (const char *path : RTC_PATHS) {
    fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
      break;
    if (errno != ENOENT && errno != ENODEV && errno != ENXIO)
      return errno;
  }
  if (fd < 0)
    return 0; // a container, or a board without one
  bool local = rtc_keeps_local_time();
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // The hardware clock holds whole seconds: the one the system clock is in.
  // How the part of a second already gone is kept depends on the clock:
  // an MC146818 whose dividers the kernel holds in reset while writing
  // starts the second half a second after the write; one it writes
  // without (AMD machines) carries on its own part of a second. Either way
  // this second stays within a second of the moment; the next one would
  // be up to a second and a half ahead with the second kind.
  time_t second = now.tv_sec;
  struct tm when;
  if (local)
    system_local_time(second, when);
  else
    gmtime_r(&second, &when);
  struct rtc_time rtc;
  memset(&rtc, 0, sizeof rtc);
  rtc.tm_sec = when.tm_sec;
  rtc.tm_min = when.tm_min;
  rtc.tm_hour = when.tm_hour;
  rtc.tm_mday = when.tm_mday;
  rtc.tm_mon = when.tm_mon;
  rtc.tm_year = when.tm_year;
  rtc.tm_wday = when.tm_wday;
  rtc.tm_yday = when.tm_yday;
  rtc.tm_isdst = -1;
  int error = ioctl(fd, RTC_SET_TIME, &rtc) == 0 ? 0 : errno;
  close(fd);
  return error;
}

// True when the kernel says a time service keeps the clock in step. Only
// reads, which needs no privilege.
bool time_service_keeps_clock() {
  struct timex state;
  memset(&state, 0, sizeof state);
  return adjtimex(&state) >= 0 && (state.status & STA_UNSYNC) == 0;
}

// After a set: the hardware clock follows, and what the operator should
// know about it is noted. service_before is the time service's mark as it
// was before the set: the set itself clears it. Gives error as it is.
int keep_set(int error, bool service_before) {
  if (error != 0)
    return error;
  note_clock_set();
  notes.rtc_error = write_hardware_clock();
  notes.time_service = service_before;
  if (notes.rtc_error != 0 || notes.time_service)
    note_at_exit();
  return 0;
}

} // namespace

int32_t clock_seconds() {
  // The monotonic clock: setting the system clock does not move it.
  return static_cast<int32_t>(monotonic_now().tv_sec);
}

void get_system_date(DateRecord &date) {
  struct timespec now;
  struct tm local = local_now(now);
  date.year = static_cast<uint16_t>(local.tm_year + 1900);
  date.month = static_cast<uint8_t>(local.tm_mon + 1);
  date.day = static_cast<uint8_t>(local.tm_mday);
  date.day_of_week = static_cast<uint8_t>(local.tm_wday);
}

void get_system_time(TimeRecord &time) {
  struct timespec now;
  struct tm local = local_now(now);
  time.hour = static_cast<uint8_t>(local.tm_hour);
  time.minute = static_cast<uint8_t>(local.tm_min);
  time.second = static_cast<uint8_t>(local.tm_sec);
  time.hundredths = static_cast<uint8_t>(now.tv_nsec / 10000000);
}

int set_system_date(const DateRecord &date) {
  struct timespec now;
  struct tm local = local_now(now);
  local.tm_year = date.year - 1900;
  local.tm_mon = date.month - 1;
  local.tm_mday = date.day;
  bool service = time_service_keeps_clock();
  return keep_set(set_local_time(local, now.tv_sec, now.tv_nsec), service);
}

int set_system_time(const TimeRecord &time) {
  struct timespec now;
  struct tm local = local_now(now);
  local.tm_hour = time.hour;
  local.tm_min = time.minute;
  local.tm_sec = time.second;
  bool service = time_service_keeps_clock();
  return keep_set(
      set_local_time(local, now.tv_sec, time.hundredths * 10000000L), service);
}
