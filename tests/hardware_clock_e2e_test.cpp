// After a set of the system clock the programs write the same moment to the
// hardware clock, and say when a time service keeps the clock. The preload
// fakes /dev/rtc*, /etc/adjtime and the kernel's word on a time service.
#include <errno.h>
#include <stdlib.h>
#include <time.h>

#include <fstream>
#include <string>
#include <vector>

#include "pty_session.h"
#include "shift_jis.h"

namespace {

// Thursday 15 March 1990, 13:14:15.25 UTC.
const std::string DATE_NOW =
    std::to_string(utc(1990, 3, 15, 13, 14, 15)) + ".250000000";
const std::string DATE_CURRENT = sjis("現在の日付は 1990-03-15 (木) \r\n");
const std::string DATE_PROMPT = sjis("日付を入力してください(年-月-日): ");
// 09:05:07.42 UTC on the same day.
const std::string TIME_NOW =
    std::to_string(utc(1990, 3, 15, 9, 5, 7)) + ".420000000";
const std::string TIME_CURRENT = sjis("現在の時刻は   9:05:07.00 \r\n");
const std::string TIME_PROMPT = sjis("時刻を入力してください: ");

const std::string BERLIN = "CET-1CEST,M3.5.0,M10.5.0/3";

// The reading of seconds in this machine's own zone, /etc/localtime, as
// "rtc0 YYYY-MM-DD HH:MM:SS": a hardware clock in local time holds it
// whatever TZ the program runs with.
std::string rtc_in_system_zone(long long seconds) {
  const char *zone = getenv("TZ");
  std::string kept = zone != nullptr ? zone : "";
  unsetenv("TZ");
  tzset();
  time_t moment = static_cast<time_t>(seconds);
  struct tm reading;
  localtime_r(&moment, &reading);
  if (zone != nullptr)
    setenv("TZ", kept.c_str(), 1);
  tzset();
  char text[40];
  strftime(text, sizeof text, "rtc0 %Y-%m-%d %H:%M:%S\n", &reading);
  return text;
}

std::string set_line(long long seconds, const char *nanoseconds) {
  return std::to_string(seconds) + "." + nanoseconds + "\n";
}

// One answer and what becomes of it: the clock set, the hardware clock
// written, what standard error says.
struct HardwareClockCase {
  const char *name;
  bool date; // askdate, else asktime
  std::string keys;
  std::vector<std::string> environment;
  std::string zone;
  const char *adjtime; // nullptr: no /etc/adjtime
  std::string recorded;
  std::string errors;
  std::string now{}; // empty: the command's usual fake now
};

void PrintTo(const HardwareClockCase &c, std::ostream *out) { *out << c.name; }

const char ADJTIME_LOCAL[] = "0.000000 1 0.000000\n1\nLOCAL\n";
const char ADJTIME_UTC[] = "0.000000 1 0.000000\n1\nUTC\n";
// Only the whole third line counts.
const char ADJTIME_LOCALISH[] = "0.0 0 0.0\n0\nLOCALTIME\n";
// As an editor may leave it: CR LF line ends, or no line end at the end.
const char ADJTIME_LOCAL_CRLF[] = "0.000000 1 0.000000\r\n1\r\nLOCAL\r\n";
const char ADJTIME_LOCAL_UNENDED[] = "0.000000 1 0.000000\n1\nLOCAL";

class HardwareClock : public CommandRun,
                      public ::testing::WithParamInterface<HardwareClockCase> {
};

TEST_P(HardwareClock, FollowsTheSet) {
  const HardwareClockCase &c = GetParam();
  Options options;
  options.zone = c.zone.empty() ? "UTC" : c.zone;
  options.environment = c.environment;
  if (c.adjtime != nullptr) {
    std::string path = directory + "/adjtime";
    std::ofstream(path) << c.adjtime;
    options.environment.push_back("FAKE_ADJTIME=" + path);
  }
  const std::string &prompt = c.date ? DATE_PROMPT : TIME_PROMPT;
  std::string now = c.now;
  if (now.empty())
    now = c.date ? DATE_NOW : TIME_NOW;
  start(c.date ? ASKDATE_PROGRAM : ASKTIME_PROGRAM, {}, now, options);
  answer(prompt, c.keys + "\r");
  finish();
  // The screen ends as it does without a hardware clock; the notes come on
  // standard error.
  const std::string end = prompt + c.keys + "\r\n";
  const std::string &screen = session.output();
  EXPECT_TRUE(screen.size() >= end.size() &&
              screen.compare(screen.size() - end.size(), end.size(), end) == 0)
      << ::testing::PrintToString(screen);
  EXPECT_EQ(recorded(), c.recorded);
  EXPECT_EQ(session.error_output(), c.errors);
  EXPECT_EQ(session.exit_status(), 0) << "the answer took effect";
}

const std::string NEW_DATE =
    set_line(utc(1990, 3, 16, 13, 14, 15), "250000000");
// 13:14:15.25 UTC, 14:14:15.25 CET, kept into summer time: 12:14:15.25 UTC.
const std::string NEW_SUMMER_DATE =
    set_line(utc(1990, 7, 1, 12, 14, 15), "250000000");

INSTANTIATE_TEST_SUITE_P(
    Cases, HardwareClock,
    ::testing::Values(
        HardwareClockCase{"DateInUtc",
                          true,
                          "1990-3-16",
                          {"FAKE_RTC=rtc0"},
                          "",
                          nullptr,
                          NEW_DATE + "rtc0 1990-03-16 13:14:15\n",
                          ""},
        HardwareClockCase{"TimeInUtc",
                          false,
                          "12:30:45.67",
                          {"FAKE_RTC=rtc0"},
                          "",
                          nullptr,
                          set_line(utc(1990, 3, 15, 12, 30, 45), "000000000") +
                              "rtc0 1990-03-15 12:30:45\n",
                          ""},
        // However nearly past, still the second the clock is in: a
        // hardware clock that keeps its own part of a second through the
        // write would otherwise run up to one and a half seconds ahead.
        HardwareClockCase{"TheSecondTheClockIsIn",
                          true,
                          "1999-12-31",
                          {"FAKE_RTC=rtc0"},
                          "",
                          nullptr,
                          set_line(utc(1999, 12, 31, 23, 59, 59), "999999999") +
                              "rtc0 1999-12-31 23:59:59\n",
                          "",
                          std::to_string(utc(1990, 3, 15, 23, 59, 59)) +
                              ".999999999"},
        HardwareClockCase{"DevRtcWithoutRtc0",
                          true,
                          "1990-3-16",
                          {"FAKE_RTC=rtc"},
                          "",
                          nullptr,
                          NEW_DATE + "rtc 1990-03-16 13:14:15\n",
                          ""},
        // In local time: the machine's zone, not the caller's TZ (Berlin
        // here). The system tests show it with a zone of their own.
        HardwareClockCase{"LocalByAdjtime",
                          true,
                          "1990-7-1",
                          {"FAKE_RTC=rtc0"},
                          BERLIN,
                          ADJTIME_LOCAL,
                          NEW_SUMMER_DATE +
                              rtc_in_system_zone(utc(1990, 7, 1, 12, 14, 15)),
                          ""},
        HardwareClockCase{"LocalByAdjtimeWithCrLf",
                          true,
                          "1990-7-1",
                          {"FAKE_RTC=rtc0"},
                          BERLIN,
                          ADJTIME_LOCAL_CRLF,
                          NEW_SUMMER_DATE +
                              rtc_in_system_zone(utc(1990, 7, 1, 12, 14, 15)),
                          ""},
        HardwareClockCase{"LocalByAdjtimeWithoutFinalLineEnd",
                          true,
                          "1990-7-1",
                          {"FAKE_RTC=rtc0"},
                          BERLIN,
                          ADJTIME_LOCAL_UNENDED,
                          NEW_SUMMER_DATE +
                              rtc_in_system_zone(utc(1990, 7, 1, 12, 14, 15)),
                          ""},
        HardwareClockCase{"UtcByAdjtime",
                          true,
                          "1990-7-1",
                          {"FAKE_RTC=rtc0"},
                          BERLIN,
                          ADJTIME_UTC,
                          NEW_SUMMER_DATE + "rtc0 1990-07-01 12:14:15\n",
                          ""},
        HardwareClockCase{"UtcUnlessExactlyLocal",
                          true,
                          "1990-7-1",
                          {"FAKE_RTC=rtc0"},
                          BERLIN,
                          ADJTIME_LOCALISH,
                          NEW_SUMMER_DATE + "rtc0 1990-07-01 12:14:15\n",
                          ""},
        HardwareClockCase{"LocalTimeOfDay",
                          false,
                          "23:59:59",
                          {"FAKE_RTC=rtc0"},
                          BERLIN,
                          ADJTIME_LOCAL,
                          set_line(utc(1990, 3, 15, 22, 59, 59), "000000000") +
                              rtc_in_system_zone(utc(1990, 3, 15, 22, 59, 59)),
                          ""},
        // A container, a board without one: nothing is said.
        HardwareClockCase{
            "NoDevice", true, "1990-3-16", {}, "", ADJTIME_LOCAL, NEW_DATE, ""},
        // A device file with no clock behind it, as a container or a
        // machine whose driver is not loaded may have: nothing is said
        // either.
        HardwareClockCase{
            "DeviceFileWithoutADevice",
            true,
            "1990-3-16",
            {"FAKE_RTC=rtc0", "FAKE_RTC_OPEN_ERROR=" + std::to_string(ENODEV)},
            "",
            nullptr,
            NEW_DATE,
            ""},
        HardwareClockCase{
            "DeviceFileWithoutAnAddress",
            false,
            "12:30",
            {"FAKE_RTC=rtc0", "FAKE_RTC_OPEN_ERROR=" + std::to_string(ENXIO)},
            "",
            nullptr,
            set_line(utc(1990, 3, 15, 12, 30, 0), "000000000"),
            ""},
        HardwareClockCase{
            "DeviceRefuses",
            true,
            "1990-3-16",
            {"FAKE_RTC=rtc0", "FAKE_RTC_ERROR=" + std::to_string(EIO)},
            "",
            nullptr,
            NEW_DATE,
            "askdate: cannot write the hardware clock: "
            "Input/output error\n"},
        // Only root may open it, and the user has only the file
        // capability.
        HardwareClockCase{
            "DeviceNotOpened",
            true,
            "1990-3-16",
            {"FAKE_RTC=rtc0", "FAKE_RTC_OPEN_ERROR=" + std::to_string(EACCES)},
            "",
            nullptr,
            NEW_DATE,
            "askdate: cannot write the hardware clock: "
            "Permission denied\n"},
        HardwareClockCase{
            "TimeDeviceRefuses",
            false,
            "12:30",
            {"FAKE_RTC=rtc0", "FAKE_RTC_ERROR=" + std::to_string(EINVAL)},
            "",
            nullptr,
            set_line(utc(1990, 3, 15, 12, 30, 0), "000000000"),
            "asktime: cannot write the hardware clock: "
            "Invalid argument\n"},
        HardwareClockCase{
            "TimeServiceNoticed",
            true,
            "1990-3-16",
            {"FAKE_RTC=rtc0", "FAKE_TIME_SERVICE=synchronized"},
            "",
            nullptr,
            NEW_DATE + "rtc0 1990-03-16 13:14:15\n",
            "askdate: the clock is kept by a time service, which may set it "
            "back\n"},
        HardwareClockCase{
            "RefusalAndTimeService",
            false,
            "8:00",
            {"FAKE_RTC=rtc0", "FAKE_RTC_ERROR=" + std::to_string(EBUSY),
             "FAKE_TIME_SERVICE=synchronized"},
            "",
            nullptr,
            set_line(utc(1990, 3, 15, 8, 0, 0), "000000000"),
            "asktime: cannot write the hardware clock: Device or resource "
            "busy\n"
            "asktime: the clock is kept by a time service, which may set it "
            "back\n"}),
    [](const ::testing::TestParamInfo<HardwareClockCase> &info) {
      return std::string(info.param.name);
    });

// No answer, or a refused set: the hardware clock is left alone, and no
// time service is mentioned.
class HardwareClockUntouched : public CommandRun {
protected:
  void SetUp() override {
    CommandRun::SetUp();
    options.environment = {"FAKE_RTC=rtc0", "FAKE_TIME_SERVICE=synchronized"};
  }
  Options options;
};

TEST_F(HardwareClockUntouched, WhenTheSetIsRefused) {
  options.kernel_sets = true;
  start(ASKDATE_PROGRAM, {}, DATE_NOW, options);
  answer(DATE_PROMPT, "1990-3-16\r");
  finish();
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(session.error_output(),
            "askdate: cannot set the system date: Operation not permitted\n");
  EXPECT_EQ(session.exit_status(), 1);
}

TEST_F(HardwareClockUntouched, OnEnterAlone) {
  start(ASKTIME_PROGRAM, {}, TIME_NOW, options);
  answer(TIME_PROMPT, "\r");
  finish();
  EXPECT_EQ(recorded(), "");
  EXPECT_EQ(session.error_output(), "");
  EXPECT_EQ(session.exit_status(), 0);
}

} // namespace
