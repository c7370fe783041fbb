// read_timed_line over any keys and pauses: the line always ends in a zero
// right after its count of characters, the count stays within 0 to 39 and
// the buffer is never written beyond. The echo, replayed on a model screen,
// shows exactly the line that was given back, and holds no raw control
// byte.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fake_session.h"
#include "fake_system_services.h"
#include "timed_input.h"

namespace {

// The right half of a double-byte character; no text written is one.
const std::string RIGHT_HALF = "\x01";

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A line of a terminal without an edge: a double-byte character takes two
// columns, a blank written over either half blanks the whole character, and
// ESC [1D moves one column left.
struct ModelScreen {
  std::vector<std::string> cells; // "" blank, or RIGHT_HALF
  size_t cursor = 0;

  void put(const std::string &character, size_t columns) {
    if (cells.size() < cursor + columns + 1)
      cells.resize(cursor + columns + 1);
    for (size_t at = cursor; at < cursor + columns; ++at) {
      if (cells[at] == RIGHT_HALF)
        cells[at - 1] = "";
      if (cells[at] != "" && cells[at] != RIGHT_HALF && cells[at].size() == 2)
        cells[at + 1] = "";
      cells[at] = "";
    }
    cells[cursor] = character == " " ? "" : character;
    if (columns == 2)
      cells[cursor + 1] = RIGHT_HALF;
    cursor += columns;
  }

  void replay(const std::string &output) {
    for (size_t i = 0; i < output.size();) {
      unsigned char c = static_cast<unsigned char>(output[i]);
      if (output.compare(i, 4, "\x1b[1D") == 0) {
        FUZZ_CHECK(cursor > 0);
        --cursor;
        i += 4;
        continue;
      }
      FUZZ_CHECK(!is_control(c));
      size_t length = is_lead_byte(c) && i + 1 < output.size() ? 2 : 1;
      put(output.substr(i, length), length);
      i += length;
    }
  }

  // The text left of the cursor; right of it nothing may stand.
  std::string shown() const {
    std::string text;
    for (size_t at = 0; at < cells.size(); ++at) {
      if (at >= cursor)
        FUZZ_CHECK(cells[at] == "");
      else if (cells[at] != RIGHT_HALF)
        text += cells[at] == "" ? " " : cells[at];
    }
    return text;
  }
};

// The line as the screen should show it.
std::string as_shown(const char *line, int16_t count) {
  std::string text;
  for (int16_t i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (is_control(c)) {
      text += '^';
      text += static_cast<char>(c ^ 0x40);
    } else if (is_lead_byte(c)) {
      FUZZ_CHECK(i + 1 < count); // never half a character
      text.append(line + i, 2);
      ++i;
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

} // namespace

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
  ModelScreen screen;
  screen.replay(fake.output);
  // A line given back was ended by Enter: the screen shows it as it is.
  if (count > 0)
    FUZZ_CHECK(screen.shown() == as_shown(line.get(), count));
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
