// What the fuzz targets share: a check that stops the run on a broken
// promise, and the fuzz input read as a stream of bytes.
#ifndef FUZZ_CHECK_H
#define FUZZ_CHECK_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Stops with a message, so that libFuzzer keeps the input as a crash and the
// corpus replay fails.
#define FUZZ_CHECK(condition)                                                  \
  do {                                                                         \
    if (!(condition)) {                                                        \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__,    \
                   #condition);                                                \
      std::abort();                                                            \
    }                                                                          \
  } while (false)

// The fuzz input taken from the front; 0 once it runs out.
struct FuzzBytes {
  const uint8_t *data;
  size_t size;

  uint8_t take() {
    if (size == 0)
      return 0;
    --size;
    return *data++;
  }
};

#endif
