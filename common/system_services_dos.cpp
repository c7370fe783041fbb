// The system services under DOS, through INT 21h. Built only into the .com
// programs (dos/dos.cmake): real-mode code for a 386, no C library, every
// pointer an offset in the program's one segment, which DS and ES address.
//
// Standard input may be the keyboard or a file (ASKDATE < KEYS.TXT). A
// file holds the answers rather than keys typed too early, so it is not
// flushed, and its end ends the input as Ctrl-C does. Which one it is, and
// whether the file has ended, are asked of DOS with IOCTL: function 06h
// does not tell the end of a file (DOSBox gives its last byte again and
// again), and function 0Ch on a file may wait for ever (as in DOSBox).
#include "system_services.h"
#include "text_format.h"
#include "timed_input.h"

#ifndef DOS_PROGRAM_NAME
#error "DOS_PROGRAM_NAME must give the program's name"
#endif

namespace {

const uint16_t STANDARD_INPUT = 0;
const uint16_t STANDARD_OUTPUT = 1;
const uint16_t STANDARD_ERROR = 2;

const uint16_t CARRY_FLAG = 0x0001;
const uint16_t ZERO_FLAG = 0x0040;

// IOCTL 4400h device information: a character device rather than a file.
const uint16_t IS_DEVICE = 0x0080;

// The kill key at the keyboard, which rubs out the whole line.
const unsigned char CTRL_U = 0x15;

// What a set gives when DOS answered AL = FFh; DOS's own error codes (from
// a failed write) are all below it.
const int REFUSED = 0xff;
const int DISK_FULL = 0x27; // DOS error 27h, insufficient disk space

struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

// Calls INT 21h with the registers, puts back what DOS left in them and
// gives the flags register.
uint16_t call_dos(Registers &r) {
  uint16_t flags;
  __asm__ __volatile__("int $0x21\n\t"
                       "pushfw\n\t"
                       "popw %w4"
                       : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx),
                         "=r"(flags)
                       :
                       : "memory", "cc");
  return flags;
}

uint16_t offset_of(const void *p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

uint8_t high_byte(uint16_t word) { return static_cast<uint8_t>(word >> 8); }

uint8_t low_byte(uint16_t word) { return static_cast<uint8_t>(word); }

uint16_t word_of(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

[[noreturn]] void end_program(uint8_t status) {
  Registers r = {word_of(0x4c, status), 0, 0, 0};
  call_dos(r);
  __builtin_unreachable();
}

// Set by the Ctrl-C handler below when DOS itself saw Ctrl-C or Ctrl-Break
// (it may look for them while writing to the console); poll_key hands it on
// as the byte 3.
volatile uint8_t break_seen __asm__("dos_break_seen");

} // namespace

// DOS calls INT 23h on Ctrl-C instead of ending the program at once; this
// handler notes it and lets DOS carry on with what it was doing. It
// addresses the flag through CS, which in a .com program is the data
// segment too, as DS is not known here.
extern "C" void dos_break_handler();
__asm__(".text\n"
        "dos_break_handler:\n"
        "  movb $1, %cs:dos_break_seen\n"
        "  iretw\n");

namespace {

struct Console {
  bool started;
  bool input_is_file;
  bool input_ended;
  int16_t erases_due; // Backspaces still to give for Ctrl-U
  bool output_is_device;
  uint16_t column;      // written since the last line start on the screen
  int32_t last_seconds; // the last reading of the time of day
  int32_t day_offset;   // seconds added for each midnight passed
};

Console console;

void start() {
  if (console.started)
    return;
  console.started = true;
  Registers r = {0x4400, STANDARD_INPUT, 0, 0};
  console.input_is_file =
      (call_dos(r) & CARRY_FLAG) == 0 && (r.dx & IS_DEVICE) == 0;
  Registers out = {0x4400, STANDARD_OUTPUT, 0, 0};
  console.output_is_device =
      (call_dos(out) & CARRY_FLAG) == 0 && (out.dx & IS_DEVICE) != 0;
  Registers set_vector = {
      0x2523, 0, 0,
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dos_break_handler))};
  call_dos(set_vector);
}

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

// The time of day in seconds from function 2Ch.
int32_t seconds_of_day() {
  Registers r = {0x2c00, 0, 0, 0};
  call_dos(r);
  return high_byte(r.cx) * 3600L + low_byte(r.cx) * 60L + high_byte(r.dx);
}

} // namespace

namespace {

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
    bool over_the_wrap = starts_with(p, CURSOR_LEFT) && console.column > 0 &&
                         console.column % SCREEN_COLUMNS == 0;
    if (*p == 0 || over_the_wrap || length + sizeof CURSOR_LEFT >= sizeof run) {
      run[length] = 0;
      int error = write_lines(STANDARD_OUTPUT, run);
      if (error == 0 && over_the_wrap)
        error = write_lines(STANDARD_OUTPUT, UP_TO_THE_LAST_COLUMN);
      if (error != 0 || *p == 0)
        return error;
      length = 0;
      if (over_the_wrap) {
        --console.column;
        p += sizeof CURSOR_LEFT - 2;
        continue;
      }
    }
    if (starts_with(p, CURSOR_LEFT)) {
      if (console.column > 0)
        --console.column;
      for (int i = 0; CURSOR_LEFT[i] != 0; ++i)
        run[length++] = *p++;
      --p;
      continue;
    }
    if (*p == '\n' || *p == '\r')
      console.column = 0;
    else if (static_cast<unsigned char>(*p) >= 0x20)
      ++console.column;
    run[length++] = *p;
  }
}

} // namespace

void write_text(const char *text) {
  start();
  int error = console.output_is_device ? write_on_screen(text)
                                       : write_lines(STANDARD_OUTPUT, text);
  if (error != 0) {
    report("write error", error);
    end_program(1);
  }
}

void flush_type_ahead() {
  start();
  if (console.input_is_file)
    return;
  Registers r = {0x0c00, 0, 0, 0};
  call_dos(r);
}

unsigned char poll_key() {
  start();
  if (break_seen) {
    break_seen = 0;
    console.erases_due = 0;
    return 3;
  }
  if (console.erases_due > 0) {
    --console.erases_due;
    return 8;
  }
  if (console.input_is_file) {
    // IOCTL 4406h gives AL = 00h at the end of the file.
    Registers status = {0x4406, STANDARD_INPUT, 0, 0};
    if (console.input_ended || (call_dos(status) & CARRY_FLAG) != 0 ||
        low_byte(status.ax) == 0) {
      console.input_ended = true;
      return 3; // the end of input cancels
    }
  }
  Registers r = {0x0600, 0, 0, 0x00ff};
  if (call_dos(r) & ZERO_FLAG)
    return 0;
  if (low_byte(r.ax) == CTRL_U && !console.input_is_file) {
    // As many Backspaces as the longest line has characters: the line
    // input rubs out each character whole.
    console.erases_due = LINE_CAPACITY - 2;
    return 8;
  }
  if (low_byte(r.ax) != 0)
    return low_byte(r.ax);
  // A NUL in an answer file is one byte, dropped alone. At the keyboard an
  // extended key (arrows, function keys) comes as 0 and a scan code: both
  // are dropped.
  if (console.input_is_file)
    return 0;
  r = {0x0600, 0, 0, 0x00ff};
  call_dos(r);
  return 0;
}

void wait_for_key(bool until_next_second) {
  (void)until_next_second;
  // A multitasker (Windows, OS/2) takes INT 2Fh AX=1680h as giving up the
  // rest of the time slice and answers AL = 00h. Where nothing answers it
  // (plain DOS, DOSBox: AL stays 80h), the processor halts until the next
  // interrupt instead: the timer ticks 18.2 times a second and the
  // keyboard interrupts on a key, so a key is seen as soon as it comes and
  // the clock is read again within a tick.
  uint16_t ax = 0x1680;
  __asm__ __volatile__("int $0x2f" : "+a"(ax) : : "memory", "cc");
  if (low_byte(ax) == 0x80)
    __asm__ __volatile__("sti\n\thlt" : : : "memory");
}

// DOS has no job control: a program is never stopped.
bool continued_after_stop() { return false; }

int32_t clock_seconds() {
  int32_t now = seconds_of_day();
  if (now < console.last_seconds)
    console.day_offset += 24 * 3600L; // midnight passed
  console.last_seconds = now;
  return console.day_offset + now;
}

void get_system_date(DateRecord &date) {
  Registers r = {0x2a00, 0, 0, 0};
  call_dos(r);
  date.year = r.cx;
  date.month = high_byte(r.dx);
  date.day = low_byte(r.dx);
  date.day_of_week = low_byte(r.ax);
}

void get_system_time(TimeRecord &time) {
  Registers r = {0x2c00, 0, 0, 0};
  call_dos(r);
  time.hour = high_byte(r.cx);
  time.minute = low_byte(r.cx);
  time.second = high_byte(r.dx);
  time.hundredths = low_byte(r.dx);
}

// DOS keeps the battery clock in step with a set itself (through the CLOCK$
// device), so nothing more is written here.
int set_system_date(const DateRecord &date) {
  Registers r = {0x2b00, 0, date.year, word_of(date.month, date.day)};
  call_dos(r);
  return low_byte(r.ax) == 0 ? 0 : REFUSED;
}

int set_system_time(const TimeRecord &time) {
  Registers r = {0x2d00, 0, word_of(time.hour, time.minute),
                 word_of(time.second, time.hundredths)};
  call_dos(r);
  return low_byte(r.ax) == 0 ? 0 : REFUSED;
}

void report_failure(const char *what, int error) {
  start();
  report(what, error);
}

// DOS has no message catalogues: the texts stay English.
const char *translate(const char *text) { return text; }

const char *const NATIVE_HELP_OPTION = "/?";

// The console starts with the first service that needs it.
void open_console() { start(); }
void take_keyboard() {}
