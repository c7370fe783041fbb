// The parts of dos_tool.h that the tools running another program share.
#include "dos_tool.h"

// Lets a tool start another DOS program and learn how it ended. The memory beyond the tool's own
// segment has to be given back with keep_own_segment before run_program, and child_status is read
// after it. tail_after_words cuts the child's command tail out of the tool's own. run_program
// passes its request to the assembly routine through globals, so one call must end before the next
// begins.
extern "C" const unsigned char dos_command_tail[128];

namespace {

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

} // namespace

extern "C" {

// For the EXEC call.
struct ExecBlock {
  uint16_t environment; // 0: a copy of ours
  uint16_t tail[2];     // far pointers: offset, segment
  uint16_t first_fcb[2];
  uint16_t second_fcb[2];
};
// These have C linkage because the assembly names them directly. It reaches those it uses after
// the interrupt through CS, the one segment register still known then.
ExecBlock exec_block;
const char *exec_program;
uint16_t exec_result;
uint8_t exec_failed;
uint32_t exec_saved_esp;

// SS is reloaded from CS, and interrupts stay off until ESP matches it, so that none can push onto
// a half-switched stack.
void exec_program_now();
}

// EXEC (4B00h) of exec_program with exec_block. DOS 2 kept no register
// over it, so all of them, and the stack, are put back.
__asm__(".text\n"
        "exec_program_now:\n"
        "  pushal\n"
        "  pushw %ds\n"
        "  pushw %es\n"
        "  movl %esp, %cs:exec_saved_esp\n"
        "  movw %cs:exec_program, %dx\n"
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

uint16_t code_segment() {
  uint16_t segment;
  __asm__("movw %%cs, %0" : "=r"(segment));
  return segment;
}

void get_vector(uint8_t number, uint16_t (&vector)[2]) {
  uint16_t offset;
  uint16_t segment;
  // DOS returns the segment in ES, which the compiler expects unchanged, so it is saved around the
  // call.
  __asm__ __volatile__("pushw %%es\n\t"
                       "int $0x21\n\t"
                       "movw %%es, %1\n\t"
                       "popw %%es"
                       : "=b"(offset), "=r"(segment)
                       : "a"(static_cast<uint16_t>(0x3500 | number))
                       : "memory", "cc");
  vector[0] = offset;
  vector[1] = segment;
}

void set_vector(uint8_t number, uint16_t offset, uint16_t segment) {
  __asm__ __volatile__("pushw %%ds\n\t"
                       "movw %2, %%ds\n\t"
                       "int $0x21\n\t"
                       "popw %%ds"
                       :
                       : "a"(static_cast<uint16_t>(0x2500 | number)),
                         "d"(offset), "r"(segment)
                       : "memory", "cc");
}

bool keep_own_segment() {
  uint16_t flags;
  uint16_t ax = 0x4a00;
  // Counted in paragraphs of 16 bytes: 0x1000 * 16 is 64 KB.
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
  return (flags & CARRY_FLAG) == 0;
}

// The blank after the last skipped word stays: with words = 1, " 5 PROG A" gives " PROG A", length
// 7.
void tail_after_words(int words, unsigned char (&tail)[128]) {
  int length = dos_command_tail[0] > 127 ? 127 : dos_command_tail[0];
  const unsigned char *p = dos_command_tail + 1;
  const unsigned char *end = p + length;
  for (int word = 0; word < words; ++word) {
    while (p != end && is_blank(*p))
      ++p;
    while (p != end && !is_blank(*p) && *p != '\r')
      ++p;
  }
  int tail_length = 0;
  // At most 126 characters, so that the length byte and the carriage return still fit in 128.
  while (p != end && *p != '\r' && tail_length < 126)
    tail[1 + tail_length++] = *p++;
  tail[0] = static_cast<unsigned char>(tail_length);
  tail[1 + tail_length] = '\r';
}

bool run_program(const char *program, const unsigned char *tail) {
  uint16_t segment = code_segment();
  exec_program = program;
  exec_block.environment = 0;
  exec_block.tail[0] = offset_of(tail);
  exec_block.tail[1] = segment;
  // Offsets of the two default control blocks in the program segment prefix, which therefore must
  // lie at the start of this segment.
  exec_block.first_fcb[0] = 0x5c;
  exec_block.first_fcb[1] = segment;
  exec_block.second_fcb[0] = 0x6c;
  exec_block.second_fcb[1] = segment;
  exec_program_now();
  return !exec_failed;
}

uint8_t child_status() {
  Registers status = {0x4d00, 0, 0, 0};
  call_dos(status);
  // AL holds the exit code; the cast drops AH, the way the child ended. DOS gives this only once
  // per child.
  return static_cast<uint8_t>(status.ax);
}

void force_duplicate(uint16_t from, uint16_t to) {
  // DOS closes `to` first if it is open.
  Registers r = {0x4600, from, to, 0};
  call_dos(r);
}

void close_handle(uint16_t handle) {
  Registers r = {0x3e00, handle, 0, 0};
  call_dos(r);
}
