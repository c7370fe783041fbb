/*
 * Feeds literal byte strings to scan_terminal_key and find_cursor_report and compares what comes
 * back; no state is shared between the tests. Most key tests go through the keys helper, which
 * scans a whole burst with complete set, so that no escape is left waiting. The waiting itself is
 * tested by calling the scanner with complete false and looking at consumed alone. Cursor reports
 * are tested both as something to find and as something the key scan must drop.
 */
#include "terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The keys the line input gets from bytes that arrive together.
std::vector<int> keys(const std::string &bytes, unsigned char erase = 127,
                      unsigned char kill = 21) {
  std::vector<int> result;
  auto data = reinterpret_cast<const unsigned char *>(bytes.data());
  int length = static_cast<int>(bytes.size());
  for (int at = 0; at < length;) {
    KeyScan scan = scan_terminal_key(data + at, length - at, true, erase, kill);
    EXPECT_GT(scan.consumed, 0);
    // EXPECT_GT does not end the test, and a scan that takes nothing would keep this loop at the
    // same byte forever.
    if (scan.consumed <= 0)
      break;
    at += scan.consumed;
    // KEY_KILL is negative too but must reach the result, so only KEY_DROPPED is left out.
    if (scan.key != KEY_DROPPED)
      result.push_back(scan.key);
  }
  return result;
}

// In "\x1b[1\x03" the scan passes the parameter 1 and stops at byte 3, which cannot end a
// sequence: three bytes are dropped and Ctrl-C still counts as a key.
TEST(TerminalKeys, MakesTerminalBytesIntoKeys) {
  struct Case {
    const char *name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"plain", "1a\r", {'1', 'a', 13}},
      {"erase is Backspace", "1\x7f", {'1', 8}},
      {"Ctrl-H stays Backspace", "\b", {8}},
      {"Ctrl-C, Ctrl-Z, Ctrl-S", "\x03\x1a\x13", {3, 26, 19}},
      {"kill", "12\x15", {'1', '2', KEY_KILL}},
      {"arrows", "\x1b[A\x1b[D", {}},
      {"Delete, then a key", "\x1b[3~7", {'7'}},
      {"modified arrow", "\x1b[1;5C", {}},
      {"application cursor and F1", "\x1bOA\x1bOP", {}},
      {"Linux console F1", "\x1b[[A", {}},
      {"lone Esc", "\x1b", {27}},
      {"Esc and another byte", "\x1bx", {27, 'x'}},
      {"Esc Esc", "\x1b\x1b", {27, 27}},
      {"Esc and [ alone", "\x1b[", {27, '['}},
      {"Esc and O alone", "\x1bO", {27, 'O'}},
      {"broken sequence", "\x1b[1\x03", {3}},
      {"unfinished sequence", "\x1b[12", {}},
      {"double-byte character", "\x93\xfa", {0x93, 0xfa}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(keys(c.bytes), c.keys) << c.name;
}

// With erase 8, byte 127 is no longer special and passes unchanged; erase 0 means none and matches
// nothing.
TEST(TerminalKeys, EraseSetToBackspaceLeavesDelete) {
  EXPECT_EQ(keys("\b\x7f", 8), (std::vector<int>{8, 127}));
  EXPECT_EQ(keys("\x7f", 0), (std::vector<int>{127}));
}

TEST(TerminalKeys, KillIsTheTerminalsOwn) {
  // Set to Ctrl-X, Ctrl-U is a plain byte again; with none set, too.
  EXPECT_EQ(keys("\x18\x15", 127, 0x18), (std::vector<int>{KEY_KILL, 21}));
  EXPECT_EQ(keys("\x15", 127, 0), (std::vector<int>{21}));
  // The same as erase, it is erase.
  EXPECT_EQ(keys("\x7f", 127, 127), (std::vector<int>{8}));
}

TEST(TerminalKeys, WaitsForTheRestOfAnEscape) {
  auto scan = [](const char *bytes) {
    return scan_terminal_key(reinterpret_cast<const unsigned char *>(bytes),
                             static_cast<int>(strlen(bytes)), false, 127, 21)
        .consumed;
  };
  // 0 asks for more bytes. ESC x takes 1 at once, since x begins no sequence.
  EXPECT_EQ(scan("\x1b"), 0);
  EXPECT_EQ(scan("\x1b["), 0);
  EXPECT_EQ(scan("\x1b[1;5"), 0);
  EXPECT_EQ(scan("\x1bO"), 0);
  EXPECT_EQ(scan("\x1b[A"), 3);
  EXPECT_EQ(scan("\x1bx"), 1);
}

TEST(TerminalKeys, FindsTheCursorPositionReportAmongKeys) {
  struct Case {
    const char *name;
    std::string bytes;
    int at, length, row, column; // at -1: none
  } cases[] = {
      {"alone", "\x1b[12;40R", 0, 8, 12, 40},
      {"after keys and before more", "1a\x1b[3;5R7", 2, 6, 3, 5},
      {"after an arrow key", "\x1b[A\x1b[1;9R", 3, 6, 1, 9},
      {"after a lone Esc", "\x1b\x1b[24;80R", 1, 8, 24, 80},
      {"not complete yet", "\x1b[12;4", -1, 0, 0, 0},
      {"no row", "\x1b[;4R", -1, 0, 0, 0},
      {"no column", "\x1b[12R", -1, 0, 0, 0},
      {"three numbers", "\x1b[1;2;3R", -1, 0, 0, 0},
      {"another final byte", "\x1b[1;2H", -1, 0, 0, 0},
      {"a modified arrow", "\x1b[1;5C", -1, 0, 0, 0},
      {"none", "12:30", -1, 0, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CursorReport report = find_cursor_report(
        reinterpret_cast<const unsigned char *>(c.bytes.data()),
        static_cast<int>(c.bytes.size()));
    EXPECT_EQ(report.at, c.at);
    // Without a report only at has a meaning.
    if (c.at < 0)
      continue;
    EXPECT_EQ(report.length, c.length);
    EXPECT_EQ(report.row, c.row);
    EXPECT_EQ(report.column, c.column);
  }
}

// A report that comes too late for the question is still no key.
TEST(TerminalKeys, ALateCursorReportIsDropped) {
  // The report has the form of a key sequence, with R as its final byte, so all 8 bytes go as one.
  EXPECT_EQ(keys("5\x1b[12;40R6"), (std::vector<int>{'5', '6'}));
}

} // namespace
