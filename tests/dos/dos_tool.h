// What the DOS tools of the tests share. They call INT 21h themselves, not
// through the DOS layer of the programs, so that what they show does not
// depend on the code under test.
#ifndef DOS_TOOL_H
#define DOS_TOOL_H

#include <stdint.h>

struct Registers {
  uint16_t ax;
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

const uint16_t CARRY_FLAG = 0x0001;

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

inline uint16_t length_of(const char *text) {
  uint16_t length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

// Writes a zero-terminated text to a handle, as it stands.
inline void write_text(uint16_t handle, const char *text) {
  Registers r = {0x4000, handle, length_of(text), offset_of(text)};
  call_dos(r);
}

// Puts value as `digits` decimal digits, leading zeros included.
inline char *put_number(char *out, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + digits;
}

// What the tools that run another program share (dos_tool.cpp).

// The segment of this program, which CS, DS, ES and SS all hold.
uint16_t code_segment();

// The interrupt vector `number` as offset and segment (function 35h), and
// setting it (function 25h).
void get_vector(uint8_t number, uint16_t (&vector)[2]);
void set_vector(uint8_t number, uint16_t offset, uint16_t segment);

// Keeps the 64 KB of this program's segment and frees the rest of its
// memory for the program it runs (function 4Ah). Gives false on failure.
bool keep_own_segment();

// The part of this program's command tail after its first `words` words, as
// a command tail of its own: length, text, carriage return.
void tail_after_words(int words, unsigned char (&tail)[128]);

// Runs a program with a command tail (function 4B00h), with this program's
// environment, standard handles and file control blocks. Gives false when
// DOS could not run it; otherwise its exit status is in child_status().
bool run_program(const char *program, const unsigned char *tail);
uint8_t child_status();

// Makes handle `to` another name for `from`'s file (function 46h), and
// closes a handle (function 3Eh).
void force_duplicate(uint16_t from, uint16_t to);
void close_handle(uint16_t handle);

#endif
