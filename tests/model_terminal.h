// A model of a terminal's screen, for the tests of what the console writes
// to it.
#ifndef TESTS_MODEL_TERMINAL_H
#define TESTS_MODEL_TERMINAL_H

#include <algorithm>
#include <string>
#include <vector>

// A terminal's screen as xterm keeps it: autowrap with the wrap pending
// after the last column, a double-byte character that would start in the
// last column moved to the next row. The two terminals differ where the
// relative move left leaves the pending wrap: xterm goes to the column
// before the last (its cursor stands in the last column), tmux to the last.
// Two choices more: how wide it draws Greek and Cyrillic letters and
// ○ × ※, whose width Unicode leaves ambiguous (one column in xterm, two in
// xterm -cjk_width and mlterm), and whether, like urxvt, it keeps a filler in
// the last column when it moves a double-byte character to the next row itself;
// a character then written into the filler blanks the one before.
struct ModelTerminal {
  // A cell: BLANK, RIGHT_HALF of the one before, a byte, or a double-byte
  // character as first byte * 256 + second.
  static constexpr unsigned BLANK = 0;
  static constexpr unsigned RIGHT_HALF = 1;
  static constexpr unsigned FILLER = 2;

  int width;
  bool left_from_pending_to_last; // tmux; false: xterm
  std::vector<std::vector<unsigned>> cells;
  int row = 0, column = 0;
  bool pending = false;
  int ambiguous_columns = 2;
  bool keeps_filler = false;

  std::vector<unsigned> &row_cells(int r) {
    while (static_cast<int>(cells.size()) <= r)
      cells.emplace_back(width, BLANK);
    return cells[r];
  }

  void put(int r, int c, unsigned cell) {
    std::vector<unsigned> &line = row_cells(r);
    if ((line[c] == RIGHT_HALF || line[c] == FILLER) && c > 0)
      line[c - 1] = BLANK;
    if (c + 1 < width && line[c + 1] == RIGHT_HALF)
      line[c + 1] = BLANK;
    line[c] = cell == ' ' ? BLANK : cell;
  }

  void write(unsigned character, int columns) {
    if (pending) {
      ++row;
      column = 0;
      pending = false;
    }
    if (columns == 2 && column == width - 1) {
      if (keeps_filler)
        row_cells(row)[column] = FILLER;
      ++row;
      column = 0;
    }
    put(row, column, character);
    if (columns == 2)
      put(row, column + 1, RIGHT_HALF);
    column += columns;
    if (column >= width) {
      column = width - 1;
      pending = true;
    }
  }

  // ESC [ n final, at text[i]; gives where it ends.
  size_t control_sequence(const std::string &text, size_t i) {
    int n = 0;
    for (i += 2; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      n = n * 10 + (text[i] - '0');
    char final = i < text.size() ? text[i] : 0;
    bool was_pending = pending;
    pending = false;
    if (final == 'D') {
      int from = was_pending && left_from_pending_to_last ? width : column;
      column = std::max(0, from - n);
    } else if (final == 'A') {
      row = std::max(0, row - n);
    } else if (final == 'B') {
      row += n;
    } else if (final == 'G') {
      column = std::min(width - 1, n - 1);
    }
    return i + 1;
  }

  void feed(const std::string &text) {
    for (size_t i = 0; i < text.size();) {
      unsigned char c = static_cast<unsigned char>(text[i]);
      if (c == '\r' || c == '\n') {
        if (c == '\r')
          column = 0;
        else
          ++row;
        pending = false;
        ++i;
      } else if (c == 27) {
        i = control_sequence(text, i);
      } else if (((c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc)) &&
                 i + 1 < text.size()) {
        unsigned character = c * 256u + static_cast<unsigned char>(text[i + 1]);
        bool ambiguous = (character >= 0x839f && character <= 0x83d6) ||
                         (character >= 0x8440 && character <= 0x8491) ||
                         character == 0x817e || // ×
                         character == 0x819b || // ○
                         character == 0x81a6;   // ※
        write(character, ambiguous ? ambiguous_columns : 2);
        i += 2;
      } else {
        write(c, 1);
        ++i;
      }
    }
  }

  std::vector<std::string> screen() const {
    std::vector<std::string> shown;
    for (const std::vector<unsigned> &line : cells) {
      std::string text;
      for (unsigned cell : line) {
        if (cell == BLANK || cell == FILLER)
          text += ' ';
        else if (cell > 0xff) {
          text += static_cast<char>(cell >> 8);
          text += static_cast<char>(cell & 0xff);
        } else if (cell != RIGHT_HALF) {
          text += static_cast<char>(cell);
        }
      }
      text.erase(text.find_last_not_of(' ') + 1);
      shown.push_back(text);
    }
    while (!shown.empty() && shown.back().empty())
      shown.pop_back();
    return shown;
  }
};

#endif
