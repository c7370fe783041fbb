// How far the guest's hardware clock is ahead of its system clock, to the
// millisecond. A reading of the hardware clock holds whole seconds, so it
// alone tells this only to a second: this waits for the hardware clock's
// next tick, where its reading is exact, and prints "AHEAD UNCERTAINTY" in
// seconds: the reading after the tick (taken as UTC) less the system clock
// at the tick, and half the time between the readings that bracket the
// tick. Only run inside the virtual machine.
#include <fcntl.h>
#include <linux/rtc.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

namespace {

double seconds_of(const struct timespec &t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double now(clockid_t clock) {
  struct timespec t;
  clock_gettime(clock, &t);
  return seconds_of(t);
}

bool read_rtc(int fd, long long &seconds) {
  struct rtc_time reading;
  if (ioctl(fd, RTC_RD_TIME, &reading) != 0)
    return false;
  struct tm when {};
  when.tm_sec = reading.tm_sec;
  when.tm_min = reading.tm_min;
  when.tm_hour = reading.tm_hour;
  when.tm_mday = reading.tm_mday;
  when.tm_mon = reading.tm_mon;
  when.tm_year = reading.tm_year;
  seconds = static_cast<long long>(timegm(&when));
  return true;
}

} // namespace

int main() {
  int fd = open("/dev/rtc0", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    perror("/dev/rtc0");
    return 1;
  }
  // A tick comes within a second; a busy host may stretch that.
  double give_up = now(CLOCK_MONOTONIC) + 5;
  double last_start = now(CLOCK_REALTIME);
  long long last;
  if (!read_rtc(fd, last)) {
    perror("RTC_RD_TIME");
    return 1;
  }
  while (now(CLOCK_MONOTONIC) < give_up) {
    usleep(1000);
    double start = now(CLOCK_REALTIME);
    long long reading;
    if (!read_rtc(fd, reading)) {
      perror("RTC_RD_TIME");
      return 1;
    }
    double end = now(CLOCK_REALTIME);
    if (reading != last) {
      // The tick came after the previous reading began and before this one
      // ended.
      double tick = (last_start + end) / 2;
      printf("%.3f %.3f\n", static_cast<double>(reading) - tick,
             (end - last_start) / 2);
      return 0;
    }
    last_start = start;
  }
  fprintf(stderr, "the hardware clock did not tick\n");
  return 1;
}
