// A DOS tool of the tests, run in the emulator beside the programs:
//   CLOCK              writes the system date and time, "1990-03-16 09:05:07"
//   CLOCK 1990-03-15   sets the system date first
#include <stdint.h>

#include "dos_tool.h"

namespace {

// Reads "YYYY-MM-DD"; gives false for anything else.
bool read_date(const char *text, uint16_t &year, uint8_t &month, uint8_t &day) {
  unsigned parts[3] = {0, 0, 0};
  const int widths[3] = {4, 2, 2};
  for (int part = 0; part < 3; ++part) {
    for (int i = 0; i < widths[part]; ++i, ++text) {
      if (*text < '0' || *text > '9')
        return false;
      parts[part] = parts[part] * 10 + static_cast<unsigned>(*text - '0');
    }
    if (*text != (part < 2 ? '-' : 0))
      return false;
    ++text;
  }
  year = static_cast<uint16_t>(parts[0]);
  month = static_cast<uint8_t>(parts[1]);
  day = static_cast<uint8_t>(parts[2]);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1) {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    if (!read_date(argv[1], year, month, day)) {
      write_text(1, "usage: CLOCK [YYYY-MM-DD]\r\n");
      return 2;
    }
    Registers set = {0x2b00, 0, year, static_cast<uint16_t>(month << 8 | day)};
    call_dos(set);
    if ((set.ax & 0xff) != 0) {
      write_text(1, "CLOCK: the date was refused\r\n");
      return 1;
    }
  }
  Registers date = {0x2a00, 0, 0, 0};
  call_dos(date);
  Registers time = {0x2c00, 0, 0, 0};
  call_dos(time);
  char text[24];
  char *p = put_number(text, date.cx, 4);
  *p++ = '-';
  p = put_number(p, date.dx >> 8, 2);
  *p++ = '-';
  p = put_number(p, date.dx & 0xff, 2);
  *p++ = ' ';
  p = put_number(p, time.cx >> 8, 2);
  *p++ = ':';
  p = put_number(p, time.cx & 0xff, 2);
  *p++ = ':';
  p = put_number(p, time.dx >> 8, 2);
  *p++ = '\r';
  *p++ = '\n';
  *p = 0;
  write_text(1, text);
  return 0;
}
