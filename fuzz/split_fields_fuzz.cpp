// split_fields over any line, separator and field rooms: each field stays
// within its room and zero-terminated, and the fields are the line's pieces
// in order.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_check.h"
#include "timed_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  // The commands cut at '-' and ':'; any other byte but zero works the same.
  uint8_t chosen = input.take();
  char separator = chosen < 0x80 ? '-'
                   : chosen < 0xc0
                       ? ':'
                       : static_cast<char>(chosen == 0xc0 ? 1 : chosen);
  int rooms[3];
  for (int &room : rooms)
    room = input.take() % 10;
  std::string line(reinterpret_cast<const char *>(input.data), input.size);
  line = line.substr(0, line.find('\0'));
  std::unique_ptr<char[]> line_copy(new char[line.size() + 1]);
  std::memcpy(line_copy.get(), line.c_str(), line.size() + 1);

  // Each field exactly its room and a zero, so that a write beyond is caught.
  std::unique_ptr<char[]> texts[3];
  FieldText fields[3];
  for (int i = 0; i < 3; ++i) {
    texts[i].reset(new char[rooms[i] + 1]);
    std::memset(texts[i].get(), 0x55, rooms[i] + 1);
    fields[i] = {texts[i].get(), rooms[i]};
  }
  bool fits = split_fields(line_copy.get(), separator, fields);

  std::string piece[3];
  for (int i = 0; i < 3; ++i) {
    const char *text = texts[i].get();
    size_t length = strnlen(text, rooms[i] + 1);
    FUZZ_CHECK(length <= static_cast<size_t>(rooms[i]));
    piece[i].assign(text, length);
  }
  FUZZ_CHECK(piece[0].find(separator) == std::string::npos);
  FUZZ_CHECK(piece[1].find(separator) == std::string::npos);
  if (line.size() <=
      static_cast<size_t>(std::min({rooms[0], rooms[1], rooms[2]})))
    FUZZ_CHECK(fits);
  if (!fits)
    return 0;
  // The line is: separators, the first piece, then (when there is more) a
  // separator, separators, the second piece, then (when there is more) a
  // separator and the third piece to the end.
  size_t at = line.find_first_not_of(separator);
  if (at == std::string::npos)
    at = line.size();
  FUZZ_CHECK(line.compare(at, piece[0].size(), piece[0]) == 0);
  at += piece[0].size();
  if (at == line.size()) {
    FUZZ_CHECK(piece[1].empty() && piece[2].empty());
    return 0;
  }
  FUZZ_CHECK(line[at] == separator);
  at = line.find_first_not_of(separator, at);
  if (at == std::string::npos)
    at = line.size();
  FUZZ_CHECK(line.compare(at, piece[1].size(), piece[1]) == 0);
  at += piece[1].size();
  if (at == line.size()) {
    FUZZ_CHECK(piece[2].empty());
    return 0;
  }
  FUZZ_CHECK(line[at] == separator);
  FUZZ_CHECK(line.substr(at + 1) == piece[2]);
  return 0;
}
