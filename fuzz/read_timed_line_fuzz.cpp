// read_timed_line over any keys and pauses: the line always ends in a zero
// right after its count of characters, the count stays within 0 to 39 and
// the buffer is never written beyond.
#include <cstring>
#include <memory>

#include "fake_session.h"
#include "fake_system_services.h"
#include "timed_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  int16_t limit = static_cast<int16_t>(1 + input.take() % 12);
  script_fake_session(input);
  // Exactly the caller's buffer, so that a write beyond is caught.
  std::unique_ptr<char[]> line(new char[LINE_CAPACITY]);
  std::memset(line.get(), 0x55, LINE_CAPACITY);

  int16_t count = read_timed_line(line.get(), limit);

  FUZZ_CHECK(count >= 0 && count <= LINE_CAPACITY - 1);
  FUZZ_CHECK(line[count] == 0);
  FUZZ_CHECK(std::strlen(line.get()) == static_cast<size_t>(count));
  FUZZ_CHECK(fake.flushes == 1);
  FUZZ_CHECK(fake.polls <= poll_bound(size));
  // Nothing typed: the limit ran out, the line is empty, and it
  // ended in the second the limit ran out.
  bool any_key = false;
  for (const FakeEvent &event : fake.script)
    any_key = any_key || event.key > 0;
  if (!any_key) {
    FUZZ_CHECK(count == 0);
    FUZZ_CHECK(fake.now_ms / 1000 == limit);
  }
  return 0;
}
