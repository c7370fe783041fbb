/*
 * Plays the system services from one global record, fake, which a test fills beforehand and
 * inspects afterwards. Keys and pauses queue up in the script: poll_key takes keys from its front,
 * while wait_for_key moves the clock through its pauses. No real time passes, so time limits run
 * out at once.
 */
#include "fake_system_services.h"

#include <algorithm>

FakeSystem fake;

void fake_reset() { fake = FakeSystem(); }

void fake_type(const std::string &keys) {
  // Taken as unsigned, bytes from 0x80 up stay positive; negative keys mark pauses and continues.
  for (unsigned char key : keys)
    fake.script.push_back({key, 0});
}

void fake_pause(int milliseconds) { fake.script.push_back({-1, milliseconds}); }

void fake_stop_and_continue() { fake.script.push_back({FAKE_CONTINUE, 0}); }

void open_console() { ++fake.console_opens; }

void take_keyboard() {
  ++fake.keyboard_takes;
  fake.output_when_keyboard_taken = fake.output;
}

void write_text(const char *text) {
  fake.output += text;
  ++fake.texts_written;
}

bool console_draws_control_byte(unsigned char byte) {
  return fake.draws_control_byte != nullptr && fake.draws_control_byte(byte);
}

void flush_type_ahead() {
  ++fake.flushes;
  fake.type_ahead.clear();
}

unsigned char poll_key() {
  ++fake.polls;
  if (fake.stalled)
    return 3; // end a routine that would wait for ever
  if (!fake.type_ahead.empty()) {
    unsigned char key = fake.type_ahead[0];
    fake.type_ahead.erase(0, 1);
    return key;
  }
  if (fake.next < fake.script.size() &&
      fake.script[fake.next].key == FAKE_CONTINUE) {
    ++fake.next;
    fake.continued = true;
    return 0;
  }
  // A pause at the front holds back the keys behind it until wait_for_key has used it up.
  if (fake.next < fake.script.size() && fake.script[fake.next].key >= 0)
    return static_cast<unsigned char>(fake.script[fake.next++].key);
  return 0;
}

void wait_for_key(bool until_next_second) {
  long long to_tick = 1000 - fake.now_ms % 1000;
  if (fake.next < fake.script.size()) {
    FakeEvent &event = fake.script[fake.next];
    if (event.key >= 0 || event.key == FAKE_CONTINUE)
      return;
    long long step = event.milliseconds;
    // From 2300 ms, a 1500 ms pause first advances 700 to the tick at 3000; the 800 left stay in
    // the script for the next wait.
    if (until_next_second)
      step = std::min(step, to_tick);
    fake.now_ms += step;
    event.milliseconds -= static_cast<int>(step);
    if (event.milliseconds == 0)
      ++fake.next;
    return;
  }
  // With the script used up, a wait bounded by the second still ticks on, so a time limit can
  // expire.
  if (until_next_second)
    fake.now_ms += to_tick;
  else
    fake.stalled = true;
}

bool continued_after_stop() {
  bool continued = fake.continued;
  fake.continued = false;
  return continued;
}

int32_t clock_seconds() { return static_cast<int32_t>(fake.now_ms / 1000); }

void get_system_date(DateRecord &date) { date = fake.date; }
void get_system_time(TimeRecord &time) { time = fake.time; }

int set_system_date(const DateRecord &date) {
  // Recorded even when set_error makes the set fail.
  fake.dates_set.push_back(date);
  return fake.set_error;
}

int set_system_time(const TimeRecord &time) {
  fake.times_set.push_back(time);
  return fake.set_error;
}

void report_failure(const char *what, int error) {
  fake.failures += std::string(what) + ": " + std::to_string(error) + "\n";
}

const char *translate(const char *text) {
  auto found = fake.catalogue.find(text);
  // The pointer found leads into the catalogue, so fake_reset invalidates it.
  return found == fake.catalogue.end() ? text : found->second.c_str();
}

const char *const NATIVE_HELP_OPTION = nullptr;
const char *const NATIVE_KEYS_USAGE = nullptr;
