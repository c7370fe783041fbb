#include "text_format.h"

#include <stdarg.h>

namespace {

struct Output {
  char *out;
  int capacity;
  int length;
};

void put(Output &o, char c) {
  if (o.length < o.capacity - 1)
    o.out[o.length++] = c;
}

void put_number(Output &o, int value, int width) {
  char digits[12];
  int n = 0;
  // Work on the negative side, which holds every int including INT_MIN.
  int rest = value < 0 ? value : -value;
  do {
    digits[n++] = static_cast<char>('0' - rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (value < 0)
    digits[n++] = '-';
  for (int pad = width - n; pad > 0; --pad)
    put(o, ' ');
  while (n > 0)
    put(o, digits[--n]);
}

} // namespace

int format_text(char *out, int capacity, const char *format, ...) {
  if (capacity < 1)
    return 0;
  Output o = {out, capacity, 0};
  va_list values;
  va_start(values, format);
  // The analyzer loses the va_start above inside this loop.
  // NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
  for (const char *f = format; *f != 0; ++f) {
    if (*f != '%') {
      put(o, *f);
      continue;
    }
    int width = 0;
    while (f[1] >= '0' && f[1] <= '9')
      width = width * 10 + (*++f - '0');
    switch (*++f) {
    case 'd':
      put_number(o, va_arg(values, int), width);
      break;
    case 's':
      for (const char *s = va_arg(values, const char *); *s != 0; ++s)
        put(o, *s);
      break;
    case 'c':
      put(o, static_cast<char>(va_arg(values, int)));
      break;
    case '%':
      put(o, '%');
      break;
    default: // an unknown conversion, or the format ends after its '%'
      --f;
      put(o, '%');
      break;
    }
  }
  // NOLINTEND(clang-analyzer-valist.Uninitialized)
  va_end(values);
  o.out[o.length] = 0;
  return o.length;
}
