// A preload library for the end-to-end tests: the program's terminal, a
// pseudo-terminal, answers the Linux virtual console's requests as a
// virtual console would, and every font or Unicode map the program reads or
// sets is recorded, one line each, in the file FAKE_VT_RECORD:
//
//   got font WIDTHxHEIGHT COUNT SUM      the console's font, read
//   got map COUNT SUM                    its Unicode map, read
//   font WIDTHxHEIGHT COUNT SUM          a font set
//   map COUNT SUM                        a Unicode map set (after clearing)
//
// SUM is a checksum of the glyphs' rows or of the map's pairs. With
// FAKE_VT=console the requests are answered; FAKE_VT=refuse answers them
// as a console that the program may not change does (EPERM on every set);
// unset, the requests go to the real terminal, which is no console.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/kd.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The console's own font: 256 glyphs of 8x16, each row its glyph's number.
const unsigned FOUND_COUNT = 256;
unsigned char found_glyph_row(unsigned glyph, unsigned row) {
  return static_cast<unsigned char>(row < 16 ? glyph ^ row : 0);
}
// Its map: each of the glyphs at the code of its own number, and a second
// code for "A".
const unsigned FOUND_MAP_COUNT = FOUND_COUNT + 1;
struct unipair found_pair(unsigned i) {
  if (i == FOUND_COUNT)
    return {0x391, 0x41}; // Greek capital alpha drawn as A
  return {static_cast<unsigned short>(i), static_cast<unsigned short>(i)};
}

unsigned long checksum(const unsigned char *bytes, size_t count) {
  unsigned long sum = 2166136261u;
  for (size_t i = 0; i < count; ++i)
    sum = (sum ^ bytes[i]) * 16777619u % 4294967296u;
  return sum;
}

void record(const char *line) {
  const char *path = getenv("FAKE_VT_RECORD");
  if (path == nullptr)
    return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0)
    return;
  ssize_t ignored = write(fd, line, strlen(line));
  (void)ignored;
  close(fd);
}

unsigned long font_sum(const struct console_font_op &font) {
  return checksum(font.data, static_cast<size_t>((font.width + 7) / 8) * 32 *
                                 font.charcount);
}

unsigned long map_sum(const struct unimapdesc &map) {
  return checksum(reinterpret_cast<const unsigned char *>(map.entries),
                  map.entry_ct * sizeof(struct unipair));
}

int fail(int error) {
  errno = error;
  return -1;
}

int fake_console(unsigned long request, void *argument, bool refuse) {
  char line[96];
  if (request == KDGKBTYPE) {
    *static_cast<char *>(argument) = KB_101;
    return 0;
  }
  if (request == KDFONTOP) {
    auto *font = static_cast<struct console_font_op *>(argument);
    if (font->op == KD_FONT_OP_GET) {
      if (font->width < 8 || font->height < 16 || font->charcount < FOUND_COUNT)
        return fail(ENOSPC);
      font->width = 8;
      font->height = 16;
      font->charcount = FOUND_COUNT;
      for (unsigned glyph = 0; glyph < FOUND_COUNT; ++glyph)
        for (unsigned row = 0; row < 32; ++row)
          font->data[glyph * 32 + row] = found_glyph_row(glyph, row);
      snprintf(line, sizeof line, "got font 8x16 %u %lu\n", FOUND_COUNT,
               font_sum(*font));
      record(line);
      return 0;
    }
    if (font->op == KD_FONT_OP_SET) {
      if (refuse)
        return fail(EPERM);
      snprintf(line, sizeof line, "font %ux%u %u %lu\n", font->width,
               font->height, font->charcount, font_sum(*font));
      record(line);
      return 0;
    }
    return fail(EINVAL);
  }
  if (request == GIO_UNIMAP) {
    auto *map = static_cast<struct unimapdesc *>(argument);
    unsigned room = map->entry_ct;
    map->entry_ct = FOUND_MAP_COUNT;
    if (room < FOUND_MAP_COUNT)
      return fail(ENOMEM);
    for (unsigned i = 0; i < FOUND_MAP_COUNT; ++i)
      map->entries[i] = found_pair(i);
    snprintf(line, sizeof line, "got map %u %lu\n", FOUND_MAP_COUNT,
             map_sum(*map));
    record(line);
    return 0;
  }
  if (request == PIO_UNIMAPCLR)
    return refuse ? fail(EPERM) : 0;
  if (request == PIO_UNIMAP) {
    if (refuse)
      return fail(EPERM);
    auto *map = static_cast<struct unimapdesc *>(argument);
    snprintf(line, sizeof line, "map %u %lu\n", map->entry_ct, map_sum(*map));
    record(line);
    return 0;
  }
  return -2; // not a console's request
}

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void *argument = va_arg(arguments, void *);
  va_end(arguments);
  const char *mode = getenv("FAKE_VT");
  if (mode != nullptr && isatty(fd)) {
    int result = fake_console(request, argument, strcmp(mode, "refuse") == 0);
    if (result != -2)
      return result;
  }
  static auto real = reinterpret_cast<int (*)(int, unsigned long, ...)>(
      dlsym(RTLD_NEXT, "ioctl"));
  return real(fd, request, argument);
}
