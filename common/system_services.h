// The operations the commands take from the system: the console, the
// keyboard, a seconds clock and the system date and time. Exactly one
// implementation is linked into each program; the tests link a fake.
#ifndef SYSTEM_SERVICES_H
#define SYSTEM_SERVICES_H

#include <stdint.h>

struct DateRecord {
  uint8_t day;         // 1 to 31
  uint8_t month;       // 1 to 12
  uint16_t year;       //
  uint8_t day_of_week; // 0 = Sunday to 6 = Saturday
};

struct TimeRecord {
  uint8_t hour;       // 0 to 23
  uint8_t minute;     // 0 to 59
  uint8_t second;     // 0 to 59
  uint8_t hundredths; // 0 to 99
};

// Makes the console ready to be written: the standard descriptors and the
// terminal's character set. Called once, before anything is written.
void open_console();

// Takes the keyboard for the question: keys one at a time, unechoed, and
// the console put back on every way out. Called once, after the usage and
// the version had their chance and before the current value is shown; the
// usage and the version never take it.
void take_keyboard();

// Writes a zero-terminated text so that it shows before the call returns.
// On a terminal each line feed shows as carriage return and line feed.
void write_text(const char *text);

// Discards every key typed before the call.
void flush_type_ahead();

// Whether the console draws the control byte (below 20h, or 7Fh) as a
// character of its own, one column wide, when it is written. Where it does,
// the line input writes a stored control byte as it stands; where the
// console would act on it instead (move, sound, begin a sequence), the line
// input shows the byte in caret notation (^A), two columns.
bool console_draws_control_byte(unsigned char byte);

// Gives the next key byte at once, not echoed, or 0 when none is waiting.
// Ctrl-C arrives as 3 and Enter as 13. A terminal's erase key arrives as
// Backspace (8), and its kill key as enough Backspaces to rub out the
// longest line.
unsigned char poll_key();

// Sleeps until a key may be waiting or, when until_next_second is true,
// until clock_seconds() next changes. It may return early.
void wait_for_key(bool until_next_second);

// Gives true once after the program was stopped and then continued in the
// foreground: whoever continued it is at the keyboard now.
bool continued_after_stop();

// A count of whole seconds; only the difference of two readings means
// anything.
int32_t clock_seconds();

void get_system_date(DateRecord &date);
void get_system_time(TimeRecord &time);

// What a set gives when the local clock never shows the date and time of
// day asked for: the zone skips it that day, as the hour lost to daylight
// saving.
const int NO_SUCH_LOCAL_TIME = -2;

// Set the date (keeping the time of day) or the time of day (keeping the
// date). Each gives 0, NO_SUCH_LOCAL_TIME, or the system's error code when
// it refused.
int set_system_date(const DateRecord &date);
int set_system_time(const TimeRecord &time);

// Writes one line to standard error: the program's name, what failed (an
// English text, shown in the user's language) and the reason for error.
void report_failure(const char *what, int error);

// Marks an English text that is shown through translate or report_failure,
// so that it is taken into the message catalogue; it changes nothing.
#define N_(text) text

// The text in the user's language and in Shift-JIS, as the commands' own
// texts are: its translation where the system has one, else the text
// itself. Only the usage and the failure reports are translated; the
// question, the current value and the invalid-entry texts never are.
const char *translate(const char *text);

// Besides --help, the argument by which the platform's own commands are
// asked for their usage ("/?" on DOS), or null.
extern const char *const NATIVE_HELP_OPTION;

// The usage's paragraph on the keys, where the platform's keys are not those
// of a terminal (DOS has no kill key), or null for the shared one.
extern const char *const NATIVE_KEYS_USAGE;

#endif
