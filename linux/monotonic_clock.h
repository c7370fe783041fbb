// The clock the time limit counts on: CLOCK_MONOTONIC, which setting the
// system clock does not move.
#ifndef MONOTONIC_CLOCK_H
#define MONOTONIC_CLOCK_H

#include <time.h>

inline struct timespec monotonic_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

#endif
