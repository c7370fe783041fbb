// Stand-ins for the Win32 clock calls, linked with the real windows/clock.cpp
// in the test programs of bin/real-clock, so that its code runs under Wine,
// which refuses every set. Each stand-in takes the place of the import
// library's entry (the __imp_ pointer the compiler calls through), so the
// programs call these instead of kernel32's.
//
// The clock is local time and UTC alike (no zone), starting at
// STAND_IN_NOW (seconds since 1970) and running on with the tick count.
// Every set appends the clock's new value, in seconds since 1970, to the
// file STAND_IN_RECORD. The environment makes the sets go wrong:
//   STAND_IN_FAILS=N        the Nth set (of SetLocalTime and SetSystemTime,
//                           from 1) fails with "privilege not held"
//   STAND_IN_ZONE_CHANGES=1 daylight saving comes in with the first set,
//                           which the first SetLocalTime converts by the
//                           state before it: the clock lands an hour ahead
//   STAND_IN_SET_WAITS_FOR  a file (a Windows path) that a SetLocalTime
//                           that succeeded waits for before it returns
#include <stdio.h>
#include <stdlib.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "civil_days.h"

namespace {

const long long MS_PER_DAY = 86400000LL;
const long long ZONE_SHIFT_MS = 3600000LL;

struct StandIn {
  bool started;
  long long start_ms; // the clock at the start tick
  ULONGLONG start_tick;
  int sets;
  bool daylight;
};

StandIn clock_state;

long long number_from(const char *name) {
  const char *text = getenv(name);
  return text != nullptr ? atoll(text) : 0;
}

long long now_ms() {
  if (!clock_state.started) {
    clock_state.started = true;
    clock_state.start_ms = number_from("STAND_IN_NOW") * 1000;
    clock_state.start_tick = GetTickCount64();
  }
  return clock_state.start_ms +
         static_cast<long long>(GetTickCount64() - clock_state.start_tick);
}

void to_system_time(long long ms, SYSTEMTIME &time) {
  long long of_day = ms % MS_PER_DAY;
  CivilDate civil = civil_from_days(ms / MS_PER_DAY);
  time.wYear = static_cast<WORD>(civil.year);
  time.wMonth = static_cast<WORD>(civil.month);
  time.wDay = static_cast<WORD>(civil.day);
  time.wDayOfWeek = static_cast<WORD>((ms / MS_PER_DAY + 4) % 7);
  time.wHour = static_cast<WORD>(of_day / 3600000);
  time.wMinute = static_cast<WORD>(of_day / 60000 % 60);
  time.wSecond = static_cast<WORD>(of_day / 1000 % 60);
  time.wMilliseconds = static_cast<WORD>(of_day % 1000);
}

long long from_system_time(const SYSTEMTIME &time) {
  return days_from_civil(time.wYear, time.wMonth, time.wDay) * MS_PER_DAY +
         time.wHour * 3600000LL + time.wMinute * 60000LL +
         time.wSecond * 1000LL + time.wMilliseconds;
}

void wait_for_file() {
  const char *path = getenv("STAND_IN_SET_WAITS_FOR");
  if (path == nullptr)
    return;
  for (int i = 0; i < 1200; ++i) {
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
      return;
    Sleep(50);
  }
}

// A set of the clock to MS: refused as the environment says, or made and
// written down.
BOOL set_clock(long long ms) {
  ++clock_state.sets;
  if (clock_state.sets == number_from("STAND_IN_FAILS")) {
    SetLastError(ERROR_PRIVILEGE_NOT_HELD);
    return FALSE;
  }
  now_ms();
  clock_state.start_ms = ms;
  clock_state.start_tick = GetTickCount64();
  const char *path = getenv("STAND_IN_RECORD");
  FILE *file = path != nullptr ? fopen(path, "a") : nullptr;
  if (file != nullptr) {
    fprintf(file, "%lld\n", ms / 1000);
    fclose(file);
  }
  return TRUE;
}

void WINAPI get_local_time(LPSYSTEMTIME time) {
  to_system_time(now_ms(), *time);
}

BOOL WINAPI set_local_time(const SYSTEMTIME *time) {
  long long ms = from_system_time(*time);
  bool shifted =
      number_from("STAND_IN_ZONE_CHANGES") != 0 && !clock_state.daylight;
  if (shifted)
    ms += ZONE_SHIFT_MS;
  if (set_clock(ms) == 0)
    return FALSE;
  if (shifted)
    clock_state.daylight = true;
  wait_for_file();
  return TRUE;
}

void WINAPI get_system_time(LPSYSTEMTIME time) {
  to_system_time(now_ms(), *time);
}

BOOL WINAPI set_system_time(const SYSTEMTIME *time) {
  return set_clock(from_system_time(*time));
}

DWORD WINAPI get_time_zone_information(LPTIME_ZONE_INFORMATION zone) {
  ZeroMemory(zone, sizeof *zone);
  return clock_state.daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

BOOL WINAPI local_to_utc(const TIME_ZONE_INFORMATION *, const SYSTEMTIME *local,
                         LPSYSTEMTIME utc) {
  *utc = *local;
  return TRUE;
}

BOOL WINAPI utc_to_local(const TIME_ZONE_INFORMATION *, const SYSTEMTIME *utc,
                         LPSYSTEMTIME local) {
  *local = *utc;
  return TRUE;
}

} // namespace

// The import library's entries, which the calls of windows/clock.cpp go
// through; defined here, the linker takes these and leaves kernel32's.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
void(WINAPI *__imp_GetLocalTime)(LPSYSTEMTIME) = get_local_time;
BOOL(WINAPI *__imp_SetLocalTime)(const SYSTEMTIME *) = set_local_time;
void(WINAPI *__imp_GetSystemTime)(LPSYSTEMTIME) = get_system_time;
BOOL(WINAPI *__imp_SetSystemTime)(const SYSTEMTIME *) = set_system_time;
DWORD(WINAPI *__imp_GetTimeZoneInformation)
(LPTIME_ZONE_INFORMATION) = get_time_zone_information;
BOOL(WINAPI *__imp_TzSpecificLocalTimeToSystemTime)
(const TIME_ZONE_INFORMATION *, const SYSTEMTIME *,
 LPSYSTEMTIME) = local_to_utc;
BOOL(WINAPI *__imp_SystemTimeToTzSpecificLocalTime)
(const TIME_ZONE_INFORMATION *, const SYSTEMTIME *,
 LPSYSTEMTIME) = utc_to_local;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
