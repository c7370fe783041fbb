/*
 * Defines the time question, the table of texts and functions that main passes to ask_question.
 * The current time is printed from separately formatted parts. A typed line must hold a digit; it
 * is split at its colons and each number is checked against its range before the clock is set. A
 * refused line gives ANSWER_INVALID, any other the setter's own result.
 */
#include "asktime.h"

#include "question.h"
#include "system_services.h"
#include "text_format.h"
#include "timed_input.h"

namespace {

// The texts are Shift-JIS.
// "現在の時刻は  %s:%s:%s%s \n"
const char CURRENT_TIME_FORMAT[] =
    "\x8c\xbb\x8d\xdd\x82\xcc\x8e\x9e\x8d\x8f\x82\xcd  %s:%s:%s%s \n";
// "時刻を入力してください: "
const char PROMPT[] = "\x8e\x9e\x8d\x8f\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4"
                      "\x82\xad\x82\xbe\x82\xb3\x82\xa2: ";
// "\n無効な時刻の指定です.\n"
const char INVALID_ENTRY[] = "\n\x96\xb3\x8c\xf8\x82\xc8\x8e\x9e\x8d\x8f\x82"
                             "\xcc\x8e\x77\x92\xe8\x82\xc5\x82\xb7.\n";

// The hundredths are never shown.
const char HUNDREDTHS_TEXT[] = ".00";

void show_current_time() {
  TimeRecord current;
  get_system_time(current);
  char hour[12];
  char minute[12];
  char second[12];
  // A blank fills up a one-digit hour, as in " 9:05:07"; the minute and second get a zero from
  // pad_two_digits.
  format_text(hour, sizeof hour, "%2d", current.hour);
  format_text(minute, sizeof minute, "%d", current.minute);
  pad_two_digits(minute);
  format_text(second, sizeof second, "%d", current.second);
  pad_two_digits(second);
  char text[64];
  format_text(text, sizeof text, CURRENT_TIME_FORMAT, hour, minute, second,
              HUNDREDTHS_TEXT);
  write_text(text);
}

// The low end is tested too, since a field can read as negative: -1 is refused.
bool in_range(int16_t value, int16_t highest) {
  return value >= 0 && value <= highest;
}

bool holds_digit(const char *text) {
  for (; *text != 0; ++text)
    if (*text >= '0' && *text <= '9')
      return true;
  return false;
}

int take_time(const char *line) {
  // Every field of a line without a digit reads as 0, and 0:00:00 is a
  // time: a stray key and Enter must not set the clock to midnight.
  if (!holds_digit(line))
    return ANSWER_INVALID;
  char hour_text[6], minute_text[6], second_text[10];
  // The second gets more room because its fraction is copied along before it is cut off: 45.123456
  // fills all 9 characters.
  FieldText fields[3] = {{hour_text, 5}, {minute_text, 5}, {second_text, 9}};
  if (!split_fields(line, ':', fields))
    return ANSWER_INVALID;
  // Hundredths are not taken: the second ends at its ".".
  for (char *p = second_text; *p != 0; ++p)
    if (*p == '.')
      *p = 0;
  // A missing field reads as 0, so 7:05 gives 7, 5 and 0.
  int16_t hour = field_number(hour_text);
  int16_t minute = field_number(minute_text);
  int16_t second = field_number(second_text);
  if (!in_range(hour, 23) || !in_range(minute, 59) || !in_range(second, 59))
    return ANSWER_INVALID;
  // With the hundredths at 0, the clock is set to the start of the typed second.
  TimeRecord time = {static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                     static_cast<uint8_t>(second), 0};
  return set_system_time(time);
}

const char USAGE[] = N_(
    "Usage: asktime [/N | -N]\n"
    "       asktime --help | --version\n"
    "Shows the time of day, asks for a new one and sets the time from a valid\n"
    "answer. When typing does not start within the time limit, the time stays\n"
    "as it was.\n"
    "\n"
    "The answer is hour:minute:second, from 0:00:00 to 23:59:59, such as\n"
    "7:05. Missing parts are 0, and hundredths after a \".\" are dropped.\n");

} // namespace

const Question TIME_QUESTION = {"asktime",
                                USAGE,
                                show_current_time,
                                PROMPT,
                                INVALID_ENTRY,
                                take_time,
                                N_("cannot set the system time")};

// An empty text is left alone: text[1] is looked at only when text[0] is not the terminator.
void pad_two_digits(char *text) {
  if (text[0] != 0 && text[1] == 0) {
    // Goes from the end backwards, since the character must be copied before text[0] is
    // overwritten: "5" becomes "05" and fills three bytes.
    text[2] = 0;
    text[1] = text[0];
    text[0] = '0';
  }
}
