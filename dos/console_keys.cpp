// The DOS keyboard, through INT 21h. Standard input may be the keyboard or
// a file (ASKDATE < KEYS.TXT). A file holds the answers rather than keys
// typed too early, so it is not flushed, and its end ends the input as
// Ctrl-C does. Which one it is, and whether the file has ended, are asked
// of DOS with IOCTL: function 06h does not tell the end of a file (DOSBox
// gives its last byte again and again), and function 0Ch on a file may
// wait for ever (as in DOSBox).
#include "dos_calls.h"
#include "system_services.h"

namespace {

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

struct Keys {
  bool input_is_file;
  bool input_ended;
};

Keys keyboard;

} // namespace

void take_keyboard() {
  Registers r = {0x4400, STANDARD_INPUT, 0, 0};
  bool known = (call_dos(r) & CARRY_FLAG) == 0;
  keyboard.input_is_file = known && (r.dx & IS_DEVICE) == 0;
  // NUL never gives a byte, and reading it as the keyboard would wait for
  // ever: its input has ended from the start, as an empty file's has.
  if (known && (r.dx & IS_DEVICE) != 0 && (r.dx & IS_NUL_DEVICE) != 0) {
    keyboard.input_is_file = true;
    keyboard.input_ended = true;
  }
  Registers set_vector = {
      0x2523, 0, 0,
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dos_break_handler))};
  call_dos(set_vector);
}

void flush_type_ahead() {
  if (keyboard.input_is_file)
    return;
  Registers r = {0x0c00, 0, 0, 0};
  call_dos(r);
}

unsigned char poll_key() {
  if (break_seen) {
    break_seen = 0;
    return 3;
  }
  if (keyboard.input_is_file) {
    // IOCTL 4406h gives AL = 00h at the end of the file.
    Registers status = {0x4406, STANDARD_INPUT, 0, 0};
    if (keyboard.input_ended || (call_dos(status) & CARRY_FLAG) != 0 ||
        low_byte(status.ax) == 0) {
      keyboard.input_ended = true;
      return 3; // the end of input cancels
    }
  }
  Registers r = {0x0600, 0, 0, 0x00ff};
  if (call_dos(r) & ZERO_FLAG)
    return 0;
  if (low_byte(r.ax) != 0)
    return low_byte(r.ax);
  // A NUL in an answer file is one byte, dropped alone. At the keyboard an
  // extended key (arrows, function keys) comes as 0 and a scan code: both
  // are dropped.
  if (keyboard.input_is_file)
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

// DOS has no kill key: Ctrl-U is a byte of the answer like the other
// control bytes, from the keyboard as from a file.
const char *const NATIVE_KEYS_USAGE =
    "Keys: Enter takes the answer, Backspace rubs out the last character,\n"
    "Ctrl-C or Ctrl-Break abandons it. Enter on an empty line, Ctrl-C and\n"
    "the time limit leave the clock as it was. An invalid answer is asked\n"
    "again.\n"
    "\n";

// DOS has no job control: a program is never stopped.
bool continued_after_stop() { return false; }
