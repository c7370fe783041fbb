// A DOS tool of the tests: types keys at a program, as a user at the
// keyboard would, and dumps the text screen.
//   FEED SCRIPT LOGFILE SCREENFILE PROGRAM [ARGUMENTS]
// clears the screen, runs the program with the rest of FEED's command tail
// and, from the timer tick (INT 1Ch, 18.2 times a second), carries out the
// SCRIPT's lines in turn:
//   sync        wait until the program has flushed the keys typed ahead
//               (INT 21h function 0Ch) once more than the syncs before
//   wait MS     let MS milliseconds pass, rounded up to whole ticks
//   key HHHH    put one key into the BIOS keyboard buffer, the scan code in
//               the high byte and the character in the low one; one key a
//               tick, as a quick typist
//   int23       call INT 23h, as DOS does on Ctrl-Break
//   snap FILE   once every key is read and one more tick has passed, keep a
//               copy of the screen, written to FILE at the end
//   atwrite N int23, atwrite N key HHHH
//               from inside the program's Nth write (INT 21h function 40h,
//               counted from its start), before DOS carries it out: call
//               INT 23h, as DOS does when it finds Ctrl-C in the keyboard
//               buffer while writing, or put a key into the buffer. One
//               atwrite line at most, anywhere in the script.
// Keys put in before the program flushes are lost to the flush, as they
// would be at a real keyboard; hence sync.
//
// When the program ends, FEED keeps a last copy of the screen for
// SCREENFILE, stops typing, takes out the keys left unread (else the shell
// would run them as a command), puts its interrupt vectors back, writes the
// files and ends with the program's exit status. A screen file is the 25
// rows of 80 character bytes of B800:0000 (the attributes left out), then
// the cursor's row and column, one byte each. LOGFILE has one line for
// each event, the tick first, counted from the program's start:
//   0 start / 9 flush / 9 sync / 10 key 0231 / 12 int23 / 30 snap / 47 end
// and "atwrite" at the tick after the one at a write.
#include <stdint.h>

#include "dos_tool.h"

namespace {

enum Kind : uint8_t {
  SYNC,
  WAIT,
  KEY,
  INT23,
  SNAP,
  FLUSH,
  START,
  END,
  AT_WRITE
};

const char *const KIND_NAMES[] = {"sync",  "wait",  "key", "int23",  "snap",
                                  "flush", "start", "end", "atwrite"};

// What atwrite does.
const uint8_t WRITE_INT23 = 1;
const uint8_t WRITE_KEY = 2;

struct Step {
  Kind kind;
  uint16_t value; // ticks, the key, or the snapshot's number
};

struct Event {
  uint32_t tick;
  Kind kind;
  uint16_t value;
};

const int MAX_STEPS = 256;
const int MAX_EVENTS = 320;
const int MAX_SNAPS = 4;
const int ROWS = 25;
const int COLUMNS = 80;
const int SCREEN_BYTES = ROWS * COLUMNS + 2;

struct Screen {
  char cells[SCREEN_BYTES];
};

} // namespace

extern "C" {
// Shared with the interrupt handlers below, which reach them through CS.
uint16_t feed_old_timer[2]; // offset, segment
uint16_t feed_old_dos[2];
volatile uint16_t feed_flushes; // function 0Ch calls seen
volatile uint8_t feed_running;  // the timer handler is at work
uint16_t feed_write_countdown;  // writes to the one of atwrite; 0: none
uint8_t feed_write_action;      // WRITE_INT23 or WRITE_KEY
uint16_t feed_write_key;
volatile uint8_t feed_write_done;
uint16_t feed_saved_ss;
uint32_t feed_saved_esp;
// The timer handler's own stack, in this program's segment: the program's
// stack may be anywhere and its ESP's upper half anything.
uint8_t feed_stack[2048];

void feed_timer_entry();
void feed_dos_entry();
void feed_tick();
}

// INT 1Ch: the old handler first, then feed_tick on our own stack with
// DS = ES = SS = CS, all 32-bit registers kept. A tick that comes while
// feed_tick still runs is let by.
__asm__(".text\n"
        "feed_timer_entry:\n"
        "  pushfw\n"
        "  lcallw *%cs:feed_old_timer\n"
        "  cmpb $0, %cs:feed_running\n"
        "  jne 1f\n"
        "  movb $1, %cs:feed_running\n"
        "  pushal\n"
        "  pushw %ds\n"
        "  pushw %es\n"
        "  movw %ss, %cs:feed_saved_ss\n"
        "  movl %esp, %cs:feed_saved_esp\n"
        "  movw %cs, %ax\n"
        "  movw %ax, %ss\n"
        "  movl $feed_stack+2048, %esp\n"
        "  movw %ax, %ds\n"
        "  movw %ax, %es\n"
        "  cld\n"
        "  calll feed_tick\n"
        "  movw %cs:feed_saved_ss, %ss\n"
        "  movl %cs:feed_saved_esp, %esp\n"
        "  popw %es\n"
        "  popw %ds\n"
        "  popal\n"
        "  movb $0, %cs:feed_running\n"
        "1:\n"
        "  iretw\n"
        // INT 21h: counts the flushes of function 0Ch, does what atwrite
        // says at its write, passes every call on.
        "feed_dos_entry:\n"
        "  cmpb $0x0c, %ah\n"
        "  jne 2f\n"
        "  incw %cs:feed_flushes\n"
        "2:\n"
        "  cmpb $0x40, %ah\n"
        "  jne 5f\n"
        "  cmpw $0, %cs:feed_write_countdown\n"
        "  je 5f\n"
        "  decw %cs:feed_write_countdown\n"
        "  jnz 5f\n"
        "  pushal\n"
        "  pushw %ds\n"
        "  pushw %es\n"
        "  cmpb $1, %cs:feed_write_action\n"
        "  jne 3f\n"
        "  int $0x23\n"
        "  jmp 4f\n"
        "3:\n"
        "  movw %cs:feed_write_key, %cx\n"
        "  movb $0x05, %ah\n"
        "  int $0x16\n"
        "4:\n"
        "  movb $1, %cs:feed_write_done\n"
        "  popw %es\n"
        "  popw %ds\n"
        "  popal\n"
        "5:\n"
        "  ljmpw *%cs:feed_old_dos\n");

namespace {

Step steps[MAX_STEPS];
int step_count;
Event events[MAX_EVENTS];
int event_count;
Screen snaps[MAX_SNAPS];
const char *snap_names[MAX_SNAPS];
bool snap_taken[MAX_SNAPS];
int snap_count;
Screen last_screen;

// The state of the script, moved on by feed_tick.
uint32_t ticks;
int next_step;
uint32_t wait_until;
uint16_t flushes_used;
uint16_t flushes_logged;
bool snap_settling;
bool stopped;

char script[8192];
char log_text[MAX_EVENTS * 20];

void note(Kind kind, uint16_t value) {
  if (event_count < MAX_EVENTS)
    events[event_count++] = {ticks, kind, value};
}

// INT 16h function 05h: gives false when the buffer is full.
bool put_key(uint16_t key) {
  uint16_t ax = 0x0500;
  __asm__ __volatile__("int $0x16" : "+a"(ax) : "c"(key) : "memory", "cc");
  return (ax & 0xff) == 0;
}

// INT 16h function 01h: whether a key is waiting.
bool key_waiting() {
  uint16_t ax = 0x0100;
  uint8_t none;
  __asm__ __volatile__("int $0x16\n\t"
                       "setz %1"
                       : "+a"(ax), "=q"(none)
                       :
                       : "memory", "cc");
  return !none;
}

void take_key() {
  uint16_t ax = 0x0000;
  __asm__ __volatile__("int $0x16" : "+a"(ax) : : "memory", "cc");
}

// The text screen and the cursor of page 0 (BIOS data at 0040:0050).
void copy_screen(Screen &screen) {
  char *d = screen.cells;
  const uint16_t step = 2;
  for (uint16_t cell = 0; cell < ROWS * COLUMNS; ++cell) {
    uint8_t c;
    __asm__ __volatile__("pushw %%ds\n\t"
                         "movw $0xb800, %%dx\n\t"
                         "movw %%dx, %%ds\n\t"
                         "movb (%%bx), %0\n\t"
                         "popw %%ds"
                         : "=q"(c)
                         : "b"(static_cast<uint16_t>(cell * step))
                         : "dx", "memory");
    *d++ = static_cast<char>(c);
  }
  uint8_t column;
  uint8_t row;
  __asm__ __volatile__("pushw %%ds\n\t"
                       "movw $0x40, %%dx\n\t"
                       "movw %%dx, %%ds\n\t"
                       "movb 0x50, %0\n\t"
                       "movb 0x51, %1\n\t"
                       "popw %%ds"
                       : "=q"(column), "=q"(row)
                       :
                       : "dx", "memory");
  *d++ = static_cast<char>(row);
  *d = static_cast<char>(column);
}

} // namespace

// One timer tick: notes new flushes, then carries the script on as far as
// this tick allows.
extern "C" void feed_tick() {
  ++ticks;
  while (flushes_logged < feed_flushes) {
    ++flushes_logged;
    note(FLUSH, flushes_logged);
  }
  if (feed_write_done == 1) {
    feed_write_done = 2;
    note(AT_WRITE, 0);
  }
  if (stopped)
    return;
  while (next_step < step_count && ticks >= wait_until) {
    const Step &step = steps[next_step];
    switch (step.kind) {
    case SYNC:
      if (flushes_used >= flushes_logged)
        return;
      ++flushes_used;
      break;
    case WAIT:
      wait_until = ticks + step.value;
      ++next_step;
      note(WAIT, step.value);
      continue;
    case KEY:
      if (!put_key(step.value))
        return;
      ++next_step;
      note(KEY, step.value);
      return; // one key a tick
    case INT23:
      __asm__ __volatile__("int $0x23" : : : "memory", "cc");
      break;
    case SNAP:
      if (key_waiting())
        return;
      if (!snap_settling) {
        snap_settling = true;
        return;
      }
      snap_settling = false;
      copy_screen(snaps[step.value]);
      snap_taken[step.value] = true;
      break;
    default:
      break;
    }
    note(step.kind, step.value);
    ++next_step;
  }
}

namespace {

bool same_word(const char *p, const char *word) {
  while (*word != 0)
    if (*p++ != *word++)
      return false;
  return *p == ' ' || *p == 0;
}

void complain(const char *what, const char *line) {
  write_text(2, "FEED: ");
  write_text(2, what);
  write_text(2, ": ");
  write_text(2, line);
  write_text(2, "\r\n");
}

unsigned hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return static_cast<unsigned>(c - '0');
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
  return 16;
}

// Cuts the script into steps; each line ends in a zero byte. Gives false,
// and says why, on a line it does not know.
bool parse_script(char *text) {
  char *line = text;
  while (*line != 0) {
    char *end = line;
    while (*end != 0 && *end != '\n')
      ++end;
    char *next = *end == 0 ? end : end + 1;
    *end = 0;
    if (end > line && end[-1] == '\r')
      end[-1] = 0;
    if (step_count == MAX_STEPS) {
      complain("too many lines", line);
      return false;
    }
    Step &step = steps[step_count];
    char *argument = line;
    while (*argument != ' ' && *argument != 0)
      ++argument;
    while (*argument == ' ')
      ++argument;
    if (*line == 0 || *line == '#') {
      line = next;
      continue;
    } else if (same_word(line, "sync")) {
      step.kind = SYNC;
    } else if (same_word(line, "int23")) {
      step.kind = INT23;
    } else if (same_word(line, "wait")) {
      uint32_t ms = 0;
      for (char *p = argument; *p >= '0' && *p <= '9'; ++p)
        ms = ms * 10 + static_cast<uint32_t>(*p - '0');
      step.kind = WAIT;
      step.value = static_cast<uint16_t>((ms * 182 + 9999) / 10000);
    } else if (same_word(line, "key")) {
      unsigned key = 0;
      int digits = 0;
      for (char *p = argument; hex_digit(*p) < 16; ++p, ++digits)
        key = key << 4 | hex_digit(*p);
      if (digits != 4) {
        complain("a key is four hex digits", line);
        return false;
      }
      step.kind = KEY;
      step.value = static_cast<uint16_t>(key);
    } else if (same_word(line, "atwrite")) {
      unsigned count = 0;
      char *p = argument;
      for (; *p >= '0' && *p <= '9'; ++p)
        count = count * 10 + static_cast<unsigned>(*p - '0');
      while (*p == ' ')
        ++p;
      unsigned key = 0;
      int digits = 0;
      if (same_word(p, "key"))
        for (p += 4; hex_digit(*p) < 16; ++p, ++digits)
          key = key << 4 | hex_digit(*p);
      if (count == 0 || !(same_word(p, "int23") || digits == 4)) {
        complain("atwrite N int23, or atwrite N key HHHH", line);
        return false;
      }
      feed_write_countdown = static_cast<uint16_t>(count);
      feed_write_action = digits == 4 ? WRITE_KEY : WRITE_INT23;
      feed_write_key = static_cast<uint16_t>(key);
      line = next;
      continue;
    } else if (same_word(line, "snap") && *argument != 0 &&
               snap_count < MAX_SNAPS) {
      step.kind = SNAP;
      step.value = static_cast<uint16_t>(snap_count);
      snap_names[snap_count++] = argument;
    } else {
      complain("unknown line", line);
      return false;
    }
    ++step_count;
    line = next;
  }
  return true;
}

// Reads a whole file of at most size - 1 bytes into buffer and ends it with
// a zero byte. Gives false when it cannot.
bool read_whole_file(const char *name, char *buffer, uint16_t size) {
  Registers open = {0x3d00, 0, 0, offset_of(name)};
  if (call_dos(open) & CARRY_FLAG)
    return false;
  Registers read = {0x3f00, open.ax, static_cast<uint16_t>(size - 1),
                    offset_of(buffer)};
  bool failed = (call_dos(read) & CARRY_FLAG) != 0 || read.ax == size - 1;
  buffer[failed ? 0 : read.ax] = 0;
  close_handle(open.ax);
  return !failed;
}

bool write_whole_file(const char *name, const char *bytes, uint16_t length) {
  Registers create = {0x3c00, 0, 0, offset_of(name)};
  if (call_dos(create) & CARRY_FLAG)
    return false;
  Registers write = {0x4000, create.ax, length, offset_of(bytes)};
  bool failed = (call_dos(write) & CARRY_FLAG) != 0 || write.ax != length;
  close_handle(create.ax);
  return !failed;
}

char *put_decimal(char *out, uint32_t value) {
  char digits[10];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0)
    *out++ = digits[--n];
  return out;
}

uint16_t format_log() {
  const char HEX[] = "0123456789ABCDEF";
  char *out = log_text;
  for (int i = 0; i < event_count; ++i) {
    const Event &event = events[i];
    out = put_decimal(out, event.tick);
    *out++ = ' ';
    for (const char *name = KIND_NAMES[event.kind]; *name != 0; ++name)
      *out++ = *name;
    if (event.kind == KEY) {
      *out++ = ' ';
      for (int shift = 12; shift >= 0; shift -= 4)
        *out++ = HEX[event.value >> shift & 15];
    } else if (event.kind == WAIT || event.kind == FLUSH) {
      *out++ = ' ';
      out = put_decimal(out, event.value);
    } else if (event.kind == END) {
      *out++ = ' ';
      out = put_decimal(out, event.value); // the exit status
    }
    *out++ = '\r';
    *out++ = '\n';
  }
  return static_cast<uint16_t>(out - log_text);
}

int fail(const char *why) {
  complain("cannot go on", why);
  return 255;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 5)
    return fail("usage: FEED SCRIPT LOGFILE SCREENFILE PROGRAM [ARGUMENTS]");
  const char *log_name = argv[2];
  const char *screen_name = argv[3];
  const char *program = argv[4];
  if (!read_whole_file(argv[1], script, sizeof script))
    return fail("cannot read the script");
  if (!parse_script(script))
    return 255;
  unsigned char tail[128];
  tail_after_words(4, tail);
  if (!keep_own_segment())
    return fail("cannot free memory for the program");

  // Mode 3, the 80x25 text screen, cleared and the cursor at the top.
  uint16_t mode = 0x0003;
  __asm__ __volatile__("int $0x10" : "+a"(mode) : : "bx", "cx", "dx", "cc");

  uint16_t segment = code_segment();
  get_vector(0x21, feed_old_dos);
  get_vector(0x1c, feed_old_timer);
  note(START, 0);
  set_vector(0x21, offset_of(reinterpret_cast<void *>(&feed_dos_entry)),
             segment);
  set_vector(0x1c, offset_of(reinterpret_cast<void *>(&feed_timer_entry)),
             segment);
  bool ran = run_program(program, tail);
  copy_screen(last_screen);
  stopped = true;
  while (key_waiting())
    take_key();
  set_vector(0x1c, feed_old_timer[0], feed_old_timer[1]);
  set_vector(0x21, feed_old_dos[0], feed_old_dos[1]);
  if (!ran)
    return fail("cannot run the program");
  uint8_t status = child_status();
  note(END, status);

  bool written = write_whole_file(screen_name, last_screen.cells, SCREEN_BYTES);
  // A snapshot the script did not reach leaves no file.
  for (int i = 0; i < snap_count; ++i)
    if (snap_taken[i])
      written = written &&
                write_whole_file(snap_names[i], snaps[i].cells, SCREEN_BYTES);
  written = written && write_whole_file(log_name, log_text, format_log());
  if (!written)
    return fail("cannot write its files");
  return status;
}
