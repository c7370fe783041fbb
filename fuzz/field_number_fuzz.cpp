// field_number over any text: it reads nothing past the terminating zero and
// gives the lenient decimal value modulo 65536.
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "timed_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Exactly the text and its zero, so that a read beyond is caught.
  std::unique_ptr<char[]> text(new char[size + 1]);
  std::memcpy(text.get(), data, size);
  text[size] = 0;
  int16_t value = field_number(text.get());

  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.get());
  while (*p == ' ' || *p == '\t')
    ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-')
    ++p;
  unsigned long expected = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    expected = (expected * 10 + (*p - '0')) % 65536;
  if (negative)
    expected = (65536 - expected) % 65536;
  FUZZ_CHECK(static_cast<uint16_t>(value) == expected);
  return 0;
}
