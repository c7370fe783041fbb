/* A DOS .com program. DOS loads the file at offset 100h of one segment,
   after the 256-byte program segment prefix (PSP), with CS = DS = ES = SS,
   and starts it at its first byte. Code, data, the zeroed data and the
   stack all share that one 64 KB segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The command tail in the PSP: its length, then the text. */
dos_command_tail = 0x80;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.* .data.rel.ro .data.rel.ro.*) }
  .data : { *(.data .data.*) }
  /* Nothing runs static constructors here, and nothing is relocated at
     run time: these stay empty. */
  .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
  .got : { *(.got .got.plt .igot.plt .iplt) }
  .rel : { *(.rel.*) }
  .bss (NOLOAD) : {
    dos_bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    dos_bss_end = .;
  }
  /* The stack grows down from the top of the segment to here at most. */
  dos_stack_floor = dos_bss_end + 0x800;

  /DISCARD/ : {
    *(.comment)
    *(.note .note.*)
    *(.eh_frame .eh_frame_hdr)
    *(.fini_array .fini_array.* .dtors .dtors.*)
  }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors would not run")
ASSERT(SIZEOF(.got) == 0 && SIZEOF(.rel) == 0, "the program needs relocating")
ASSERT(dos_stack_floor <= 0xFF00, "the program does not fit in one 64 KB segment")
