// A scripted stand-in for the system services: keys and the passing of
// time come from a script, output and every set are recorded.
#ifndef FAKE_SYSTEM_SERVICES_H
#define FAKE_SYSTEM_SERVICES_H

#include <map>
#include <string>
#include <vector>

#include "system_services.h"

const int FAKE_CONTINUE = -2;

struct FakeEvent {
  int key;          // a key byte, -1 for a pause, or FAKE_CONTINUE
  int milliseconds; // how long the pause lasts
};

struct FakeSystem {
  std::vector<FakeEvent> script; // what happens after the last flush
  size_t next = 0;
  std::string type_ahead; // keys typed before a flush
  long long now_ms = 0;   // the seconds clock, in milliseconds
  int polls = 0;
  int flushes = 0;
  bool stalled = false;   // waited for a key with nothing left to come
  bool continued = false; // stopped and continued, not yet told

  int console_opens = 0;
  int keyboard_takes = 0;
  std::string output_when_keyboard_taken;
  std::string output;
  int texts_written = 0; // calls of write_text
  // Which control bytes the console draws as they stand; none when null.
  bool (*draws_control_byte)(unsigned char) = nullptr;
  DateRecord date = {15, 3, 1990, 4};
  TimeRecord time = {9, 5, 7, 42};
  std::vector<DateRecord> dates_set;
  std::vector<TimeRecord> times_set;
  int set_error = 0; // what the set operations give
  std::string failures;
  // What translate gives for a text; any other stays as it is.
  std::map<std::string, std::string> catalogue;
};

extern FakeSystem fake;

void fake_reset();
// Keys typed in turn, each arriving at once.
void fake_type(const std::string &keys);
// Time passing with no key.
void fake_pause(int milliseconds);
// A stop and a continue in the foreground.
void fake_stop_and_continue();

#endif
