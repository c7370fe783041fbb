/*
 * Defines the date question, the table of texts and functions that main passes to ask_question.
 * One function reads the system date and prints it. Another splits a typed line at its dashes,
 * checks the numbers against the calendar and hands a valid date to the system; it gives
 * ANSWER_INVALID for a refused line and otherwise the setter's own result.
 */
#include "askdate.h"

#include "question.h"
#include "system_services.h"
#include "text_format.h"
#include "timed_input.h"

namespace {

// The texts are Shift-JIS.
// "現在の日付は %d-%s-%s %s \n"
const char CURRENT_DATE_FORMAT[] =
    "\x8c\xbb\x8d\xdd\x82\xcc\x93\xfa\x95\x74\x82\xcd %d-%s-%s %s \n";
// "日付を入力してください(年-月-日): "
const char PROMPT[] = "\x93\xfa\x95\x74\x82\xf0\x93\xfc\x97\xcd\x82\xb5\x82\xc4"
                      "\x82\xad\x82\xbe\x82\xb3\x82\xa2(\x94\x4e-\x8c\x8e-"
                      "\x93\xfa): ";
// "\n無効な日付の指定です.\n"
const char INVALID_ENTRY[] = "\n\x96\xb3\x8c\xf8\x82\xc8\x93\xfa\x95\x74\x82"
                             "\xcc\x8e\x77\x92\xe8\x82\xc5\x82\xb7.\n";

// Indexed by day_of_week, so Sunday has to stay first.
const char *const weekday_label[7] = {
    "(\x93\xfa)", // 日
    "(\x8c\x8e)", // 月
    "(\x89\xce)", // 火
    "(\x90\x85)", // 水
    "(\x96\xd8)", // 木
    "(\x8b\xe0)", // 金
    "(\x93\x79)", // 土
};

const char *const month_day_text[32] = {
    "00", "01", "02", "03", "04", "05", "06", "07", "08", "09", "10",
    "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21",
    "22", "23", "24", "25", "26", "27", "28", "29", "30", "31"};

const char *two_digits(int value) {
  return value >= 0 && value < 32 ? month_day_text[value] : "??";
}

void show_current_date() {
  DateRecord current;
  get_system_date(current);
  char text[64];
  format_text(text, sizeof text, CURRENT_DATE_FORMAT, current.year,
              two_digits(current.month), two_digits(current.day),
              weekday_label[current.day_of_week % 7]);
  write_text(text);
}

int days_in_month(int month, int year) {
  switch (month) {
  case 2:
    // Enough for the years take_date lets through, 1980 to 2079: 2000 is a leap year, and 1900 and
    // 2100 lie outside.
    return year % 4 == 0 ? 29 : 28;
  case 4:
  case 6:
  case 9:
  case 11:
    return 30;
  default:
    return 31;
  }
}

int take_date(const char *line) {
  char year_text[6], month_text[4], day_text[4];
  // Each limit is one below its buffer's size, which leaves a byte for the terminator.
  FieldText fields[3] = {{year_text, 5}, {month_text, 3}, {day_text, 3}};
  if (!split_fields(line, '-', fields))
    return ANSWER_INVALID;
  int16_t year = field_number(year_text);
  // 90 becomes 1990, but 100 stays 100 and fails the range check below.
  if (year < 100)
    year = static_cast<int16_t>(year + 1900);
  int16_t month = field_number(month_text);
  int16_t day = field_number(day_text);
  bool valid = year >= 1980 && year <= 2079;
  valid = valid && month >= 1 && month <= 12;
  // The && lets days_in_month see only a month and year already found in range.
  valid = valid && day >= 1 && day <= days_in_month(month, year);
  if (valid) {
    // The last value is the weekday, a filler 0: set_system_date does not read it.
    DateRecord date = {static_cast<uint8_t>(day), static_cast<uint8_t>(month),
                       static_cast<uint16_t>(year), 0};
    return set_system_date(date);
  }
  return ANSWER_INVALID;
}

const char USAGE[] = N_(
    "Usage: askdate [/N | -N]\n"
    "       askdate --help | --version\n"
    "Shows the system date, asks for a new one and sets the date from a valid\n"
    "answer. When typing does not start within the time limit, the date stays\n"
    "as it was.\n"
    "\n"
    "The answer is year-month-day, such as 2026-3-16; years from 1980 to\n"
    "2079 are taken, and a year below 100 has 1900 added (90-3-16 is\n"
    "1990-3-16).\n");

} // namespace

const Question DATE_QUESTION = {"askdate",
                                USAGE,
                                show_current_date,
                                PROMPT,
                                INVALID_ENTRY,
                                take_date,
                                N_("cannot set the system date")};
