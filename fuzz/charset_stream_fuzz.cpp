// The byte-at-a-time charset conversion over any bytes, in each direction the
// console uses: it writes only within the room it is given, keeps its pending
// bytes within bounds, passes ASCII through, and what it gives out of a
// conversion to Shift-JIS is well-formed Shift-JIS.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "charset_stream.h"
#include "fuzz_check.h"

namespace {

struct Direction {
  const char *to; // null: bytes pass as they stand
  const char *from;
};

const Direction DIRECTIONS[] = {
    {"CP932", "UTF-8"},  // keys from a UTF-8 terminal
    {"UTF-8", "CP932"},  // the commands' texts to a UTF-8 terminal
    {"CP932", "EUC-JP"}, // keys from an EUC-JP terminal
    {"EUC-JP", "CP932"}, // texts to an EUC-JP terminal
    {nullptr, "CP932"},  // a Shift-JIS terminal
};

// Opening a converter takes far longer than a run: each direction's stream
// is opened once and reset for every input, as the console does between
// characters given up half way.
CharsetStream &stream_for(size_t direction) {
  static CharsetStream streams[std::size(DIRECTIONS)];
  static bool opened[std::size(DIRECTIONS)];
  CharsetStream &stream = streams[direction];
  if (!opened[direction]) {
    FUZZ_CHECK(open_charset_stream(stream, DIRECTIONS[direction].to,
                                   DIRECTIONS[direction].from));
    opened[direction] = true;
  }
  reset_charset_stream(stream);
  return stream;
}

// Whether text converts from Shift-JIS without a malformed or cut sequence.
bool is_whole_shift_jis(const std::string &text) {
  static iconv_t check = iconv_open("UTF-8", "CP932");
  FUZZ_CHECK(reinterpret_cast<intptr_t>(check) != -1);
  iconv(check, nullptr, nullptr, nullptr, nullptr);
  std::string in = text;
  std::string out(text.size() * 4 + 4, '\0');
  char *in_at = in.data();
  size_t in_left = in.size();
  char *out_at = out.data();
  size_t out_left = out.size();
  size_t done = iconv(check, &in_at, &in_left, &out_at, &out_left);
  return done != static_cast<size_t>(-1) && in_left == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  size_t chosen = input.take() % std::size(DIRECTIONS);
  const Direction &direction = DIRECTIONS[chosen];
  CharsetStream &stream = stream_for(chosen);

  // Exactly the room promised, so that a write beyond is caught.
  std::unique_ptr<char[]> out(new char[CHARSET_OUTPUT_ROOM]);
  std::string converted;
  while (input.size > 0) {
    uint8_t byte = input.take();
    // A zero byte here stands for a character given up half way.
    if (byte == 0 && input.size > 0 && input.data[0] == 0) {
      input.take();
      reset_charset_stream(stream);
      FUZZ_CHECK(stream.pending_count == 0);
      continue;
    }
    bool nothing_pending = stream.pending_count == 0;
    int count = feed_charset_stream(stream, byte, out.get());
    FUZZ_CHECK(count >= 0 && count <= CHARSET_OUTPUT_ROOM);
    FUZZ_CHECK(stream.pending_count >= 0 &&
               stream.pending_count <= static_cast<int>(sizeof stream.pending));
    if (direction.to == nullptr)
      FUZZ_CHECK(count == 1 && static_cast<uint8_t>(out[0]) == byte);
    if (nothing_pending && byte < 0x80)
      FUZZ_CHECK(count == 1 && static_cast<uint8_t>(out[0]) == byte);
    converted.append(out.get(), static_cast<size_t>(count));
  }
  if (direction.to != nullptr && std::strcmp(direction.to, "CP932") == 0)
    FUZZ_CHECK(is_whole_shift_jis(converted));
  return 0;
}
