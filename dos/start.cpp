// The start of a DOS .com program. DOS has loaded it at offset 100h of one
// segment (CS = DS = ES = SS) with the stack at the top of that segment.
// The start-up clears the zeroed data, cuts the command tail of the program
// segment prefix into arguments, calls main and ends the program with
// function 4Ch and main's value as the exit status.
//
// g++ -m16 makes 32-bit code that runs in real mode (operand and address
// size prefixes), so it addresses the stack through ESP: the start-up
// clears the upper half of ESP, which DOS leaves undefined.

#ifndef DOS_PROGRAM_NAME
#error "DOS_PROGRAM_NAME must give the program's name"
#endif

int main(int argc, char **argv);

namespace {

// A command tail holds at most 127 characters, so at most 64 arguments
// separated by blanks, and their texts with a zero after each fit in 256
// bytes.
const int TAIL_CAPACITY = 127;
const int MAX_ARGUMENTS = 64;

char program_name[] = DOS_PROGRAM_NAME;
char argument_text[2 * (TAIL_CAPACITY + 1)];

bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

} // namespace

extern "C" {

// The command tail in the program segment prefix (placed by dos/com.ld):
// its length, then the text, usually ended by a carriage return.
extern const unsigned char dos_command_tail[TAIL_CAPACITY + 1];

// argv for main: the program's name, the arguments and a null pointer.
char *dos_argument_list[1 + MAX_ARGUMENTS + 1];

// Cuts the command tail into arguments at blanks and tabs. A stretch in
// double quotes is part of one argument, blanks and all, and the quotes
// themselves are dropped. Gives argc.
int dos_cut_command_tail() {
  int length = dos_command_tail[0];
  if (length > TAIL_CAPACITY)
    length = TAIL_CAPACITY;
  const unsigned char *p = dos_command_tail + 1;
  const unsigned char *end = p + length;
  char *out = argument_text;
  int count = 0;
  dos_argument_list[count++] = program_name;
  for (;;) {
    while (p != end && is_blank(*p))
      ++p;
    if (p == end || *p == '\r')
      break;
    dos_argument_list[count++] = out;
    bool quoted = false;
    for (; p != end && *p != '\r' && (quoted || !is_blank(*p)); ++p) {
      if (*p == '"')
        quoted = !quoted;
      else
        *out++ = static_cast<char>(*p);
    }
    *out++ = 0;
  }
  dos_argument_list[count] = nullptr;
  return count;
}
}

__asm__(".section .text.start,\"ax\",@progbits\n"
        ".globl _start\n"
        "_start:\n"
        "  cld\n"
        // A 386 or later, where the flag NT (bit 14) can be changed in real
        // mode: an 8086 keeps bits 12 to 15 set and a 286 keeps them clear.
        // Until this is known only 8086 instructions run.
        "  pushfw\n"
        "  popw %ax\n"
        "  movw %ax, %cx\n"
        "  xorw $0x4000, %ax\n"
        "  pushw %ax\n"
        "  popfw\n"
        "  pushfw\n"
        "  popw %ax\n"
        "  pushw %cx\n"
        "  popfw\n"
        "  xorw %cx, %ax\n"
        "  movw $dos_no_386, %dx\n"
        "  testw $0x4000, %ax\n"
        "  jz 1f\n"
        "  movzwl %sp, %esp\n"
        // Too little memory for the zeroed data and a stack: say so and end.
        "  movw $dos_no_memory, %dx\n"
        "  cmpw $dos_stack_floor, %sp\n"
        "  jb 1f\n"
        "  movw $dos_bss_start, %di\n"
        "  movw $dos_bss_end, %cx\n"
        "  subw %di, %cx\n"
        "  xorb %al, %al\n"
        "  rep stosb\n"
        "  calll dos_cut_command_tail\n"
        "  pushl $dos_argument_list\n"
        "  pushl %eax\n"
        "  calll main\n"
        "  movb $0x4c, %ah\n"
        "  int $0x21\n"
        "1:\n"
        "  movb $0x09, %ah\n"
        "  int $0x21\n"
        "  movw $0x4c01, %ax\n"
        "  int $0x21\n"
        "dos_no_memory:\n"
        "  .ascii \"Not enough memory\\r\\n$\"\n"
        "dos_no_386:\n"
        "  .ascii \"This program needs a 386 or later\\r\\n$\"\n"
        ".text\n");
