// A model of a terminal's screen, for the tests of what the console writes
// to it.
#ifndef TESTS_MODEL_TERMINAL_H
#define TESTS_MODEL_TERMINAL_H

#include <algorithm>
#include <string>
#include <vector>

// The right half of a double-byte character; no text written is one.
const std::string RIGHT_HALF = "\x01";

// A terminal's screen as xterm keeps it: autowrap with the wrap pending
// after the last column, a double-byte character that would start in the
// last column moved to the next row. The two terminals differ where the
// relative move left leaves the pending wrap: xterm goes to the column
// before the last (its cursor stands in the last column), tmux to the last.
struct ModelTerminal {
  int width;
  bool left_from_pending_to_last; // tmux; false: xterm
  // One text a column: "" blank, or RIGHT_HALF.
  std::vector<std::vector<std::string>> cells;
  int row = 0, column = 0;
  bool pending = false;

  std::vector<std::string> &row_cells(int r) {
    while (static_cast<int>(cells.size()) <= r)
      cells.emplace_back(width, "");
    return cells[r];
  }

  void put(int r, int c, const std::string &cell) {
    std::vector<std::string> &line = row_cells(r);
    if (line[c] == RIGHT_HALF && c > 0)
      line[c - 1] = "";
    if (c + 1 < width && line[c + 1] == RIGHT_HALF)
      line[c + 1] = "";
    line[c] = cell;
  }

  void write(const std::string &character, int columns) {
    if (pending) {
      ++row;
      column = 0;
      pending = false;
    }
    if (columns == 2 && column == width - 1) {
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
        size_t end = text.find_first_of("ABDG", i);
        int n = std::stoi(text.substr(i + 2, end - i - 2));
        char final = text[end];
        bool was_pending = pending;
        pending = false;
        if (final == 'D') {
          int from = was_pending && left_from_pending_to_last ? width : column;
          column = std::max(0, from - n);
        } else if (final == 'A') {
          row = std::max(0, row - n);
        } else if (final == 'B') {
          row += n;
        } else {
          column = n - 1;
        }
        i = end + 1;
      } else if ((c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc)) {
        write(text.substr(i, 2), 2);
        i += 2;
      } else {
        write(text.substr(i, 1), 1);
        ++i;
      }
    }
  }

  std::vector<std::string> screen() {
    std::vector<std::string> shown;
    for (std::vector<std::string> &line : cells) {
      std::string text;
      for (const std::string &cell : line)
        text += cell == "" ? " " : cell == RIGHT_HALF ? "" : cell;
      text.erase(text.find_last_not_of(' ') + 1);
      shown.push_back(text);
    }
    while (!shown.empty() && shown.back().empty())
      shown.pop_back();
    return shown;
  }
};

#endif
