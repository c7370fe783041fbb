#include "terminal_line.h"

#include "timed_input.h"

namespace {

const unsigned char ESC = 27;

struct Place {
  int row;
  int column;
  bool pending_wrap;
};

bool is_right_half(const TerminalLine &line, int index) {
  return index > 0 && line.wide_left[index - 1];
}

// The screen columns of the character that starts in column index.
int drawn_columns(const TerminalLine &line, int index) {
  return line.wide_left[index] && !line.narrow[index] ? 2 : 1;
}

// Where a character `columns` wide will stand when written at place: a
// pending wrap is made first, and a double-byte character does not start in
// the last column.
void make_room(Place &place, int columns, int width) {
  if (place.pending_wrap) {
    ++place.row;
    place.column = 0;
    place.pending_wrap = false;
  }
  if (columns == 2 && place.column == width - 1) {
    ++place.row;
    place.column = 0;
  }
}

// The terminal writing a character `columns` wide at place.
void advance(Place &place, int columns, int width) {
  if (width == 0) {
    place.column += columns;
    return;
  }
  make_room(place, columns, width);
  place.column += columns;
  if (place.column >= width) {
    place.column = width - 1;
    place.pending_wrap = true;
  }
}

// Where the cursor stands once the columns before index are written.
Place place_after(const TerminalLine &line, int index) {
  Place place = {0, 0, false};
  for (int i = 0; i < index;) {
    int drawn = drawn_columns(line, i);
    if (line.wide_left[i] && i + 1 == index) {
      // index is the right half of this character; of one drawn in a
      // single column, it stands after it.
      if (drawn == 1) {
        advance(place, 1, line.width);
        return place;
      }
      make_room(place, 2, line.width);
      ++place.column;
      return place;
    }
    advance(place, drawn, line.width);
    i += line.wide_left[i] ? 2 : 1;
  }
  return place;
}

// Where the character in column index stands.
Place start_of(const TerminalLine &line, int index) {
  Place place = place_after(line, index);
  if (line.width != 0 && !is_right_half(line, index))
    make_room(place, drawn_columns(line, index), line.width);
  return place;
}

int put_text(char *out, int at, const char *text) {
  while (*text != 0)
    out[at++] = *text++;
  return at;
}

int put_number(char *out, int at, int number) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0)
    out[at++] = digits[--count];
  return at;
}

int move_left(TerminalLine &line, char *out) {
  if (line.cursor == 0 || line.lost) {
    if (line.cursor > 0) {
      --line.cursor;
      --line.column;
    }
    return put_text(out, 0, "\x1b[1D");
  }
  Place target = start_of(line, line.cursor - 1);
  int length = 0;
  if (!line.pending_wrap && target.row == line.row &&
      target.column == line.column) {
    // Into the right half of a character drawn in one column: the cursor
    // stays after it.
  } else if (!line.pending_wrap && target.row == line.row &&
             target.column == line.column - 1) {
    length = put_text(out, 0, "\x1b[1D");
  } else {
    // Over the wrap, or out of the pending wrap, where a relative move is
    // not the same on every terminal.
    int rows = line.row - target.row;
    if (rows != 0) {
      length = put_text(out, length, "\x1b[");
      length = put_number(out, length, rows > 0 ? rows : -rows);
      length = put_text(out, length, rows > 0 ? "A" : "B");
    }
    length = put_text(out, length, "\x1b[");
    length = put_number(out, length, target.column + 1);
    length = put_text(out, length, "G");
  }
  --line.cursor;
  line.row = target.row;
  line.column = target.column;
  line.pending_wrap = false;
  line.wrap_unsure = false;
  return length;
}

// columns: the line's columns (the bytes); drawn: the screen's.
void put_character(TerminalLine &line, const unsigned char *bytes, int columns,
                   int drawn) {
  if (line.lost || line.cursor + columns > TERMINAL_LINE_COLUMNS) {
    line.lost = true;
    return;
  }
  int at = line.cursor;
  int end = at + columns;
  // Writing over half of a double-byte character blanks the other half.
  if (is_right_half(line, at)) {
    line.wide_left[at - 1] = false;
    line.narrow[at - 1] = false;
    line.bytes[at - 1] = ' ';
  }
  if (line.wide_left[end - 1] && end < TERMINAL_LINE_COLUMNS)
    line.bytes[end] = ' ';
  for (int i = 0; i < columns; ++i) {
    line.bytes[at + i] = static_cast<char>(bytes[i]);
    line.wide_left[at + i] = false;
    line.narrow[at + i] = false;
  }
  line.wide_left[at] = columns == 2;
  line.narrow[at] = columns == 2 && drawn == 1;
  line.cursor = end;
  Place place = {line.row, line.column, line.pending_wrap};
  advance(place, drawn, line.width);
  line.row = place.row;
  line.column = place.column;
  line.pending_wrap = place.pending_wrap;
}

} // namespace

void start_terminal_line(TerminalLine &line) {
  line.cursor = 0;
  line.row = 0;
  line.column = 0;
  line.pending_wrap = false;
  line.wrap_unsure = false;
  line.lost = false;
  for (int i = 0; i < TERMINAL_LINE_COLUMNS; ++i) {
    line.wide_left[i] = false;
    line.narrow[i] = false;
  }
}

void set_terminal_width(TerminalLine &line, int width) {
  line.width = width >= 2 ? width : 0;
  Place place = place_after(line, line.cursor);
  line.row = place.row;
  line.column = place.column;
  line.pending_wrap = place.pending_wrap;
  line.wrap_unsure = line.wrap_unsure && line.pending_wrap;
}

int place_terminal_text(TerminalLine &line, const char *text, int drawn,
                        int &consumed, char *out) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  consumed = 1;
  if (p[0] == ESC && p[1] == '[' && p[2] == '1' && p[3] == 'D') {
    consumed = 4;
    return move_left(line, out);
  }
  out[0] = text[0];
  if (p[0] == '\n' || p[0] == '\r') {
    start_terminal_line(line);
    return 1;
  }
  if (p[0] < 0x20 || p[0] == 0x7f)
    return 1; // takes no column
  bool wide = starts_double_byte(text);
  if (wide)
    consumed = 2;
  int columns_drawn = wide && drawn != DRAWN_ONE_WIDE ? 2 : 1;
  bool followed = line.width > 0 && !line.lost &&
                  line.cursor + consumed <= TERMINAL_LINE_COLUMNS;
  int length = 0;
  if (followed && line.pending_wrap && line.wrap_unsure) {
    // The wrap made the same way on every terminal.
    length = put_text(out, length, "\r\n");
    ++line.row;
    line.column = 0;
    line.pending_wrap = false;
  } else if (followed && columns_drawn == 2 && !line.pending_wrap &&
             line.column == line.width - 1) {
    // The blank in the last column written here, not left to the terminal.
    out[length++] = ' ';
    line.pending_wrap = true;
  }
  line.wrap_unsure = false;
  for (int i = 0; i < consumed; ++i)
    out[length++] = text[i];
  put_character(line, p, consumed, columns_drawn);
  if (followed && wide && drawn == DRAWN_EITHER_WIDE) {
    if (line.pending_wrap) {
      line.wrap_unsure = true;
    } else {
      length = put_text(out, length, "\x1b[");
      length = put_number(out, length, line.column + 1);
      length = put_text(out, length, "G");
    }
  }
  return length;
}

bool width_shows_at_cursor(const TerminalLine &line) {
  return line.width > 0 && !line.lost &&
         line.cursor + 2 <= TERMINAL_LINE_COLUMNS && !line.pending_wrap &&
         line.column <= line.width - 3;
}

int width_from_column(const TerminalLine &line, int reported_column) {
  if (reported_column == line.column + 2)
    return DRAWN_ONE_WIDE;
  if (reported_column == line.column + 3)
    return DRAWN_TWO_WIDE;
  return DRAWN_EITHER_WIDE;
}

bool starts_double_byte(const char *text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
  return is_lead_byte(p[0]) && is_trail_byte(p[1]);
}

void terminal_line_text(const TerminalLine &line, char *out) {
  int length = line.lost ? 0 : line.cursor;
  for (int i = 0; i < length; ++i)
    out[i] = line.bytes[i];
  out[length] = 0;
}

bool terminal_line_used(const TerminalLine &line) {
  return line.cursor > 0 || line.lost;
}
