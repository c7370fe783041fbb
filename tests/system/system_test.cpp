// The programs on a real Linux kernel in a virtual machine, where moving
// the clock is safe: the guest's system clock and hardware clock are read
// back inside the guest and compared with what was typed, and time limits
// are timed here on the host. Each test boots its own machine.
//
// Ends with status 77 when QEMU or the kernel is missing.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "guest_machine.h"
#include "shift_jis.h"

namespace {

using namespace std::chrono_literals;
using Clock = GuestMachine::Clock;

const std::string DATE_PROMPT = sjis("日付を入力してください(年-月-日): ");
const std::string TIME_PROMPT = sjis("時刻を入力してください: ");
// Thursday 15 March 1990, in winter.
const char RTC_BASE[] = "1990-03-15T10:20:30";

std::string qemu_program;
std::string kernel_path;
std::string initramfs_path;
std::string log_directory;
// The boot under systemd: a Debian root on an ext4 image.
std::string disk_path;
// The same machine without plymouth, beside it.
std::string plain_disk_path;

// Epoch seconds of "YYYY-MM-DDTHH:MM:SS" taken as UTC, or -1.
long long epoch_of(const std::string &text) {
  struct tm when {};
  if (sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &when.tm_year, &when.tm_mon,
             &when.tm_mday, &when.tm_hour, &when.tm_min, &when.tm_sec) != 6)
    return -1;
  when.tm_year -= 1900;
  when.tm_mon -= 1;
  return static_cast<long long>(timegm(&when));
}

// One "@@ clocks" line: what the guest's clocks said at one moment.
struct Clocks {
  long long epoch = -1; // the system clock
  std::string local;    // its local time
  std::string utc;      // and UTC
  std::string rtc;      // the hardware clock, as it holds it
  long long rtc_epoch = -1;
  double uptime = -1; // the guest's monotonic clock, seconds since boot
  double spread = 0;  // how many of those seconds the reading took
  // How far the hardware clock is ahead of the system clock (taking what
  // it holds as UTC), measured at its next tick, and give or take how much.
  double rtc_ahead = NAN;
  double rtc_ahead_within = NAN;
  Clock::time_point seen; // when the line arrived here
};

std::ostream &operator<<(std::ostream &out, const Clocks &c) {
  return out << "system " << c.epoch << " local " << c.local << " utc " << c.utc
             << " rtc " << c.rtc << " (" << c.rtc_epoch << ") uptime "
             << c.uptime << " read in " << c.spread << " s, rtc ahead by "
             << c.rtc_ahead << " s within " << c.rtc_ahead_within << " s";
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Epoch seconds of a reading's local time less its UTC: what a hardware
// clock in local time holds beyond the moment.
long long zone_offset(const Clocks &c) { return epoch_of(c.local) - c.epoch; }

// The time between two readings of one boot, by the guest's own monotonic
// clock. On a busy host an emulated guest falls behind the host, so the
// guest's clock is held to this rather than to the host's time.
double guest_seconds_between(const Clocks &from, const Clocks &to) {
  return to.uptime - from.uptime;
}

// How far the system clock may have moved otherwise between two readings:
// whole seconds, each read at some moment of its reading.
double moved_apart(const Clocks &from, const Clocks &to) {
  return 2.5 + from.spread + to.spread;
}

class System : public ::testing::Test {
protected:
  // On a failure: where the whole serial log is, why the machine ended,
  // and the log's last lines.
  void TearDown() override {
    if (!HasFailure())
      return;
    std::cerr << "serial log: " << machine.log_path() << "\n";
    if (!machine.error().empty())
      std::cerr << "machine: " << machine.error() << "\n";
    else if (machine.ended())
      std::cerr << "machine: QEMU ended with status " << machine.exit_status()
                << "\n";
    const std::string &log = machine.output();
    size_t from = log.size();
    for (int lines = 0; lines < 30 && from > 0; ++lines) {
      size_t line_end = log.rfind('\n', from - 1);
      from = line_end == std::string::npos ? 0 : line_end;
    }
    std::cerr << "last lines of the serial log:\n" << log.substr(from) << "\n";
  }

  // Boots the scenario and answers the guest's question for the phase.
  void boot(const std::string &scenario, const std::string &phase = "1") {
    start_machine(scenario, "");
    enter_phase(phase);
  }

  void start_machine(const std::string &scenario, const std::string &disk,
                     const std::string &append = "") {
    GuestMachine::Settings settings;
    settings.qemu = qemu_program;
    settings.setpriv = SETPRIV;
    settings.kernel = kernel_path;
    settings.initramfs = initramfs_path;
    settings.scenario = scenario;
    settings.rtc_base = RTC_BASE;
    settings.append = append;
    std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char &c : name)
      if (c == '/')
        c = '.'; // AsksAtBoot/sjis
    settings.log_path = log_directory + "/" + name + ".log";
    if (!disk.empty()) {
      settings.disk = disk;
      settings.memory_mb = 512;
      settings.limit = std::chrono::seconds(200);
    }
    ASSERT_TRUE(machine.start(settings)) << machine.error();
  }

  void enter_phase(const std::string &phase) {
    ASSERT_TRUE(machine.read_until("@@ phase?", 90s))
        << "the guest did not come up";
    machine.type(phase + "\r");
  }

  void expect_text(const std::string &text,
                   std::chrono::milliseconds timeout = 30s) {
    ASSERT_TRUE(machine.read_until(text, timeout))
        << "never came: " << ::testing::PrintToString(text);
  }

  // Waits for a question and types the answer. Keys that arrive before
  // the program reads them are discarded as typed ahead, and the prompt
  // shows a little before that: the first key is typed again until it
  // echoes. An answer that starts with a key that does not echo waits a
  // while instead.
  void answer(const std::string &prompt, const std::string &keys,
              std::chrono::milliseconds timeout = 30s) {
    expect_text(prompt, timeout);
    type_answer(keys);
  }

  // The same once the prompt has been seen.
  void type_answer(const std::string &keys) {
    unsigned char first = static_cast<unsigned char>(keys[0]);
    if (first < 0x20 || first >= 0x7f) {
      std::this_thread::sleep_for(1500ms);
      machine.type(keys);
      return;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
      machine.type(keys.substr(0, 1));
      if (machine.read_until(keys.substr(0, 1), 3s)) {
        machine.type(keys.substr(1));
        return;
      }
    }
    ADD_FAILURE() << "the first key never echoed at the prompt";
  }

  Clocks clocks(const std::string &tag) {
    Clocks c;
    if (!machine.read_until("@@ clocks " + tag + " ", 30s)) {
      ADD_FAILURE() << "no clock reading " << tag;
      return c;
    }
    c.seen = Clock::now();
    std::istringstream line(machine.rest_of_line(5s));
    line >> c.epoch >> c.local >> c.utc >> c.rtc >> c.rtc_epoch >> c.uptime >>
        c.spread >> c.rtc_ahead >> c.rtc_ahead_within;
    EXPECT_TRUE(line && c.uptime >= 0) << "unreadable clock line for " << tag;
    return c;
  }

  // The guest's monotonic clock when a command started or ended, from the
  // lines "@@ started NAME SECONDS" and "@@ ended NAME SECONDS".
  double guest_mark(const std::string &what, const std::string &command) {
    expect_text("@@ " + what + " " + command + " ");
    return std::strtod(machine.rest_of_line(5s).c_str(), nullptr);
  }

  // The hardware clock holds the system clock's moment, in UTC or, for one
  // in local time, in the zone of the reading (offset). A hardware clock
  // may keep its own part of a second through a write of whole seconds, so
  // it holds the moment to within a second, as measured at its tick. Its
  // reading, in whole seconds as the system clock's is, and taken up to
  // spread seconds later, then differs by that lead and less than a second
  // more either way.
  void expect_rtc_holds(const Clocks &c, long long offset) {
    EXPECT_LT(fabs(c.rtc_ahead - static_cast<double>(offset)),
              1.0 + c.rtc_ahead_within)
        << c;
    EXPECT_NEAR(static_cast<double>(c.rtc_epoch - c.epoch), c.rtc_ahead,
                1.0 + c.spread + c.rtc_ahead_within)
        << c;
  }

  // The clock was set to answered, a whole second, while the command ran
  // (between started and ended by the guest's monotonic clock), and has
  // moved on since as the guest's monotonic clock did: the reading shows
  // the whole seconds of that, read up to spread seconds after its uptime.
  // The command's run holds the typing of the answer, which a busy host
  // makes longer, but never shorter.
  void expect_set_while_running(const Clocks &c, long long answered,
                                double started, double ended) {
    double since = static_cast<double>(c.epoch - answered);
    EXPECT_GE(since, floor(c.uptime - ended))
        << c << "\nthe command ran from " << started << " to " << ended;
    EXPECT_LE(since, c.uptime + c.spread - started)
        << c << "\nthe command ran from " << started << " to " << ended;
  }

  void expect_status(const std::string &command, int status) {
    expect_text("@@ status " + command + " ");
    EXPECT_EQ(machine.rest_of_line(5s), std::to_string(status)) << command;
  }

  void finish() {
    expect_text("@@ end", 30s);
    EXPECT_TRUE(machine.wait_for_exit(30s)) << machine.error();
  }

  // The clock moved between two readings only as time passed here.
  void expect_unchanged(const Clocks &before, const Clocks &after) {
    double passed = guest_seconds_between(before, after);
    EXPECT_NEAR(static_cast<double>(after.epoch - before.epoch), passed,
                moved_apart(before, after))
        << before << "\n"
        << after;
    expect_rtc_holds(after, 0);
  }

  GuestMachine machine;
};

// The local time of day of a reading, in seconds.
long long time_of_day(const std::string &local) {
  return epoch_of(local) % 86400;
}

TEST_F(System, AnswersAreSetAndOutlastARestart) {
  boot("answers");
  Clocks before = clocks("before");
  EXPECT_EQ(before.local.substr(0, 10), "1990-03-15") << before;
  // In the 2070s: the century byte of the hardware clock must be written.
  answer(DATE_PROMPT, "2071-6-15\r");
  expect_status("askdate", 0);
  Clocks date = clocks("date");
  EXPECT_EQ(date.local.substr(0, 10), "2071-06-15") << date;
  // The time of day kept: only the time that passed moved it.
  EXPECT_NEAR(
      static_cast<double>(time_of_day(date.local) - time_of_day(before.local)),
      guest_seconds_between(before, date), moved_apart(before, date))
      << before << "\n"
      << date;
  EXPECT_EQ(date.rtc.substr(0, 10), "2071-06-15") << date;
  expect_rtc_holds(date, 0);

  double started = guest_mark("started", "asktime");
  answer(TIME_PROMPT, "23:45:10\r");
  expect_status("asktime", 0);
  double ended = guest_mark("ended", "asktime");
  Clocks time = clocks("time");
  expect_set_while_running(time, epoch_of("2071-06-15T23:45:10"), started,
                           ended);
  EXPECT_EQ(time.local.substr(0, 10), "2071-06-15") << time;
  expect_rtc_holds(time, 0);

  // A restart in the same machine: the kernel reads the hardware clock.
  expect_text("@@ rebooting");
  enter_phase("2");
  Clocks after = clocks("after");
  EXPECT_NEAR(static_cast<double>(after.epoch - time.epoch),
              seconds_between(time.seen, after.seen), 3.0)
      << time << "\n"
      << after;
  finish();
}

// A winter clock and a summer answer in Berlin, the hardware clock in
// local time: the local time of day is kept, and the hardware clock holds
// it as local time.
TEST_F(System, LocalHardwareClockAcrossSummerTime) {
  boot("local");
  Clocks before = clocks("before");
  EXPECT_EQ(before.local.substr(0, 10), "1990-03-15") << before;
  answer(DATE_PROMPT, "1990-7-1\r");
  expect_status("askdate", 0);
  Clocks date = clocks("date");
  EXPECT_EQ(date.local.substr(0, 10), "1990-07-01") << date;
  EXPECT_NEAR(
      static_cast<double>(time_of_day(date.local) - time_of_day(before.local)),
      guest_seconds_between(before, date), moved_apart(before, date))
      << before << "\n"
      << date;
  // Summer time: two hours ahead of UTC.
  EXPECT_EQ(epoch_of(date.local) - epoch_of(date.utc), 7200) << date;
  expect_rtc_holds(date, zone_offset(date));
  finish();
}

// The answer is read in the caller's zone (Tokyo, 8 hours ahead of
// Berlin in winter), but a hardware clock in local time gets the machine's
// zone, which it is read in at the next boot.
TEST_F(System, LocalHardwareClockInTheMachinesZone) {
  boot("local_zone");
  Clocks before = clocks("before");
  EXPECT_EQ(before.local.substr(0, 10), "1990-03-15") << before;
  // 20:00 in Tokyo is 11:00 UTC and 12:00 in Berlin; each /etc/adjtime
  // after the first is written as another editor leaves it.
  struct Round {
    const char *tag;
    const char *answer;
    int utc_hour;
  };
  for (Round round :
       {Round{"time", "20:00\r", 11}, Round{"crlf", "21:00\r", 12},
        Round{"unended", "22:00\r", 13}}) {
    answer(TIME_PROMPT, round.answer);
    expect_status("asktime", 0);
    Clocks time = clocks(round.tag);
    EXPECT_GE(time_of_day(time.utc), round.utc_hour * 3600) << time;
    EXPECT_LE(time_of_day(time.utc), round.utc_hour * 3600 + 10) << time;
    EXPECT_EQ(epoch_of(time.local) - epoch_of(time.utc), 3600) << time;
    SCOPED_TRACE(round.tag);
    expect_rtc_holds(time, zone_offset(time));
  }
  finish();
}

TEST_F(System, UnattendedStartUpGoesOn) {
  boot("unattended");
  Clocks before = clocks("before");
  expect_text(DATE_PROMPT);
  Clock::time_point asked = machine.found_at();
  expect_status("askdate", 0);
  double date_wait = seconds_between(asked, machine.found_at());
  expect_text(TIME_PROMPT);
  asked = machine.found_at();
  expect_status("asktime", 0);
  double time_wait = seconds_between(asked, machine.found_at());
  // A limit of 3 s counts whole seconds of a clock that ticks on its own.
  EXPECT_GE(date_wait, 1.8);
  EXPECT_LE(date_wait, 5.0);
  EXPECT_GE(time_wait, 1.8);
  EXPECT_LE(time_wait, 5.0);
  Clocks after = clocks("after");
  expect_unchanged(before, after);
  finish();
}

TEST_F(System, EnterAndCtrlCLeaveTheClocks) {
  boot("cancel");
  Clocks before = clocks("before");
  answer(DATE_PROMPT, "\r");
  expect_status("askdate", 0);
  answer(TIME_PROMPT, "12:3\x03");
  expect_status("asktime", 0);
  Clocks after = clocks("after");
  expect_unchanged(before, after);
  finish();
}

// The clock steps a day ahead one second into a 4 s wait.
TEST_F(System, TimeLimitHoldsWhenTheClockSteps) {
  boot("step");
  Clocks before = clocks("before");
  expect_text(DATE_PROMPT);
  Clock::time_point asked = machine.found_at();
  expect_status("askdate", 0);
  double wait = seconds_between(asked, machine.found_at());
  EXPECT_GE(wait, 2.8);
  EXPECT_LE(wait, 6.0);
  Clocks after = clocks("after");
  EXPECT_NEAR(static_cast<double>(after.epoch - before.epoch - 86400),
              guest_seconds_between(before, after), moved_apart(before, after))
      << before << "\n"
      << after;
  finish();
}

TEST_F(System, UserWithoutTheRightChangesNothing) {
  boot("user");
  Clocks before = clocks("before");
  answer(DATE_PROMPT, "2000-1-1\r");
  expect_text("askdate: cannot set the system date: Operation not permitted");
  expect_status("askdate", 1);
  Clocks after = clocks("after");
  expect_unchanged(before, after);
  finish();
}

TEST_F(System, TimeServiceIsNoticed) {
  boot("service");
  expect_status("time_service", 0);
  Clocks before = clocks("before");
  answer(DATE_PROMPT, "1999-12-31\r");
  expect_text("askdate: the clock is kept by a time service, which may set "
              "it back");
  expect_status("askdate", 0);
  Clocks date = clocks("date");
  EXPECT_EQ(date.local.substr(0, 10), "1999-12-31") << before << "\n" << date;
  expect_rtc_holds(date, 0);
  finish();
}

// The init script from contrib/ asks both questions at boot.
class InitScript : public System,
                   public ::testing::WithParamInterface<const char *> {};

TEST_P(InitScript, AsksAtBoot) {
  bool utf8 = std::string(GetParam()) == "utf8";
  boot("initscript", GetParam());
  // In UTF-8 the texts reach the console converted.
  const std::string date_prompt =
      utf8 ? "日付を入力してください(年-月-日): " : DATE_PROMPT;
  const std::string time_prompt =
      utf8 ? "時刻を入力してください: " : TIME_PROMPT;
  Clocks before = clocks("before");
  double started = guest_mark("started", "init");
  answer(date_prompt, "2024-2-29\r");
  answer(time_prompt, "6:07:08\r");
  expect_status("init", 0);
  double ended = guest_mark("ended", "init");
  Clocks after = clocks("after");
  EXPECT_EQ(after.local.substr(0, 10), "2024-02-29") << before << "\n" << after;
  expect_set_while_running(after, epoch_of("2024-02-29T06:07:08"), started,
                           ended);
  expect_rtc_holds(after, 0);
  finish();
}

INSTANTIATE_TEST_SUITE_P(Charsets, InitScript,
                         ::testing::Values("sjis", "utf8"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                           return std::string(i.param);
                         });

// The two lines of a question as the console shows them, the current
// reading and the prompt with what was typed, whole: nothing else (such
// as systemd's status lines) written into them.
void expect_whole_question(const std::string &log, const std::string &current,
                           const std::string &prompt,
                           const std::string &typed) {
  size_t at = log.find(prompt);
  ASSERT_NE(at, std::string::npos) << prompt;
  ASSERT_GE(at, 2u);
  EXPECT_EQ(log.substr(at - 2, 2), "\r\n")
      << "the prompt does not start a line";
  size_t shown = log.rfind('\n', at - 3);
  shown = shown == std::string::npos ? 0 : shown + 1;
  std::string reading = log.substr(shown, at - 2 - shown);
  EXPECT_EQ(reading.substr(0, current.size()), current) << reading;
  EXPECT_EQ(reading.find_first_of("[\x1b"), std::string::npos) << reading;
  size_t end = log.find("\r\n", at);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(log.substr(at, end - at), prompt + typed);
}

// The time of day of a journal reading "YYYY-MM-DD HH:MM:SS ZONE".
std::string clock_time_of(const std::string &reading) {
  return reading.size() >= 19 ? reading.substr(11, 8) : reading;
}

// Epoch seconds of a journal reading "YYYY-MM-DD HH:MM:SS UTC" (the guest
// keeps UTC), or -1.
long long epoch_of_reading(const std::string &reading) {
  if (reading.size() < 19)
    return -1;
  std::string iso = reading.substr(0, 19);
  iso[10] = 'T';
  return epoch_of(iso);
}

// The journal's "set from FROM to TO" of a line, or false.
bool set_from_to(const std::string &line, std::string &from, std::string &to) {
  const std::string FROM = "the clock was set from ";
  size_t at = line.find(FROM);
  size_t to_at = line.find(" to ", at == std::string::npos ? 0 : at);
  if (at == std::string::npos || to_at == std::string::npos)
    return false;
  from = line.substr(at + FROM.size(), to_at - at - FROM.size());
  to = line.substr(to_at + 4, 23);
  return true;
}

// The systemd guest's report once the boot has ended (check.sh): the
// system's state, failed units, password agents and requests, and the
// journal lines of askdate and of systemd-timesyncd.
struct BootReport {
  std::string unit, timesyncd, system, watches, load;
  std::vector<std::string> failed, agents, requests, journal, timesyncd_journal;
};

class Systemd : public System {
protected:
  // Reads the report up to its clocks line, which it leaves to clocks().
  BootReport report() {
    BootReport r;
    expect_text("@@ unit ", 240s);
    r.unit = machine.rest_of_line(5s);
    expect_text("@@ timesyncd ");
    r.timesyncd = machine.rest_of_line(5s);
    expect_text("@@ system ", 90s);
    r.system = machine.rest_of_line(5s);
    expect_text("@@ watches ");
    r.watches = machine.rest_of_line(5s);
    expect_text("@@ load ");
    r.load = machine.rest_of_line(5s);
    expect_text("@@ report end", 30s);
    std::string line;
    struct {
      const char *tag;
      std::vector<std::string> *into;
    } const KINDS[] = {{"@@ failed ", &r.failed},
                       {"@@ agent ", &r.agents},
                       {"@@ request ", &r.requests},
                       {"@@ journal ", &r.journal},
                       {"@@ timesyncd-journal ", &r.timesyncd_journal}};
    // The lines in between, from the whole log.
    std::istringstream all(machine.output());
    bool in_report = false;
    while (std::getline(all, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (line.rfind("@@ unit ", 0) == 0)
        in_report = true;
      if (!in_report)
        continue;
      if (line.rfind("@@ report end", 0) == 0)
        break;
      for (const auto &kind : KINDS)
        if (line.rfind(kind.tag, 0) == 0)
          kind.into->push_back(line.substr(strlen(kind.tag)));
    }
    return r;
  }

  // A boot that asked leaves the machine as a boot without the unit would:
  // running, no password agent, no request, the consoles' watches as they
  // were.
  void expect_boot_as_without(const BootReport &r) {
    EXPECT_EQ(r.unit, "active");
    EXPECT_EQ(r.system, "running") << ::testing::PrintToString(r.failed) << "\n"
                                   << ::testing::PrintToString(r.journal);
    EXPECT_TRUE(r.failed.empty()) << ::testing::PrintToString(r.failed);
    EXPECT_TRUE(r.agents.empty()) << ::testing::PrintToString(r.agents);
    EXPECT_TRUE(r.requests.empty()) << ::testing::PrintToString(r.requests);
  }

  std::string journal_line(const BootReport &r, const std::string &start) {
    for (const std::string &line : r.journal)
      if (line.rfind(start, 0) == 0)
        return line;
    ADD_FAILURE() << "no journal line " << start << " in "
                  << ::testing::PrintToString(r.journal);
    return "";
  }

  // The date question answered with a date alone: the journal's record
  // keeps the time of day, to the second.
  void expect_time_of_day_kept(const BootReport &r, const char *date) {
    std::string line = journal_line(r, "askdate: the clock was set from ");
    std::string from, to;
    ASSERT_TRUE(set_from_to(line, from, to)) << line;
    EXPECT_EQ(to.substr(0, 10), date) << line;
    EXPECT_EQ(clock_time_of(from), clock_time_of(to)) << line;
  }
};

// Debian under systemd with the package's unit enabled, and systemd's
// status output on: the questions come whole on the serial console at
// boot, with the guest kept busy (askdate.load starts busy loops in it)
// so that the units around the question finish out of step; the unit ends
// active, and its journal says what each question did. systemd moves a
// clock earlier than its own build date forward at boot, so the guest
// starts there rather than in 1990. systemd-timesyncd's saved timestamp is
// in 2035, after the answer: the clock must keep the answer once timesyncd
// has started.
TEST_F(Systemd, UnitAsksAtBoot) {
  if (disk_path.empty())
    GTEST_SKIP() << "no guest disk given";
  start_machine("systemd", plain_disk_path, "askdate.load");
  // The locale is C: the texts reach the console as UTF-8.
  const std::string date_prompt = "日付を入力してください(年-月-日): ";
  const std::string time_prompt = "時刻を入力してください: ";
  // Another unit finishes a second into the question.
  expect_text(date_prompt, 150s);
  std::this_thread::sleep_for(3s);
  type_answer("2030-1-2\r");
  answer(time_prompt, "3:04:05\r", 60s);
  BootReport r = report();
  expect_boot_as_without(r);
  EXPECT_EQ(r.load, "yes success") << "the busy loops did not run";
  EXPECT_EQ(r.timesyncd, "active");
  expect_time_of_day_kept(r, "2030-01-02");
  std::string time_line =
      journal_line(r, "asktime: the clock was set from 2030-01-02 ");
  EXPECT_NE(time_line.find(" to 2030-01-02 03:04:0"), std::string::npos)
      << time_line;
  Clocks after = clocks("after");
  EXPECT_EQ(after.local.substr(0, 10), "2030-01-02") << after;
  // The clock moved on from the answer as the guest's own monotonic clock
  // did since the unit ended, not as the host's: an emulated guest falls
  // behind the host's time when the host is busy.
  expect_text("@@ since the answer ");
  std::string since_answer = machine.rest_of_line(5s);
  EXPECT_NEAR(
      static_cast<double>(after.epoch - epoch_of("2030-01-02T03:04:05")),
      std::strtod(since_answer.c_str(), nullptr), 2.0 + after.spread)
      << after << "\n"
      << "seconds since the answer, by the guest's monotonic clock: "
      << since_answer;
  expect_rtc_holds(after, 0);
  expect_text("@@ end", 30s);
  EXPECT_TRUE(machine.wait_for_exit(60s)) << machine.error();
  expect_whole_question(machine.output(), "現在の日付は ", date_prompt,
                        "2030-1-2");
  expect_whole_question(machine.output(), "現在の時刻は ", time_prompt,
                        "3:04:05");
}

// With plymouth and a splash (quiet splash), and on a machine without
// plymouth: both questions answered, the boot ends as it would without the
// unit.
struct BootKind {
  const char *name;
  bool plymouth;
  const char *append;
};

class SystemdBoots : public Systemd,
                     public ::testing::WithParamInterface<BootKind> {};

TEST_P(SystemdBoots, LeaveTheBootAsItWas) {
  if (disk_path.empty())
    GTEST_SKIP() << "no guest disk given";
  const BootKind &kind = GetParam();
  start_machine("systemd", kind.plymouth ? disk_path : plain_disk_path,
                kind.append);
  answer("日付を入力してください(年-月-日): ", "2031-5-6\r", 150s);
  answer("時刻を入力してください: ", "7:08:09\r", 60s);
  BootReport r = report();
  expect_boot_as_without(r);
  // Without plymouth the console's watch for requests stays, as it is.
  if (!kind.plymouth) {
    EXPECT_EQ(r.watches, "active active");
  }
  expect_time_of_day_kept(r, "2031-05-06");
  expect_text("@@ end", 30s);
  EXPECT_TRUE(machine.wait_for_exit(60s)) << machine.error();
}

INSTANTIATE_TEST_SUITE_P(Splash, SystemdBoots,
                         ::testing::Values(BootKind{"plymouth", true,
                                                    "quiet splash"},
                                           BootKind{"plain", false, ""}),
                         [](const ::testing::TestParamInfo<BootKind> &i) {
                           return std::string(i.param.name);
                         });

// A date before systemd's build time: systemd-timesyncd moves the clock
// forward to that time when it starts, after the unit. The operator is told
// on the console what the clock will be moved to, which is what timesyncd
// then did by its own journal; askdate's journal has the clock's reading
// once timesyncd has started.
TEST_F(Systemd, AnswerBeforeBuildTimeIsTold) {
  if (disk_path.empty())
    GTEST_SKIP() << "no guest disk given";
  start_machine("systemd", plain_disk_path);
  answer("日付を入力してください(年-月-日): ", "2001-2-3\r", 150s);
  const std::string TOLD =
      "この日時は systemd の下限より前です。systemd-timesyncd "
      "が起動すると、時計は ";
  expect_text(TOLD, 30s);
  std::string told = machine.rest_of_line(5s).substr(0, 23);
  // Enter: the time of day stays.
  answer("時刻を入力してください: ", "\r", 60s);
  BootReport r = report();
  expect_boot_as_without(r);
  // "System clock time unset or jumped backwards, restoring from recorded
  // timestamp: Thu 2025-05-29 17:04:02 UTC"
  std::string restored;
  for (const std::string &line : r.timesyncd_journal) {
    size_t at = line.find("timestamp: ");
    if (at != std::string::npos)
      restored = line.substr(at + 15, 23);
  }
  ASSERT_FALSE(restored.empty())
      << "timesyncd did not move the clock: "
      << ::testing::PrintToString(r.timesyncd_journal);
  long long told_epoch = epoch_of_reading(told);
  long long restored_epoch = epoch_of_reading(restored);
  // Some versions of timesyncd go a second past the time.
  EXPECT_GE(restored_epoch, told_epoch) << told << " / " << restored;
  EXPECT_LE(restored_epoch, told_epoch + 1) << told << " / " << restored;
  std::string date_line = journal_line(r, "askdate: the clock was set from ");
  EXPECT_NE(date_line.find(" to 2001-02-03 "), std::string::npos) << date_line;
  std::string reads =
      journal_line(r, "askdate: systemd-timesyncd is active: the clock reads ");
  long long read_epoch =
      epoch_of_reading(reads.substr(reads.rfind("reads ") + 6));
  EXPECT_GE(read_epoch, restored_epoch) << reads;
  EXPECT_LE(read_epoch, restored_epoch + 60) << reads;
  Clocks after = clocks("after");
  EXPECT_GE(after.epoch, read_epoch) << after;
  expect_text("@@ end", 30s);
  EXPECT_TRUE(machine.wait_for_exit(60s)) << machine.error();
}

bool readable(const std::string &path) {
  return !path.empty() && access(path.c_str(), R_OK) == 0;
}

// The program in PATH, or "".
std::string find_program(const char *name) {
  const char *path = getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = folder + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return "";
}

} // namespace

// system_tests KERNEL INITRAMFS LOG_DIRECTORY [DISK] [gtest options]
int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 4 && argc != 5) {
    fprintf(stderr, "usage: %s KERNEL INITRAMFS LOG_DIRECTORY [DISK]\n",
            argv[0]);
    return 2;
  }
  kernel_path = argv[1];
  initramfs_path = argv[2];
  log_directory = argv[3];
  if (argc == 5) {
    disk_path = argv[4];
    size_t slash = disk_path.rfind('/');
    plain_disk_path =
        (slash == std::string::npos ? std::string()
                                    : disk_path.substr(0, slash + 1)) +
        "root-plain.img";
    if (!readable(disk_path) || !readable(plain_disk_path)) {
      printf("guest disk missing (%s): system_systemd_prepare made none; "
             "its output says why (a tool missing, or not run as root)\n",
             disk_path.c_str());
      return 77;
    }
  }
  qemu_program = find_program("qemu-system-x86_64");
  if (qemu_program.empty()) {
    printf("qemu-system-x86_64 missing: apt-get install qemu-system-x86\n");
    return 77;
  }
  if (!readable(kernel_path)) {
    printf("kernel missing (%s): run tests/system/fetch_kernel.sh, which "
           "downloads the package that linux-image-amd64 depends on\n",
           kernel_path.c_str());
    return 77;
  }
  if (!readable(initramfs_path)) {
    printf("initramfs missing (%s): busybox-static missing?\n",
           initramfs_path.c_str());
    return 77;
  }
  return RUN_ALL_TESTS();
}
