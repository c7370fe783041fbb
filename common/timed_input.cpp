#include "timed_input.h"

#include "system_services.h"

namespace {

const char CURSOR_LEFT[] = "\x1b[1D";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A stored control byte that the console would act on rather than draw is
// shown in caret notation, two columns.
bool shown_in_caret_notation(unsigned char c) {
  return is_control(c) && !console_draws_control_byte(c);
}

// Where the last character of the line begins. The line is scanned from its
// start, as a second byte may look like a first one.
int16_t last_character_start(const char *line, int16_t count) {
  int16_t start = 0;
  for (int16_t i = 0; i < count;) {
    start = i;
    i += is_lead_byte(static_cast<unsigned char>(line[i])) ? 2 : 1;
  }
  return start;
}

// Shows a character of one or two bytes: a control byte as the console
// draws it, or in caret notation (^A for 1, ^? for 127) where the console
// would act on it, so that every stored byte is seen.
void show_character(const char *bytes, int16_t length) {
  char echo[3] = {bytes[0], 0, 0};
  unsigned char first = static_cast<unsigned char>(bytes[0]);
  if (length == 2)
    echo[1] = bytes[1];
  else if (shown_in_caret_notation(first)) {
    echo[0] = '^';
    echo[1] = static_cast<char>(first ^ 0x40);
  }
  write_text(echo);
}

// Rubs out the last character of the line, on the screen and in the line.
void rub_out(char *line, int16_t &count) {
  int16_t start = last_character_start(line, count);
  bool wide = count - start == 2 ||
              shown_in_caret_notation(static_cast<unsigned char>(line[start]));
  count = start;
  line[count] = 0;
  // Left over each column, blanks over them, and left again.
  char text[4 * sizeof CURSOR_LEFT + 2];
  int length = 0;
  int columns = wide ? 2 : 1;
  for (int pass = 0; pass < 3; ++pass)
    for (int column = 0; column < columns; ++column) {
      if (pass == 1) {
        text[length++] = ' ';
        continue;
      }
      for (int i = 0; CURSOR_LEFT[i] != 0; ++i)
        text[length++] = CURSOR_LEFT[i];
    }
  text[length] = 0;
  write_text(text);
}

// Stores a character of one or two bytes when it fits whole, and shows it.
void store_character(char *line, int16_t &count, const char *bytes,
                     int16_t length) {
  if (count + length > LINE_CAPACITY - 1)
    return;
  for (int16_t i = 0; i < length; ++i)
    line[count++] = bytes[i];
  line[count] = 0;
  show_character(bytes, length);
}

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
  // The first byte of a double-byte character, held until its second.
  unsigned char lead = 0;
  unsigned char key;
  line[0] = 0;
  do {
    key = poll_key();
    if (lead != 0 && key != 0) {
      char pair[2] = {static_cast<char>(lead), static_cast<char>(key)};
      lead = 0;
      if (is_trail_byte(key)) {
        store_character(line, count, pair, 2);
        continue;
      }
      // A first byte without a second is dropped; the key after it counts.
    }
    switch (key) {
    case 0:
      // After a stop the time limit starts over for the one who continued.
      if (continued_after_stop() && !typing_started)
        start = clock_seconds();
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
        rub_out(line, count);
      }
      break;
    case 10:
    case 11:
    case 27:
      typing_started = true;
      break;
    case 12: {
      // Ctrl-L stands for a blank, both stored and shown.
      typing_started = true;
      char blank = ' ';
      store_character(line, count, &blank, 1);
      break;
    }
    case 13:
      break;
    default: {
      typing_started = true;
      char single = static_cast<char>(key);
      if (is_lead_byte(key))
        lead = key;
      else
        store_character(line, count, &single, 1);
      break;
    }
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
