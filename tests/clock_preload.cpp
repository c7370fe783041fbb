// A preload library for the end-to-end tests: the program under test sees
// a fixed "now" and its requests to set the clock are written to a file
// instead of reaching the system clock.
//
//   FAKE_CLOCK_NOW=SECONDS[.NANOSECONDS]  what CLOCK_REALTIME reads (epoch
//                                         time); unset: the real clock
//   FAKE_CLOCK_RECORD=FILE                every request to set the clock is
//                                         appended here as one line
//   FAKE_CLOCK_SET=kernel                 requests go to the kernel instead,
//                                         so that it refuses them; only
//                                         done when the process verifiably
//                                         lacks CAP_SYS_TIME
//   FAKE_CLOCK_SET=refuse:ERRNO           requests are recorded, then
//                                         refused with that error number
//
// A set of CLOCK_REALTIME is recorded as "SECONDS.NNNNNNNNN". Any other
// request is recorded by name, so that a test expecting a certain record
// sees it. Should the kernel mode find the right to set the clock present,
// the request fails with EPERM without reaching the kernel and the line
// "refused: CAP_SYS_TIME present" is recorded: a slip fails safe.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

// The fake "now", or false when none is given.
bool fake_now(struct timespec &now) {
  const char *text = getenv("FAKE_CLOCK_NOW");
  if (text == nullptr || *text == 0)
    return false;
  char *end = nullptr;
  now.tv_sec = static_cast<time_t>(strtoll(text, &end, 10));
  now.tv_nsec = 0;
  if (*end == '.') {
    long scale = 100000000L;
    for (const char *p = end + 1; *p >= '0' && *p <= '9' && scale > 0; ++p) {
      now.tv_nsec += (*p - '0') * scale;
      scale /= 10;
    }
  }
  return true;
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

} // namespace

extern "C" {

int clock_gettime(clockid_t id, struct timespec *now) noexcept {
  if (is_realtime(id) && fake_now(*now))
    return 0;
  static auto real =
      next<int (*)(clockid_t, struct timespec *)>("clock_gettime");
  return real(id, now);
}

int gettimeofday(struct timeval *now, void *zone) noexcept {
  struct timespec fake;
  if (fake_now(fake)) {
    now->tv_sec = fake.tv_sec;
    now->tv_usec = static_cast<suseconds_t>(fake.tv_nsec / 1000);
    if (zone != nullptr)
      memset(zone, 0, sizeof(struct timezone));
    return 0;
  }
  static auto real = next<int (*)(struct timeval *, void *)>("gettimeofday");
  return real(now, zone);
}

time_t time(time_t *result) noexcept {
  struct timespec fake;
  if (fake_now(fake)) {
    if (result != nullptr)
      *result = fake.tv_sec;
    return fake.tv_sec;
  }
  static auto real = next<time_t (*)(time_t *)>("time");
  return real(result);
}

int clock_settime(clockid_t id, const struct timespec *when) noexcept {
  char line[64] = "clock_settime of another clock\n";
  if (id == CLOCK_REALTIME)
    snprintf(line, sizeof line, "%lld.%09ld\n",
             static_cast<long long>(when->tv_sec),
             static_cast<long>(when->tv_nsec));
  int course = course_of(line);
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
    return real(buffer);
  int course = course_of("adjtimex\n");
  return course <= 0 ? course : real(buffer);
}

int ntp_adjtime(struct timex *buffer) noexcept {
  static auto real = next<int (*)(struct timex *)>("ntp_adjtime");
  if (buffer->modes == 0)
    return real(buffer);
  int course = course_of("ntp_adjtime\n");
  return course <= 0 ? course : real(buffer);
}

int clock_adjtime(clockid_t id, struct timex *buffer) noexcept {
  static auto real = next<int (*)(clockid_t, struct timex *)>("clock_adjtime");
  if (buffer->modes == 0)
    return real(id, buffer);
  int course = course_of("clock_adjtime\n");
  return course <= 0 ? course : real(id, buffer);
}

} // extern "C"
