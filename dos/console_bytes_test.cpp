// How a typed control byte shows on the DOS console, and on the terminals,
// through the line input.
#include "console_bytes.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_fixture.h"
#include "timed_input.h"

namespace {

std::string rub_out(int columns) {
  std::string left, blanks;
  for (int i = 0; i < columns; ++i) {
    left += "\x1b[1D";
    blanks += " ";
  }
  return left + blanks + left;
}

bool drawn_by_dos(unsigned char byte) { return !dos_console_acts_on(byte); }

// What the screen is given for a byte typed after "1", and how many columns
// that takes (what a Backspace then rubs out). On DOS a byte that the
// console draws as a character of its own is written as it stands; one that
// the console acts on (bell, Tab, Ctrl-Z, ESC) in caret notation. The
// terminals of Linux and Windows get caret notation for every one.
struct Shown {
  std::string written;
  int columns;
};

struct Row {
  int byte;
  Shown dos;
  Shown terminal;
};

const Row ROWS[] = {
    {0x01, {"\x01", 1}, {"^A", 2}},
    {0x02, {"\x02", 1}, {"^B", 2}},
    {0x03, {"", 0}, {"", 0}}, // Ctrl-C: the line ends
    {0x04, {"\x04", 1}, {"^D", 2}},
    {0x05, {"\x05", 1}, {"^E", 2}},
    {0x06, {"\x06", 1}, {"^F", 2}},
    {0x07, {"^G", 2}, {"^G", 2}},
    {0x08, {rub_out(1), 0}, {rub_out(1), 0}}, // Backspace: the 1 goes
    {0x09, {"^I", 2}, {"^I", 2}},
    {0x0a, {"", 0}, {"", 0}}, // neither stored nor shown
    {0x0b, {"", 0}, {"", 0}},
    {0x0c, {" ", 1}, {" ", 1}}, // Ctrl-L: a blank
    {0x0d, {"", 0}, {"", 0}},   // Enter: the line ends
    {0x0e, {"\x0e", 1}, {"^N", 2}},
    {0x0f, {"\x0f", 1}, {"^O", 2}},
    {0x10, {"\x10", 1}, {"^P", 2}},
    {0x11, {"\x11", 1}, {"^Q", 2}},
    {0x12, {"\x12", 1}, {"^R", 2}},
    {0x13, {"\x13", 1}, {"^S", 2}},
    {0x14, {"\x14", 1}, {"^T", 2}},
    {0x15, {"\x15", 1}, {"^U", 2}},
    {0x16, {"\x16", 1}, {"^V", 2}},
    {0x17, {"\x17", 1}, {"^W", 2}},
    {0x18, {"\x18", 1}, {"^X", 2}},
    {0x19, {"\x19", 1}, {"^Y", 2}},
    {0x1a, {"^Z", 2}, {"^Z", 2}},
    {0x1b, {"", 0}, {"", 0}}, // Esc: neither stored nor shown
    {0x1c, {"\x1c", 1}, {"^\\", 2}},
    {0x1d, {"\x1d", 1}, {"^]", 2}},
    {0x1e, {"\x1e", 1}, {"^^", 2}},
    {0x1f, {"\x1f", 1}, {"^_", 2}},
    {0x7f, {"\x7f", 1}, {"^?", 2}},
};

class ControlBytes : public FakeSystemTest {};

TEST_F(ControlBytes, ShownAsTheConsoleDrawsThemAndRubbedOutWhole) {
  for (bool dos : {true, false}) {
    for (const Row &row : ROWS) {
      SCOPED_TRACE((dos ? "DOS, byte " : "terminal, byte ") +
                   std::to_string(row.byte));
      const Shown &shown = dos ? row.dos : row.terminal;
      fake_reset();
      if (dos)
        fake.draws_control_byte = drawn_by_dos;
      fake_type(std::string("1") + static_cast<char>(row.byte));
      std::string before_backspace = "1" + shown.written;
      fake_type("\b\r");
      char line[LINE_CAPACITY];
      int16_t count = read_timed_line(line, 5);
      bool line_ended = row.byte == 3 || row.byte == 13;
      // The Backspace takes the byte, all its columns; after a byte that
      // took none, it takes the 1.
      std::string expected = before_backspace;
      if (!line_ended && row.byte != 8)
        expected += rub_out(shown.columns > 0 ? shown.columns : 1);
      EXPECT_EQ(fake.output, expected);
      // What is left: the 1, after Enter or a stored byte rubbed out.
      bool one_left =
          row.byte == 13 || (!line_ended && row.byte != 8 && shown.columns > 0);
      EXPECT_EQ(std::string(line, count), one_left ? "1" : "");
    }
  }
}

// The bytes 20h to 7Eh are text: the console draws every one.
TEST(DosConsoleBytes, TextIsNeverActedOn) {
  for (int byte = 0x20; byte < 0x7f; ++byte)
    EXPECT_FALSE(dos_console_acts_on(static_cast<unsigned char>(byte))) << byte;
}

} // namespace
