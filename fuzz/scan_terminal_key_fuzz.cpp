// scan_terminal_key over any bytes from a terminal: it reads only the bytes
// it is given, always decides once no more are coming, decides the same way
// once it has decided, and so never stalls a stream of keys.
#include <cstring>
#include <memory>

#include "fuzz_check.h"
#include "terminal_keys.h"

namespace {

KeyScan scan(const uint8_t *bytes, size_t length, bool complete,
             unsigned char erase, unsigned char kill) {
  // Exactly the bytes given, so that a read beyond is caught.
  std::unique_ptr<unsigned char[]> copy(new unsigned char[length]);
  std::memcpy(copy.get(), bytes, length);
  KeyScan result = scan_terminal_key(copy.get(), static_cast<int>(length),
                                     complete, erase, kill);
  FUZZ_CHECK(result.consumed >= 0 &&
             result.consumed <= static_cast<int>(length));
  FUZZ_CHECK(result.key == KEY_DROPPED || result.key == KEY_KILL ||
             (result.key >= 0 && result.key <= 255));
  if (complete)
    FUZZ_CHECK(result.consumed >= 1);
  return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  // 0x7f and 8 are the usual erase characters; 0 means none is set.
  uint8_t chosen = input.take();
  unsigned char erase = chosen < 0x40 ? 0x7f : chosen < 0x80 ? 0 : chosen;
  // Ctrl-U is the usual kill character.
  chosen = input.take();
  unsigned char kill = chosen < 0x40 ? 0x15 : chosen < 0x80 ? 0 : chosen;
  const uint8_t *bytes = input.data;
  size_t length = input.size;

  // The stream scanned from start to end as the console layer does.
  for (size_t at = 0; at < length;) {
    size_t rest = length - at;
    KeyScan whole = scan(bytes + at, rest, true, erase, kill);
    if (bytes[at] == erase && erase != 0)
      FUZZ_CHECK(whole.consumed == 1 && whole.key == 8);
    else if (bytes[at] == kill && kill != 0)
      FUZZ_CHECK(whole.consumed == 1 && whole.key == KEY_KILL);
    else if (bytes[at] != 27)
      FUZZ_CHECK(whole.consumed == 1 && whole.key == bytes[at]);
    // A decision taken on the first bytes holds when more have come.
    for (size_t prefix = 1; prefix <= rest && prefix <= 12; ++prefix) {
      KeyScan early = scan(bytes + at, prefix, false, erase, kill);
      if (early.consumed == 0)
        continue;
      KeyScan later = scan(bytes + at, rest, false, erase, kill);
      FUZZ_CHECK(later.consumed == early.consumed && later.key == early.key);
      FUZZ_CHECK(whole.consumed == early.consumed && whole.key == early.key);
      break;
    }
    at += static_cast<size_t>(whole.consumed);
  }
  return 0;
}
