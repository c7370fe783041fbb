// The DOS console's output, through INT 21h: the texts to standard output
// (on the screen, with the moves left over the wrap at the 80th column),
// the failure reports to standard error.
#include "console_bytes.h"
#include "dos_calls.h"
#include "system_services.h"
#include "text_format.h"

#ifndef DOS_PROGRAM_NAME
#error "DOS_PROGRAM_NAME must give the program's name"
#endif

namespace {

const int DISK_FULL = 0x27; // DOS error 27h, insufficient disk space

[[noreturn]] void end_program(uint8_t status) {
  Registers r = {word_of(0x4c, status), 0, 0, 0};
  call_dos(r);
  __builtin_unreachable();
}

struct Output {
  bool output_is_device;
  uint16_t column; // written since the last line start on the screen
};

Output screen;

} // namespace

Progress progress;

namespace {

// Writes all the bytes to a handle; gives 0 or DOS's error code.
int write_bytes(uint16_t handle, const char *bytes, uint16_t length) {
  while (length > 0) {
    Registers r = {0x4000, handle, length, offset_of(bytes)};
    if (call_dos(r) & CARRY_FLAG)
      return r.ax;
    if (r.ax == 0)
      return DISK_FULL;
    bytes += r.ax;
    length = static_cast<uint16_t>(length - r.ax);
  }
  return 0;
}

// Writes a zero-terminated text with each line feed as carriage return and
// line feed, as text mode would; gives 0 or DOS's error code.
int write_lines(uint16_t handle, const char *text) {
  const char *line = text;
  for (const char *p = text;; ++p) {
    if (*p != '\n' && *p != 0)
      continue;
    int error = write_bytes(handle, line, static_cast<uint16_t>(p - line));
    if (error == 0 && *p == '\n')
      error = write_bytes(handle, "\r\n", 2);
    if (error != 0 || *p == 0)
      return error;
    line = p + 1;
  }
}

const char *reason_text(int error, char (&number)[24]) {
  switch (error) {
  case REFUSED:
    return "refused by DOS";
  case DISK_FULL:
    return "disk full";
  case 5:
    return "access denied";
  case 6:
    return "invalid handle";
  default:
    format_text(number, sizeof number, "DOS error %d", error);
    return number;
  }
}

void report(const char *what, int error) {
  char number[24];
  char line[128];
  format_text(line, sizeof line, "%s: %s: %s\n", DOS_PROGRAM_NAME, what,
              reason_text(error, number));
  write_lines(STANDARD_ERROR, line);
}

// The screen's width: a character written into its last column moves the
// cursor to the next row at once, and ESC [1D does not go back over that.
const uint16_t SCREEN_COLUMNS = 80;
const char CURSOR_LEFT[] = "\x1b[1D";
const char UP_TO_THE_LAST_COLUMN[] = "\x1b[A\x1b[79C";

bool starts_with(const char *text, const char *start) {
  for (; *start != 0; ++text, ++start)
    if (*text != *start)
      return false;
  return true;
}

// Writes text to the screen, where a move left from the start of a row of
// the line goes up to the last column of the row before.
int write_on_screen(const char *text) {
  char run[128];
  uint16_t length = 0;
  for (const char *p = text;; ++p) {
    bool over_the_wrap = starts_with(p, CURSOR_LEFT) && screen.column > 0 &&
                         screen.column % SCREEN_COLUMNS == 0;
    if (*p == 0 || over_the_wrap || length + sizeof CURSOR_LEFT >= sizeof run) {
      run[length] = 0;
      int error = write_lines(STANDARD_OUTPUT, run);
      if (error == 0 && over_the_wrap)
        error = write_lines(STANDARD_OUTPUT, UP_TO_THE_LAST_COLUMN);
      if (error != 0 || *p == 0)
        return error;
      length = 0;
      if (over_the_wrap) {
        --screen.column;
        p += sizeof CURSOR_LEFT - 2;
        continue;
      }
    }
    if (starts_with(p, CURSOR_LEFT)) {
      if (screen.column > 0)
        --screen.column;
      for (int i = 0; CURSOR_LEFT[i] != 0; ++i)
        run[length++] = *p++;
      --p;
      continue;
    }
    // Every byte that the console draws takes a column, control bytes
    // (a stored Ctrl-A) among them.
    if (*p == '\n' || *p == '\r')
      screen.column = 0;
    else if (!dos_console_acts_on(static_cast<unsigned char>(*p)))
      ++screen.column;
    run[length++] = *p;
  }
}

} // namespace

void open_console() {
  Registers out = {0x4400, STANDARD_OUTPUT, 0, 0};
  screen.output_is_device =
      (call_dos(out) & CARRY_FLAG) == 0 && (out.dx & IS_DEVICE) != 0;
}

void write_text(const char *text) {
  int error = screen.output_is_device ? write_on_screen(text)
                                      : write_lines(STANDARD_OUTPUT, text);
  if (error != 0) {
    report("write error", error);
    // A run that set the clock does not end as one that left it alone.
    end_program(progress.clock_set ? 0 : 1);
  }
}

bool console_draws_control_byte(unsigned char byte) {
  return !dos_console_acts_on(byte);
}

void report_failure(const char *what, int error) { report(what, error); }

// DOS has no message catalogues: the texts stay English.
const char *translate(const char *text) { return text; }

const char *const NATIVE_HELP_OPTION = "/?";
