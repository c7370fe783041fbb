// The clock: a seconds count for the time limit, and the system date and
// time through the local time of day.
#include "console.h"
#include "system_services.h"

namespace {

bool same_minute(const SYSTEMTIME &a, const SYSTEMTIME &b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay &&
         a.wHour == b.wHour && a.wMinute == b.wMinute;
}

// The local time of day the zone never shows (the hour skipped when
// daylight saving begins) does not come back from UTC as it went.
bool shown_by_the_zone(const SYSTEMTIME &local) {
  SYSTEMTIME utc, back;
  if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) == 0 ||
      SystemTimeToTzSpecificLocalTime(nullptr, &utc, &back) == 0)
    return true; // the system will say what is wrong with it
  return same_minute(local, back);
}

// The clock as it was, in UTC, and the tick count then.
struct ClockBefore {
  SYSTEMTIME utc;
  ULONGLONG tick;
};

// Sets the clock back to where it would be now had it not been set.
bool put_back(const ClockBefore &before) {
  FILETIME then;
  if (SystemTimeToFileTime(&before.utc, &then) == 0)
    return false;
  ULARGE_INTEGER moment;
  moment.LowPart = then.dwLowDateTime;
  moment.HighPart = then.dwHighDateTime;
  moment.QuadPart += (GetTickCount64() - before.tick) * 10000; // 100 ns
  then.dwLowDateTime = moment.LowPart;
  then.dwHighDateTime = moment.HighPart;
  SYSTEMTIME utc;
  return FileTimeToSystemTime(&then, &utc) != 0 && SetSystemTime(&utc) != 0;
}

int set_local_time(const SYSTEMTIME &local) {
  if (!shown_by_the_zone(local))
    return NO_SUCH_LOCAL_TIME;
  TIME_ZONE_INFORMATION zone;
  DWORD before = GetTimeZoneInformation(&zone);
  ClockBefore clock;
  GetSystemTime(&clock.utc);
  clock.tick = GetTickCount64();
  if (SetLocalTime(&local) == 0)
    return static_cast<int>(GetLastError());
  progress.clock_set = true;
  // SetLocalTime turns the local time into UTC with the daylight saving in
  // force when it is called. When the set crossed a change of it, the
  // second call converts with the state now in force.
  if (GetTimeZoneInformation(&zone) == before || SetLocalTime(&local) != 0)
    return 0;
  // The clock would stay an hour off the answer, a time nobody asked for:
  // it goes back to the time it kept, and the refusal is told.
  int error = static_cast<int>(GetLastError());
  if (put_back(clock))
    progress.clock_set = false;
  return error;
}

} // namespace

int32_t clock_seconds() {
  return static_cast<int32_t>(GetTickCount64() / 1000);
}

void get_system_date(DateRecord &date) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  date.year = now.wYear;
  date.month = static_cast<uint8_t>(now.wMonth);
  date.day = static_cast<uint8_t>(now.wDay);
  date.day_of_week = static_cast<uint8_t>(now.wDayOfWeek);
}

void get_system_time(TimeRecord &time) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  time.hour = static_cast<uint8_t>(now.wHour);
  time.minute = static_cast<uint8_t>(now.wMinute);
  time.second = static_cast<uint8_t>(now.wSecond);
  time.hundredths = static_cast<uint8_t>(now.wMilliseconds / 10);
}

int set_system_date(const DateRecord &date) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  local.wYear = date.year;
  local.wMonth = date.month;
  local.wDay = date.day;
  return set_local_time(local);
}

int set_system_time(const TimeRecord &time) {
  SYSTEMTIME local;
  GetLocalTime(&local);
  local.wHour = time.hour;
  local.wMinute = time.minute;
  local.wSecond = time.second;
  local.wMilliseconds = static_cast<WORD>(time.hundredths * 10);
  return set_local_time(local);
}
