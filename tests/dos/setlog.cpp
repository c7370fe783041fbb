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

extern "C" const unsigned char dos_command_tail[128];

namespace {

uint16_t code_segment() {
  uint16_t segment;
  __asm__("movw %%cs, %0" : "=r"(segment));
  return segment;
}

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

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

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

// For the EXEC call.
struct ExecBlock {
  uint16_t environment; // 0: a copy of ours
  uint16_t tail[2];     // far pointers: offset, segment
  uint16_t first_fcb[2];
  uint16_t second_fcb[2];
};
ExecBlock exec_block;
char exec_program[128];
unsigned char exec_tail[128];
uint16_t exec_result;
uint8_t exec_failed;
uint32_t exec_saved_esp;

void spy_handler();
void run_program();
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
        "  iretw\n"
        // EXEC (4B00h) of exec_program with exec_block. DOS 2 kept no
        // register over it, so all of them, and the stack, are put back.
        "run_program:\n"
        "  pushal\n"
        "  pushw %ds\n"
        "  pushw %es\n"
        "  movl %esp, %cs:exec_saved_esp\n"
        "  movw $exec_program, %dx\n"
        "  movw $exec_block, %bx\n"
        "  movw $0x4b00, %ax\n"
        "  int $0x21\n"
        "  movw %ax, %cs:exec_result\n"
        "  setc %cs:exec_failed\n"
        "  movw %cs, %ax\n"
        "  cli\n"
        "  movw %ax, %ss\n"
        "  movl %cs:exec_saved_esp, %esp\n"
        "  sti\n"
        "  popw %es\n"
        "  popw %ds\n"
        "  popal\n"
        "  retl\n");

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

// Makes handle `to` another name for `from`'s file (function 46h).
void force_duplicate(uint16_t from, uint16_t to) {
  Registers r = {0x4600, from, to, 0};
  call_dos(r);
}

void close_handle(uint16_t handle) {
  Registers r = {0x3e00, handle, 0, 0};
  call_dos(r);
}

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
  int i = 0;
  while (program[i] != 0 && i < 127) {
    exec_program[i] = program[i];
    ++i;
  }
  exec_program[i] = 0;

  // The program's tail: what follows its name in ours, as it stands.
  int length = dos_command_tail[0] > 127 ? 127 : dos_command_tail[0];
  const unsigned char *p = dos_command_tail + 1;
  const unsigned char *end = p + length;
  for (int word = 0; word < first + 2; ++word) {
    while (p != end && is_blank(*p))
      ++p;
    while (p != end && !is_blank(*p) && *p != '\r')
      ++p;
  }
  int tail_length = 0;
  while (p != end && *p != '\r' && tail_length < 126)
    exec_tail[1 + tail_length++] = *p++;
  exec_tail[0] = static_cast<unsigned char>(tail_length);
  exec_tail[1 + tail_length] = '\r';

  uint16_t segment = code_segment();
  exec_block.environment = 0;
  exec_block.tail[0] = offset_of(exec_tail);
  exec_block.tail[1] = segment;
  exec_block.first_fcb[0] = 0x5c;
  exec_block.first_fcb[1] = segment;
  exec_block.second_fcb[0] = 0x6c;
  exec_block.second_fcb[1] = segment;

  // Keep the 64 KB of this program's segment, freeing the rest for the
  // program it runs.
  uint16_t flags;
  uint16_t ax = 0x4a00;
  uint16_t paragraphs = 0x1000;
  __asm__ __volatile__("pushw %%es\n\t"
                       "movw %%cs, %%dx\n\t"
                       "movw %%dx, %%es\n\t"
                       "int $0x21\n\t"
                       "pushfw\n\t"
                       "popw %1\n\t"
                       "popw %%es"
                       : "+a"(ax), "=r"(flags), "+b"(paragraphs)
                       :
                       : "dx", "memory", "cc");
  if (flags & CARRY_FLAG)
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
  uint16_t old_offset;
  uint16_t old_segment;
  __asm__ __volatile__("pushw %%es\n\t"
                       "movw $0x3521, %%ax\n\t"
                       "int $0x21\n\t"
                       "movw %%es, %1\n\t"
                       "popw %%es"
                       : "=b"(old_offset), "=r"(old_segment)
                       :
                       : "ax", "memory", "cc");
  spy_old_vector[0] = old_offset;
  spy_old_vector[1] = old_segment;
  Registers hook = {
      0x2521, 0, 0,
      static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&spy_handler))};
  call_dos(hook);

  run_program();

  force_duplicate(keep.ax, 2);
  close_handle(keep.ax);
  __asm__ __volatile__("pushw %%ds\n\t"
                       "movw %2, %%ds\n\t"
                       "int $0x21\n\t"
                       "popw %%ds"
                       :
                       : "a"(static_cast<uint16_t>(0x2521)), "d"(old_offset),
                         "c"(old_segment)
                       : "memory", "cc");
  if (exec_failed)
    return fail("cannot run the program");

  Registers status = {0x4d00, 0, 0, 0};
  call_dos(status);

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
  return status.ax & 0xff;
}
