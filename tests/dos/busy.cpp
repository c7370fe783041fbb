// A DOS tool of the benchmark: BUSY N waits N seconds (1 to 59) the way a
// program that never rests does, asking for the time of day again and
// again. It is the yardstick for the host processor time that the
// programs' own idle wait costs in the emulator.
#include <stdint.h>

#include "dos_tool.h"

namespace {

// Seconds since midnight from function 2Ch.
int32_t seconds_of_day() {
  Registers r = {0x2c00, 0, 0, 0};
  call_dos(r);
  return (r.cx >> 8) * 3600L + (r.cx & 0xff) * 60L + (r.dx >> 8);
}

} // namespace

int main(int argc, char **argv) {
  int seconds = 0;
  for (const char *p = argc > 1 ? argv[1] : ""; *p >= '0' && *p <= '9'; ++p)
    seconds = seconds * 10 + (*p - '0');
  if (seconds < 1 || seconds > 59) {
    write_text(1, "usage: BUSY N (seconds, 1 to 59)\r\n");
    return 2;
  }
  int32_t start = seconds_of_day();
  int32_t now = start;
  while (now - start < seconds && now >= start)
    now = seconds_of_day();
  return 0;
}
