// The programs on the days the local clock is put forward or back: a time
// the clock skips that day is an invalid answer; of a time it shows twice,
// the one at the offset in force when it is typed is set, so that an
// answer typed in the repeated hour does not move the clock by the change.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "pty_session.h"
#include "shift_jis.h"

namespace {

const std::string TIME_PROMPT = sjis("時刻を入力してください: ");
const std::string TIME_INVALID = sjis("\r\n無効な時刻の指定です.\r\n");
const std::string DATE_PROMPT = sjis("日付を入力してください(年-月-日): ");
const std::string DATE_INVALID = sjis("\r\n無効な日付の指定です.\r\n");

std::string at(long long seconds) { return std::to_string(seconds) + ".0"; }

std::string set_to(long long seconds) {
  return std::to_string(seconds) + ".000000000\n";
}

struct ChangeDay {
  const char *name;
  const char *zone;
  long long now;
  std::string answer;
  long long set; // 0: refused as invalid
};

void PrintTo(const ChangeDay &day, std::ostream *out) { *out << day.name; }
std::string change_day_name(const ::testing::TestParamInfo<ChangeDay> &info) {
  return info.param.name;
}

class OnAChangeDay : public CommandRun,
                     public ::testing::WithParamInterface<ChangeDay> {
protected:
  void SetUp() override {
    if (access("/usr/share/zoneinfo/Europe/Berlin", R_OK) != 0)
      GTEST_SKIP() << "the zone data is missing (Debian package tzdata; "
                      "tests/install-deps installs it)";
    CommandRun::SetUp();
  }
  // Answers the question once, and Enter on an empty line should it be
  // asked again.
  void run(const std::string &program, const std::string &prompt,
           const std::string &invalid) {
    const ChangeDay &day = GetParam();
    Options options;
    options.zone = day.zone;
    start(program, {}, at(day.now), options);
    answer(prompt, day.answer + "\r");
    if (day.set == 0)
      answer(prompt, "\r");
    finish();
    EXPECT_EQ(session.output().find(invalid) != std::string::npos,
              day.set == 0);
    EXPECT_EQ(recorded(), day.set == 0 ? "" : set_to(day.set));
    EXPECT_EQ(session.exit_status(), 0);
    EXPECT_EQ(session.error_output(), "");
  }
};

class TimeOnAChangeDay : public OnAChangeDay {};

TEST_P(TimeOnAChangeDay, SkippedIsInvalidRepeatedKeepsTheOffsetOfNow) {
  run(ASKTIME_PROGRAM, TIME_PROMPT, TIME_INVALID);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, TimeOnAChangeDay,
    ::testing::Values(
        // Berlin: forward at 2:00 on 29 March, back at 3:00 on 25 October.
        ChangeDay{"BerlinSpringSkipped", "Europe/Berlin",
                  utc(2026, 3, 29, 0, 10, 0), "2:30", 0},
        ChangeDay{"BerlinSpringAfter", "Europe/Berlin",
                  utc(2026, 3, 29, 0, 10, 0), "3:30",
                  utc(2026, 3, 29, 1, 30, 0)},
        ChangeDay{"BerlinAutumnRepeated", "Europe/Berlin",
                  utc(2026, 10, 24, 23, 10, 0), "2:30",
                  utc(2026, 10, 25, 0, 30, 0)},
        ChangeDay{"BerlinAutumnAfter", "Europe/Berlin",
                  utc(2026, 10, 24, 23, 10, 0), "3:30",
                  utc(2026, 10, 25, 2, 30, 0)},
        // New York: forward on 8 March, back on 1 November, at 2:00.
        ChangeDay{"NewYorkSpringSkipped", "America/New_York",
                  utc(2026, 3, 8, 5, 10, 0), "2:30", 0},
        ChangeDay{"NewYorkSpringBefore", "America/New_York",
                  utc(2026, 3, 8, 5, 10, 0), "1:59:59",
                  utc(2026, 3, 8, 6, 59, 59)},
        ChangeDay{"NewYorkAutumnRepeated", "America/New_York",
                  utc(2026, 11, 1, 4, 10, 0), "1:30",
                  utc(2026, 11, 1, 5, 30, 0)},
        ChangeDay{"NewYorkAutumnAfter", "America/New_York",
                  utc(2026, 11, 1, 4, 10, 0), "2:30",
                  utc(2026, 11, 1, 7, 30, 0)},
        // Typed in the second pass of the repeated hour, in standard time:
        // 1:30 in New York, 1:40 on Lord Howe Island (back by half an
        // hour), 1:10 in Dublin.
        ChangeDay{"NewYorkAutumnSecondPass", "America/New_York",
                  utc(2026, 11, 1, 6, 30, 0), "1:45",
                  utc(2026, 11, 1, 6, 45, 0)},
        ChangeDay{"LordHoweAutumnSecondPass", "Australia/Lord_Howe",
                  utc(2026, 4, 4, 15, 10, 0), "1:45",
                  utc(2026, 4, 4, 15, 15, 0)},
        ChangeDay{"DublinAutumnSecondPass", "Europe/Dublin",
                  utc(2026, 10, 25, 1, 10, 0), "1:30",
                  utc(2026, 10, 25, 1, 30, 0)}),
    change_day_name);

class DateOnAChangeDay : public OnAChangeDay {};

TEST_P(DateOnAChangeDay, KeepsATimeOfDayThatDayHasOrIsInvalid) {
  run(ASKDATE_PROGRAM, DATE_PROMPT, DATE_INVALID);
}

INSTANTIATE_TEST_SUITE_P(
    Zones, DateOnAChangeDay,
    ::testing::Values(
        // At 2:30 local time: the change day has no 2:30 in spring and two
        // in autumn.
        ChangeDay{"BerlinSpringSkipped", "Europe/Berlin",
                  utc(2026, 3, 20, 1, 30, 0), "2026-3-29", 0},
        ChangeDay{"BerlinAutumnRepeated", "Europe/Berlin",
                  utc(2026, 10, 20, 0, 30, 0), "2026-10-25",
                  utc(2026, 10, 25, 0, 30, 0)},
        ChangeDay{"NewYorkSpringSkipped", "America/New_York",
                  utc(2026, 3, 20, 6, 30, 0), "2026-3-8", 0},
        ChangeDay{"NewYorkAutumnRepeated", "America/New_York",
                  utc(2026, 10, 20, 5, 30, 0), "2026-11-1",
                  utc(2026, 11, 1, 5, 30, 0)},
        // Today's date typed in the second pass of the repeated hour: the
        // clock stays where it is.
        ChangeDay{"NewYorkAutumnSecondPass", "America/New_York",
                  utc(2026, 11, 1, 6, 30, 0), "2026-11-1",
                  utc(2026, 11, 1, 6, 30, 0)},
        ChangeDay{"LordHoweAutumnSecondPass", "Australia/Lord_Howe",
                  utc(2026, 4, 4, 15, 10, 0), "2026-4-5",
                  utc(2026, 4, 4, 15, 10, 0)},
        ChangeDay{"DublinAutumnSecondPass", "Europe/Dublin",
                  utc(2026, 10, 25, 1, 30, 0), "2026-10-25",
                  utc(2026, 10, 25, 1, 30, 0)}),
    change_day_name);

} // namespace
