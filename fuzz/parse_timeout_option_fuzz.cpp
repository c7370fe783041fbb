// parse_timeout_option over any arguments: the limit is always at least one
// second, and a plain "/N" or "-N" gives N.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "timed_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The arguments are the input cut at its zero bytes, at most four of them.
  std::vector<std::unique_ptr<char[]>> texts;
  std::vector<char *> arguments;
  size_t begin = 0;
  while (begin < size && texts.size() < 4) {
    const void *zero = std::memchr(data + begin, 0, size - begin);
    size_t end =
        zero == nullptr
            ? size
            : static_cast<size_t>(static_cast<const uint8_t *>(zero) - data);
    texts.emplace_back(new char[end - begin + 1]);
    std::memcpy(texts.back().get(), data + begin, end - begin);
    texts.back()[end - begin] = 0;
    arguments.push_back(texts.back().get());
    begin = end + 1;
  }
  int count = static_cast<int>(arguments.size());
  arguments.push_back(nullptr);
  int16_t limit = parse_timeout_option(count, arguments.data());

  FUZZ_CHECK(limit >= 1);
  if (count == 0 || (arguments[0][0] != '/' && arguments[0][0] != '-')) {
    FUZZ_CHECK(limit == DEFAULT_TIMEOUT_SECONDS);
    return 0;
  }
  std::string digits = arguments[0] + 1;
  if (!digits.empty() && digits.size() <= 5 &&
      digits.find_first_not_of("0123456789") == std::string::npos) {
    long n = std::stol(digits);
    if (n >= 1 && n <= 32767)
      FUZZ_CHECK(limit == n);
    if (n == 0)
      FUZZ_CHECK(limit == DEFAULT_TIMEOUT_SECONDS);
  }
  return 0;
}
