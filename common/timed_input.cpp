#include "timed_input.h"

#include "system_services.h"

namespace {

const char CURSOR_LEFT[] = "\x1b[1D";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

} // namespace

int16_t field_number(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  while (*p == ' ' || *p == '\t')
    ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  uint16_t value = 0;
  for (; is_digit(*p); ++p)
    value = static_cast<uint16_t>(value * 10u + (*p - '0'));
  if (negative)
    value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

int16_t parse_timeout_option(int argument_count, char *const *arguments) {
  if (argument_count < 1 || arguments[0] == nullptr)
    return DEFAULT_TIMEOUT_SECONDS;
  const char *option = arguments[0];
  if (option[0] != '/' && option[0] != '-')
    return DEFAULT_TIMEOUT_SECONDS;
  int16_t limit = field_number(option + 1);
  return limit < 1 ? DEFAULT_TIMEOUT_SECONDS : limit;
}

int16_t read_timed_line(char *line, int16_t timeout_seconds) {
  flush_type_ahead();
  int32_t start = clock_seconds();
  int16_t count = 0;
  bool typing_started = false;
  unsigned char key;
  line[0] = 0;
  do {
    key = poll_key();
    switch (key) {
    case 0:
      if (typing_started) {
        wait_for_key(false);
      } else if (clock_seconds() - start >= timeout_seconds) {
        count = 0;
        key = 13;
      } else {
        wait_for_key(true);
      }
      break;
    case 3:
      count = 0;
      key = 13;
      break;
    case 8:
      if (count > 0) {
        typing_started = true;
        line[--count] = 0;
        write_text(CURSOR_LEFT);
        write_text(" ");
        write_text(CURSOR_LEFT);
      }
      break;
    case 10:
    case 11:
    case 27:
      typing_started = true;
      break;
    case 13:
      break;
    default:
      typing_started = true;
      if (count < LINE_CAPACITY - 1) {
        // Ctrl-L stands for a blank, both stored and shown.
        char echo[2] = {key == 12 ? ' ' : static_cast<char>(key), 0};
        line[count++] = echo[0];
        line[count] = 0;
        write_text(echo);
      }
      break;
    }
  } while (key != 13);
  line[count] = 0;
  return count;
}

bool split_fields(const char *line, char separator, FieldText (&fields)[3]) {
  const char *p = line;
  bool fits = true;
  for (int i = 0; i < 3; ++i) {
    if (i < 2)
      while (*p == separator)
        ++p;
    const char *begin = p;
    if (i < 2)
      while (*p != 0 && *p != separator)
        ++p;
    else
      while (*p != 0)
        ++p;
    int length = static_cast<int>(p - begin);
    if (length > fields[i].room) {
      fits = false;
      length = 0;
    }
    for (int k = 0; k < length; ++k)
      fields[i].text[k] = begin[k];
    fields[i].text[length] = 0;
    if (*p == separator)
      ++p;
  }
  return fits;
}
