// A preload library for the end-to-end tests: the program under test sees
// a fixed "now" and its requests to set the clock are written to a file
// instead of reaching the system clock. The hardware clock (/dev/rtc*),
// /etc/adjtime and the kernel's word on a time service are faked too, so
// that no test reaches the machine's own.
//
//   FAKE_CLOCK_NOW=SECONDS[.NANOSECONDS]  what CLOCK_REALTIME reads (epoch
//                                         time), until a set moves it to
//                                         the time set; unset: the real
//                                         clock
//   FAKE_CLOCK_RECORD=FILE                every request to set the clock is
//                                         appended here as one line
//   FAKE_CLOCK_SET=kernel                 requests go to the kernel instead,
//                                         so that it refuses them; only
//                                         done when the process verifiably
//                                         lacks CAP_SYS_TIME
//   FAKE_CLOCK_SET=refuse:ERRNO           requests are recorded, then
//                                         refused with that error number
//
//   FAKE_RTC=rtc0|rtc                     the one of /dev/rtc0 and
//                                         /dev/rtc that exists; unset:
//                                         neither (opening gives ENOENT)
//   FAKE_RTC_ERROR=ERRNO                  RTC_SET_TIME fails with it
//   FAKE_RTC_OPEN_ERROR=ERRNO             opening the device fails with it
//   FAKE_ADJTIME=FILE                     read in place of /etc/adjtime;
//                                         unset: there is none
//   FAKE_TIME_SERVICE=synchronized        adjtimex shows the clock kept by
//                                         a time service (STA_UNSYNC
//                                         clear) until a set; otherwise
//                                         it is not
//
// The hardware clock is opened on /dev/null; RTC_SET_TIME, on any
// descriptor, never reaches the kernel: it is recorded as
// "rtc0 YYYY-MM-DD HH:MM:SS" (the name of the device opened last).
//
// A set of CLOCK_REALTIME is recorded as "SECONDS.NNNNNNNNN". Any other
// request is recorded by name, so that a test expecting a certain record
// sees it. Should the kernel mode find the right to set the clock present,
// the request fails with EPERM without reaching the kernel and the line
// "refused: CAP_SYS_TIME present" is recorded: a slip fails safe.
//
// Where time_t has 32 bits natively (32-bit x86), a program built with a
// 64-bit time_t calls the C library's 64-bit names (__clock_gettime64,
// __ioctl_time64, ...): they are faked too, and "now" is kept in 64 bits.
// This file defines the C library's names themselves, so it is compiled
// without the redirections to them.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/rtc.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <sys/timex.h>
#include <time.h>
#include <unistd.h>

namespace {

const int CAP_SYS_TIME_BIT = 25;

template <typename Function> Function next(const char *name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool is_realtime(clockid_t id) {
  return id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE;
}

// An instant of the fake clock, in 64 bits whatever time_t has.
struct Instant {
  long long seconds;
  long nanoseconds;
};

// A set in pretence moves the fake "now" there.
bool clock_was_set = false;
Instant clock_set_to;

// The fake "now", or false when none is given.
bool fake_now(Instant &now) {
  const char *text = getenv("FAKE_CLOCK_NOW");
  if (text == nullptr || *text == 0)
    return false;
  if (clock_was_set) {
    now = clock_set_to;
    return true;
  }
  char *end = nullptr;
  now.seconds = strtoll(text, &end, 10);
  now.nanoseconds = 0;
  if (*end == '.') {
    long scale = 100000000L;
    for (const char *p = end + 1; *p >= '0' && *p <= '9' && scale > 0; ++p) {
      now.nanoseconds += (*p - '0') * scale;
      scale /= 10;
    }
  }
  return true;
}

// A set of the realtime clock, by whichever name: recorded, and in
// pretence the fake "now" moves there. Gives what the set gives: see
// course_of, whose 1 means on to the kernel.
int course_of(const char *line);
int set_realtime(clockid_t id, Instant when) {
  char line[64] = "clock_settime of another clock\n";
  if (id == CLOCK_REALTIME)
    snprintf(line, sizeof line, "%lld.%09ld\n", when.seconds, when.nanoseconds);
  int course = course_of(line);
  if (course == 0 && id == CLOCK_REALTIME) {
    clock_was_set = true;
    clock_set_to = when;
  }
  return course;
}

void record(const char *line) {
  const char *path = getenv("FAKE_CLOCK_RECORD");
  if (path == nullptr || *path == 0)
    return;
  int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  size_t length = strlen(line);
  while (length > 0) {
    ssize_t written = write(fd, line, length);
    if (written <= 0)
      break;
    line += written;
    length -= static_cast<size_t>(written);
  }
  close(fd);
}

bool to_kernel() {
  const char *mode = getenv("FAKE_CLOCK_SET");
  return mode != nullptr && strcmp(mode, "kernel") == 0;
}

// True only when /proc/self/status shows CapEff without CAP_SYS_TIME.
bool lacks_clock_right() {
  FILE *status = fopen("/proc/self/status", "re");
  if (status == nullptr)
    return false;
  char line[256];
  bool lacks = false;
  while (fgets(line, sizeof line, status) != nullptr) {
    if (strncmp(line, "CapEff:", 7) == 0) {
      char *end = nullptr;
      errno = 0;
      unsigned long long effective = strtoull(line + 7, &end, 16);
      lacks = errno == 0 && end != line + 7 &&
              (effective & (1ULL << CAP_SYS_TIME_BIT)) == 0;
      break;
    }
  }
  fclose(status);
  return lacks;
}

// The error number of FAKE_CLOCK_SET=refuse:ERRNO, or 0.
int refusal() {
  const char *mode = getenv("FAKE_CLOCK_SET");
  return mode != nullptr && strncmp(mode, "refuse:", 7) == 0 ? atoi(mode + 7)
                                                             : 0;
}

// What becomes of a request to set the clock: 0, recorded as line and
// done in pretence; -1, refused here, with the error number asked for or
// with EPERM because the right to set the clock is present; 1, on to the
// kernel, which is sure to refuse it.
int course_of(const char *line) {
  if (int error = refusal(); error != 0) {
    record(line);
    errno = error;
    return -1;
  }
  if (!to_kernel()) {
    record(line);
    return 0;
  }
  if (lacks_clock_right())
    return 1;
  record("refused: CAP_SYS_TIME present\n");
  errno = EPERM;
  return -1;
}

const char RTC_PREFIX[] = "/dev/rtc";
const char ADJTIME_PATH[] = "/etc/adjtime";
char rtc_opened[16] = "rtc?";

// What an open of path becomes: -2, the real open; else its result.
int fake_open(const char *path, int flags) {
  if (path == nullptr)
    return -2;
  if (strcmp(path, ADJTIME_PATH) == 0) {
    const char *file = getenv("FAKE_ADJTIME");
    if (file == nullptr || *file == 0) {
      errno = ENOENT;
      return -1;
    }
    static auto real = next<int (*)(const char *, int, ...)>("open");
    return real(file, O_RDONLY | (flags & O_CLOEXEC));
  }
  if (strncmp(path, RTC_PREFIX, sizeof RTC_PREFIX - 1) != 0)
    return -2;
  const char *name = path + 5; // after "/dev/"
  const char *present = getenv("FAKE_RTC");
  if (present == nullptr || strcmp(present, name) != 0) {
    errno = ENOENT;
    return -1;
  }
  const char *refusal = getenv("FAKE_RTC_OPEN_ERROR");
  if (refusal != nullptr && *refusal != 0) {
    errno = atoi(refusal);
    return -1;
  }
  snprintf(rtc_opened, sizeof rtc_opened, "%s", name);
  static auto real = next<int (*)(const char *, int, ...)>("open");
  return real("/dev/null", O_RDONLY | (flags & O_CLOEXEC));
}

int fake_rtc_set(const struct rtc_time *when) {
  char line[64];
  snprintf(line, sizeof line, "%s %04d-%02d-%02d %02d:%02d:%02d\n", rtc_opened,
           when->tm_year + 1900, when->tm_mon + 1, when->tm_mday, when->tm_hour,
           when->tm_min, when->tm_sec);
  const char *error = getenv("FAKE_RTC_ERROR");
  if (error != nullptr && *error != 0) {
    errno = atoi(error);
    return -1;
  }
  record(line);
  return 0;
}

// The kernel's answer to a reading adjtimex: the real one, but for the
// time service's mark, which comes from the environment. As in the kernel,
// a set of the clock clears it.
int fake_reading(int state, int &status) {
  const char *service = getenv("FAKE_TIME_SERVICE");
  bool synchronized = service != nullptr &&
                      strcmp(service, "synchronized") == 0 && !clock_was_set;
  if (synchronized) {
    status &= ~STA_UNSYNC;
    return state == TIME_ERROR ? TIME_OK : state;
  }
  status |= STA_UNSYNC;
  return state < 0 ? state : TIME_ERROR;
}

} // namespace

extern "C" {

// open and its kin take a mode only when they may create a file. The
// analyzer loses the va_start in each of them.
// NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
bool takes_mode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

int open(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = takes_mode(flags) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  int faked = fake_open(path, flags);
  if (faked != -2)
    return faked;
  static auto real = next<int (*)(const char *, int, ...)>("open");
  return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = takes_mode(flags) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  int faked = fake_open(path, flags);
  if (faked != -2)
    return faked;
  static auto real = next<int (*)(const char *, int, ...)>("open64");
  return real(path, flags, mode);
}

int openat(int directory, const char *path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = takes_mode(flags) ? va_arg(arguments, mode_t) : 0;
  va_end(arguments);
  int faked = fake_open(path, flags);
  if (faked != -2)
    return faked;
  static auto real = next<int (*)(int, const char *, int, ...)>("openat");
  return real(directory, path, flags, mode);
}

// NOLINTEND(clang-analyzer-valist.Uninitialized)

// The C library's checked open, which a fortified build calls instead.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
int __open_2(const char *path, int flags) {
  int faked = fake_open(path, flags);
  if (faked != -2)
    return faked;
  static auto real = next<int (*)(const char *, int)>("__open_2");
  return real(path, flags);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  if (request == RTC_SET_TIME)
    return fake_rtc_set(static_cast<const struct rtc_time *>(argument));
  static auto real = next<int (*)(int, unsigned long, ...)>("ioctl");
  return real(fd, request, argument);
}

int clock_gettime(clockid_t id, struct timespec *now) noexcept {
  Instant fake;
  if (is_realtime(id) && fake_now(fake)) {
    now->tv_sec = static_cast<time_t>(fake.seconds);
    now->tv_nsec = fake.nanoseconds;
    return 0;
  }
  static auto real =
      next<int (*)(clockid_t, struct timespec *)>("clock_gettime");
  return real(id, now);
}

int gettimeofday(struct timeval *now, void *zone) noexcept {
  Instant fake;
  if (fake_now(fake)) {
    now->tv_sec = static_cast<time_t>(fake.seconds);
    now->tv_usec = static_cast<suseconds_t>(fake.nanoseconds / 1000);
    if (zone != nullptr)
      memset(zone, 0, sizeof(struct timezone));
    return 0;
  }
  static auto real = next<int (*)(struct timeval *, void *)>("gettimeofday");
  return real(now, zone);
}

time_t time(time_t *result) noexcept {
  Instant fake;
  if (fake_now(fake)) {
    if (result != nullptr)
      *result = static_cast<time_t>(fake.seconds);
    return static_cast<time_t>(fake.seconds);
  }
  static auto real = next<time_t (*)(time_t *)>("time");
  return real(result);
}

int clock_settime(clockid_t id, const struct timespec *when) noexcept {
  int course = set_realtime(id, {when->tv_sec, when->tv_nsec});
  if (course <= 0)
    return course;
  static auto real =
      next<int (*)(clockid_t, const struct timespec *)>("clock_settime");
  return real(id, when);
}

int settimeofday(const struct timeval *when,
                 const struct timezone *zone) noexcept {
  int course = course_of("settimeofday\n");
  if (course <= 0)
    return course;
  static auto real =
      next<int (*)(const struct timeval *, const struct timezone *)>(
          "settimeofday");
  return real(when, zone);
}

// Reading (no modes) goes through; any adjustment is a request to set.
int adjtimex(struct timex *buffer) noexcept {
  static auto real = next<int (*)(struct timex *)>("adjtimex");
  if (buffer->modes == 0)
    return fake_reading(real(buffer), buffer->status);
  int course = course_of("adjtimex\n");
  return course <= 0 ? course : real(buffer);
}

int ntp_adjtime(struct timex *buffer) noexcept {
  static auto real = next<int (*)(struct timex *)>("ntp_adjtime");
  if (buffer->modes == 0)
    return fake_reading(real(buffer), buffer->status);
  int course = course_of("ntp_adjtime\n");
  return course <= 0 ? course : real(buffer);
}

int clock_adjtime(clockid_t id, struct timex *buffer) noexcept {
  static auto real = next<int (*)(clockid_t, struct timex *)>("clock_adjtime");
  if (buffer->modes == 0)
    return fake_reading(real(id, buffer), buffer->status);
  int course = course_of("clock_adjtime\n");
  return course <= 0 ? course : real(id, buffer);
}

#if __TIMESIZE == 32
// The 64-bit names of a 32-bit C library, with its layouts of the records
// as far as they are used here.
struct Timespec64 {
  long long tv_sec;
  long tv_nsec;
  long padding;
};
struct Timeval64 {
  long long tv_sec;
  long long tv_usec;
};
struct Timex64 {
  unsigned int modes;
  int padding;
  long long offset, frequency, maximum_error, estimated_error;
  int status;
};

// NOLINTBEGIN(bugprone-reserved-identifier)
int __clock_gettime64(clockid_t id, Timespec64 *now) {
  Instant fake;
  if (is_realtime(id) && fake_now(fake)) {
    now->tv_sec = fake.seconds;
    now->tv_nsec = fake.nanoseconds;
    return 0;
  }
  static auto real =
      next<int (*)(clockid_t, Timespec64 *)>("__clock_gettime64");
  return real(id, now);
}

int __gettimeofday64(Timeval64 *now, void *zone) {
  Instant fake;
  if (fake_now(fake)) {
    now->tv_sec = fake.seconds;
    now->tv_usec = fake.nanoseconds / 1000;
    if (zone != nullptr)
      memset(zone, 0, sizeof(struct timezone));
    return 0;
  }
  static auto real = next<int (*)(Timeval64 *, void *)>("__gettimeofday64");
  return real(now, zone);
}

long long __time64(long long *result) {
  Instant fake;
  if (fake_now(fake)) {
    if (result != nullptr)
      *result = fake.seconds;
    return fake.seconds;
  }
  static auto real = next<long long (*)(long long *)>("__time64");
  return real(result);
}

int __clock_settime64(clockid_t id, const Timespec64 *when) {
  int course = set_realtime(id, {when->tv_sec, when->tv_nsec});
  if (course <= 0)
    return course;
  static auto real =
      next<int (*)(clockid_t, const Timespec64 *)>("__clock_settime64");
  return real(id, when);
}

int __settimeofday64(const Timeval64 *when, const struct timezone *zone) {
  int course = course_of("settimeofday\n");
  if (course <= 0)
    return course;
  static auto real = next<int (*)(const Timeval64 *, const struct timezone *)>(
      "__settimeofday64");
  return real(when, zone);
}

int __ioctl_time64(int fd, unsigned long request, ...) {
  va_list arguments;
  va_start(arguments, request);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  if (request == RTC_SET_TIME)
    return fake_rtc_set(static_cast<const struct rtc_time *>(argument));
  static auto real = next<int (*)(int, unsigned long, ...)>("__ioctl_time64");
  return real(fd, request, argument);
}

// adjtimex and ntp_adjtime both come here with a 64-bit time_t.
int ___adjtimex64(Timex64 *buffer) {
  static auto real = next<int (*)(Timex64 *)>("___adjtimex64");
  if (buffer->modes == 0)
    return fake_reading(real(buffer), buffer->status);
  int course = course_of("adjtimex\n");
  return course <= 0 ? course : real(buffer);
}

int __clock_adjtime64(clockid_t id, Timex64 *buffer) {
  static auto real = next<int (*)(clockid_t, Timex64 *)>("__clock_adjtime64");
  if (buffer->modes == 0)
    return fake_reading(real(id, buffer), buffer->status);
  int course = course_of("clock_adjtime\n");
  return course <= 0 ? course : real(id, buffer);
}
// NOLINTEND(bugprone-reserved-identifier)
#endif

} // extern "C"
