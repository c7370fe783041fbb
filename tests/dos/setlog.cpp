// A DOS tool of the tests: runs a program and notes each call it makes to
// set the date or the time, with the values it passed and DOS's answer.
//   SETLOG [/R] LOGFILE ERRFILE PROGRAM [ARGUMENTS]
// The program gets the rest of SETLOG's command tail as its own, and the
// same standard input and output; its standard error goes to ERRFILE.
// SETLOG writes one line to LOGFILE for each call,
//   2Bh 1990-03-16 AL=00   or   2Dh 12:30:45.00 AL=00
// and ends with the program's exit status. With /R it refuses every such
// call itself (AL = FFh) without passing it to DOS. DOSBox's function 2Dh
// changes nothing, and its 2Bh refuses nothing that the commands let
// through, so this is how the tests see what asktime asked for and how
// the commands take a refusal.
#include <stdint.h>

#include "dos_tool.h"

namespace {

char *put_hex(char *out, unsigned value) {
  const char DIGITS[] = "0123456789ABCDEF";
  out[0] = DIGITS[value >> 4 & 15];
  out[1] = DIGITS[value & 15];
  return out + 2;
}

char *put_text(char *out, const char *text) {
  while (*text != 0)
    *out++ = *text++;
  return out;
}

} // namespace

// What the INT 21h hook below fills: one entry for each call of function
// 2Bh or 2Dh, at most SPY_ENTRIES.
struct SpyEntry {
  uint8_t function;
  uint8_t answer; // AL after the call
  uint16_t cx;
  uint16_t dx;
  uint16_t unused;
};
const int SPY_ENTRIES = 8;

extern "C" {
SpyEntry spy_log[SPY_ENTRIES];
volatile uint16_t spy_count;
uint8_t spy_refuse;
uint16_t spy_old_vector[2]; // offset, segment

void spy_handler();
}

// The INT 21h hook: notes the function, CX and DX of a set-date or
// set-time call, passes the call on to DOS (or refuses it) and notes the
// answer in AL.
// Everything else goes straight on. It addresses its data through CS, the
// segment of this program, whichever program is calling.
__asm__(".text\n"
        "spy_handler:\n"
        "  cmpb $0x2b, %ah\n"
        "  je 1f\n"
        "  cmpb $0x2d, %ah\n"
        "  je 1f\n"
        "  ljmpw *%cs:spy_old_vector\n"
        "1:\n"
        "  pushw %bx\n"
        "  movw %cs:spy_count, %bx\n"
        "  cmpw $8, %bx\n"
        "  jae 2f\n"
        "  shlw $3, %bx\n"
        "  movb %ah, %cs:spy_log(%bx)\n"
        "  movw %cx, %cs:spy_log+2(%bx)\n"
        "  movw %dx, %cs:spy_log+4(%bx)\n"
        "2:\n"
        "  popw %bx\n"
        "  cmpb $0, %cs:spy_refuse\n"
        "  je 4f\n"
        "  movb $0xff, %al\n"
        "  jmp 5f\n"
        "4:\n"
        "  pushfw\n"
        "  lcallw *%cs:spy_old_vector\n"
        "5:\n"
        "  pushw %bx\n"
        "  movw %cs:spy_count, %bx\n"
        "  cmpw $8, %bx\n"
        "  jae 3f\n"
        "  shlw $3, %bx\n"
        "  movb %al, %cs:spy_log+1(%bx)\n"
        "  incw %cs:spy_count\n"
        "3:\n"
        "  popw %bx\n"
        "  iretw\n");

namespace {

// The log's line for one entry.
void put_entry(char *out, const SpyEntry &entry) {
  out = put_hex(out, entry.function);
  out = put_text(out, "h ");
  if (entry.function == 0x2b) {
    out = put_number(out, entry.cx, 4);
    *out++ = '-';
    out = put_number(out, entry.dx >> 8, 2);
    *out++ = '-';
    out = put_number(out, entry.dx & 0xff, 2);
  } else {
    out = put_number(out, entry.cx >> 8, 2);
    *out++ = ':';
    out = put_number(out, entry.cx & 0xff, 2);
    *out++ = ':';
    out = put_number(out, entry.dx >> 8, 2);
    *out++ = '.';
    out = put_number(out, entry.dx & 0xff, 2);
  }
  out = put_text(out, " AL=");
  out = put_hex(out, entry.answer);
  out = put_text(out, "\r\n");
  *out = 0;
}

int fail(const char *why) {
  write_text(2, "SETLOG: ");
  write_text(2, why);
  write_text(2, "\r\n");
  return 255;
}

} // namespace

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 1 && argv[1][0] == '/' && (argv[1][1] | 0x20) == 'r' &&
      argv[1][2] == 0) {
    spy_refuse = 1;
    first = 2;
  }
  if (argc < first + 3)
    return fail("usage: SETLOG [/R] LOGFILE ERRFILE PROGRAM [ARGUMENTS]");
  const char *log_name = argv[first];
  const char *error_name = argv[first + 1];
  const char *program = argv[first + 2];
  unsigned char tail[128];
  tail_after_words(first + 2, tail);
  if (!keep_own_segment())
    return fail("cannot free memory for the program");

  // Standard error into ERRFILE while the program runs.
  Registers create_errors = {0x3c00, 0, 0, offset_of(error_name)};
  if (call_dos(create_errors) & CARRY_FLAG)
    return fail("cannot create the file for standard error");
  Registers keep = {0x4500, 2, 0, 0};
  call_dos(keep);
  force_duplicate(create_errors.ax, 2);
  close_handle(create_errors.ax);

  // The hook on INT 21h, taken off again when the program has ended.
  get_vector(0x21, spy_old_vector);
  set_vector(0x21, offset_of(reinterpret_cast<void *>(&spy_handler)),
             code_segment());
  bool ran = run_program(program, tail);
  force_duplicate(keep.ax, 2);
  close_handle(keep.ax);
  set_vector(0x21, spy_old_vector[0], spy_old_vector[1]);
  if (!ran)
    return fail("cannot run the program");
  uint8_t status = child_status();

  Registers create = {0x3c00, 0, 0, offset_of(log_name)};
  if (call_dos(create) & CARRY_FLAG)
    return fail("cannot create the log file");
  uint16_t log = create.ax;
  for (int k = 0; k < spy_count && k < SPY_ENTRIES; ++k) {
    char line[40];
    put_entry(line, spy_log[k]);
    write_text(log, line);
  }
  if (spy_count > SPY_ENTRIES)
    write_text(log, "more calls\r\n");
  close_handle(log);
  return status;
}
