#include "local_time.h"

namespace {

// Further from UTC than any zone is: a local reading is shown within this
// of the same reading in UTC.
const time_t WIDEST_OFFSET = static_cast<time_t>(15) * 60 * 60;

bool same_reading(const struct tm &a, const struct tm &b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon &&
         a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

} // namespace

bool find_local_instant(const struct tm &wanted, time_t now, time_t &instant) {
  struct tm fields = wanted;
  time_t as_utc = timegm(&fields);
  struct tm at_now;
  bool now_known = localtime_r(&now, &at_now) != nullptr;
  // Only the offsets in force before and after the window where the reading
  // can fall can make it: the zone changes its clock at most once within
  // it. The C library's mktime is not used, since it moves a skipped
  // reading on by itself and picks either of a repeated one by the zone.
  bool found = false;
  bool at_offset_now = false;
  const time_t probes[] = {as_utc - WIDEST_OFFSET, as_utc + WIDEST_OFFSET};
  for (time_t probe : probes) {
    struct tm there;
    if (localtime_r(&probe, &there) == nullptr)
      continue;
    time_t candidate = as_utc - there.tm_gmtoff;
    struct tm reading;
    if (localtime_r(&candidate, &reading) == nullptr ||
        !same_reading(reading, fields))
      continue;
    bool offset_now = now_known && there.tm_gmtoff == at_now.tm_gmtoff;
    if (!found || (offset_now && !at_offset_now) ||
        (offset_now == at_offset_now && candidate < instant)) {
      instant = candidate;
      at_offset_now = offset_now;
    }
    found = true;
  }
  return found;
}
