// The memory routines that g++ calls for block copies and fills even in a
// freestanding build. There is no C library under DOS, so they are ours:
// the 386 string instructions over ES:DI and DS:SI, which are the same
// segment in a .com program. This file is built with
// -fno-tree-loop-distribute-patterns, so that no loop here turns into a
// call of the routine itself.
#include <stddef.h>

extern "C" {

void *memset(void *destination, int value, size_t count) {
  void *d = destination;
  __asm__ __volatile__("rep stosb"
                       : "+D"(d), "+c"(count)
                       : "a"(value)
                       : "memory");
  return destination;
}

void *memcpy(void *destination, const void *source, size_t count) {
  void *d = destination;
  __asm__ __volatile__("rep movsb"
                       : "+D"(d), "+S"(source), "+c"(count)
                       :
                       : "memory");
  return destination;
}

void *memmove(void *destination, const void *source, size_t count) {
  if (destination <= source || count == 0)
    return memcpy(destination, source, count);
  // Overlapping with the destination above the source: copy backwards.
  char *d = static_cast<char *>(destination) + count - 1;
  const char *s = static_cast<const char *>(source) + count - 1;
  __asm__ __volatile__("std\n\t"
                       "rep movsb\n\t"
                       "cld"
                       : "+D"(d), "+S"(s), "+c"(count)
                       :
                       : "memory");
  return destination;
}
}
