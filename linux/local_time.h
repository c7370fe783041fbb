// Local time as the zone knows it, for the Linux clock: the reading of a
// date and time of day, and the instant at which the clock shows it.
#ifndef LOCAL_TIME_H
#define LOCAL_TIME_H

#include <time.h>

// The instant at which the local clock reads wanted's date and time of day
// (its other fields are ignored). Gives false when the zone skips that
// reading that day, as the hour lost to daylight saving. Of a reading shown
// twice, as the hour repeated when daylight saving ends, gives the one at
// the offset from UTC in force at now, so that a reading taken from the
// clock in either pass stands for that moment; when neither has it, the
// first.
bool find_local_instant(const struct tm &wanted, time_t now, time_t &instant);

#endif
