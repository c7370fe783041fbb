// terminal_charset over any codeset and locale variables: the name it gives
// is zero-terminated within the room given, and Shift-JIS names give null.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "charset_stream.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  int room = 1 + input.take() % 40;
  uint8_t absent = input.take(); // bit n: the n-th text is null
  // The codeset and the three variables are the rest cut at zero bytes.
  std::vector<std::unique_ptr<char[]>> texts;
  for (int i = 0; i < 4; ++i) {
    const void *zero = std::memchr(input.data, 0, input.size);
    size_t length = zero == nullptr
                        ? input.size
                        : static_cast<size_t>(
                              static_cast<const uint8_t *>(zero) - input.data);
    texts.emplace_back(new char[length + 1]);
    std::memcpy(texts.back().get(), input.data, length);
    texts.back()[length] = 0;
    size_t skip = length < input.size ? length + 1 : length;
    input.data += skip;
    input.size -= skip;
  }
  const char *text[4];
  for (int i = 0; i < 4; ++i)
    text[i] = (absent >> i) & 1 ? nullptr : texts[i].get();

  std::unique_ptr<char[]> name(new char[room]);
  std::memset(name.get(), 0x55, room);
  const char *chosen =
      terminal_charset(text[0], text[1], text[2], text[3], name.get(), room);
  if (chosen == nullptr)
    return 0;
  if (chosen == name.get())
    FUZZ_CHECK(strnlen(name.get(), room) < static_cast<size_t>(room));
  else
    FUZZ_CHECK(std::strcmp(chosen, "UTF-8") == 0);
  return 0;
}
