// Calling DOS from the .com programs: INT 21h with its registers, and
// the handles and flags the services use. Real-mode code for a 386, no C
// library, every pointer an offset in the program's one segment, which DS
// and ES address.
#ifndef DOS_CALLS_H
#define DOS_CALLS_H

#include <stdint.h>

const uint16_t STANDARD_INPUT = 0;
const uint16_t STANDARD_OUTPUT = 1;
const uint16_t STANDARD_ERROR = 2;

const uint16_t CARRY_FLAG = 0x0001;
const uint16_t ZERO_FLAG = 0x0040;

// IOCTL 4400h device information: a character device rather than a file.
const uint16_t IS_DEVICE = 0x0080;
// With IS_DEVICE: the device is NUL.
const uint16_t IS_NUL_DEVICE = 0x0004;

// What a set gives when DOS answered AL = FFh; DOS's own error codes (from
// a failed write) are all below it.
const int REFUSED = 0xff;

struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

// Calls INT 21h with the registers, puts back what DOS left in them and
// gives the flags register.
inline uint16_t call_dos(Registers &r) {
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

inline uint16_t offset_of(const void *p) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(p));
}

inline uint8_t high_byte(uint16_t word) {
  return static_cast<uint8_t>(word >> 8);
}

inline uint8_t low_byte(uint16_t word) { return static_cast<uint8_t>(word); }

inline uint16_t word_of(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

// How far the program came, for the status of a write that fails: once
// the clock is set, the status says the answer took effect. Set by the
// clock, read by the output.
struct Progress {
  bool clock_set;
};

extern Progress progress;

#endif
