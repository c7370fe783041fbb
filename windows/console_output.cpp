// What the commands write, through console_text.cpp. The console itself
// says how many cells each piece of text took: after each piece the layer
// reads the cursor, and it keeps a record of the pieces since the line
// began. The line input's rub-out (ESC "[1D" k times, k blanks, ESC "[1D"
// k times, for a character it counts as k columns) then goes back over the
// cells the console gave that character, however wide the console drew it
// and wherever it wrapped. Where the record does not reach back that far,
// each ESC "[1D" moves one cell left by the console's own coordinates, up
// to the last column of the row before at a row's start.
#include "console.h"
#include "system_services.h"
#include "timed_input.h"

namespace {

const char CURSOR_LEFT[] = "\x1b[1D";
const DWORD CURSOR_LEFT_LENGTH = sizeof CURSOR_LEFT - 1;

// More than a prompt and a full line of pieces.
const int PIECE_ROOM = 64;

// A piece of text on the line: the columns the line input counts for it,
// the cells the console gave it.
struct Piece {
  int columns;
  int cells;
};

// The pieces written since the line began, the newest last (the oldest
// given up when the room is full), and where the cursor stood after the
// newest, in a buffer of that width.
struct LineRecord {
  Piece pieces[PIECE_ROOM];
  int count;
  COORD end;
  SHORT width;
  bool end_known;
};

LineRecord record;

bool cursor_of(CONSOLE_SCREEN_BUFFER_INFO &info) {
  return GetConsoleScreenBufferInfo(handles.output, &info) != 0;
}

bool same_place(COORD a, COORD b) { return a.X == b.X && a.Y == b.Y; }

// A place as a count of cells from the buffer's start.
int cell_of(COORD at, SHORT width) { return at.Y * width + at.X; }

// Keeps where the cursor stands now, as the end of the record.
void keep_end(const CONSOLE_SCREEN_BUFFER_INFO &info, bool known) {
  record.end_known = known;
  record.end = info.dwCursorPosition;
  record.width = info.dwSize.X;
}

// Before a text: a cursor that is not where the layer left it, or a buffer
// of another width, was moved by someone else, and what the record holds
// is no longer the line before it.
void take_cursor() {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  bool known = cursor_of(info);
  if (!known || !record.end_known || record.width != info.dwSize.X ||
      !same_place(record.end, info.dwCursorPosition))
    record.count = 0;
  keep_end(info, known);
}

// After a line end, or a move the record cannot follow: the line begins
// again where the cursor is.
void start_line() {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  bool known = cursor_of(info);
  record.count = 0;
  keep_end(info, known);
}

// The cells the cursor went on from `from` to where `info` has it, over a
// piece of `columns` columns; -1 when that cannot be told. A wrap on the
// buffer's last row scrolls the buffer: the cursor stays on that row and
// comes back left, one row's cells. A piece that may take a whole row
// there could have scrolled it more than once.
int cells_advanced(COORD from, const CONSOLE_SCREEN_BUFFER_INFO &info,
                   int columns) {
  COORD to = info.dwCursorPosition;
  SHORT width = info.dwSize.X;
  int cells = cell_of(to, width) - cell_of(from, width);
  if (to.Y == info.dwSize.Y - 1) {
    if (columns + 1 >= width)
      return -1;
    if (from.Y == to.Y && to.X < from.X)
      cells += width;
  }
  return cells;
}

void add_piece(int columns, int cells) {
  if (record.count == PIECE_ROOM) {
    for (int i = 1; i < PIECE_ROOM; ++i)
      record.pieces[i - 1] = record.pieces[i];
    --record.count;
  }
  record.pieces[record.count].columns = columns;
  record.pieces[record.count].cells = cells;
  ++record.count;
}

// Notes the piece of `columns` columns the console has just been given,
// by where it put the cursor. A piece whose cells cannot be told begins
// the line again after it.
void note_piece(int columns) {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  bool known = cursor_of(info);
  int cells = -1;
  if (known && record.end_known && record.width == info.dwSize.X)
    cells = cells_advanced(record.end, info, columns);
  if (cells < 0)
    record.count = 0;
  else
    add_piece(columns, cells);
  keep_end(info, known);
}

// Rubs out the newest pieces that make `columns` columns: blanks the cells
// the console gave them and puts the cursor on the first. Gives false when
// the record does not hold such pieces whole, or the console refuses.
bool rub_out_pieces(int columns) {
  int count = record.count;
  int cells = 0;
  while (columns > 0 && count > 0) {
    --count;
    columns -= record.pieces[count].columns;
    cells += record.pieces[count].cells;
  }
  int start = cell_of(record.end, record.width) - cells;
  if (columns != 0 || start < 0 || !record.end_known)
    return false;
  COORD at = {static_cast<SHORT>(start % record.width),
              static_cast<SHORT>(start / record.width)};
  DWORD blanked = 0;
  if (FillConsoleOutputCharacterW(
          handles.output, L' ', static_cast<DWORD>(cells), at, &blanked) == 0 ||
      SetConsoleCursorPosition(handles.output, at) == 0)
    return false;
  record.count = count;
  record.end = at;
  return true;
}

// One cell left by the console's coordinates, up to the last column of the
// row before at a row's start.
void move_left() {
  CONSOLE_SCREEN_BUFFER_INFO info = {};
  if (!cursor_of(info))
    return;
  COORD at = info.dwCursorPosition;
  if (at.X > 0) {
    --at.X;
  } else if (at.Y > 0) {
    --at.Y;
    at.X = static_cast<SHORT>(info.dwSize.X - 1);
  } else {
    return;
  }
  SetConsoleCursorPosition(handles.output, at);
}

bool starts_with_cursor_left(const char *text) {
  for (DWORD i = 0; i < CURSOR_LEFT_LENGTH; ++i)
    if (text[i] != CURSOR_LEFT[i])
      return false;
  return true;
}

// The columns of a rub-out of the line input: the whole text k moves left,
// k blanks and k moves left again. 0 for any other text.
int rub_out_columns(const char *text) {
  int columns = 0;
  while (starts_with_cursor_left(text)) {
    text += CURSOR_LEFT_LENGTH;
    ++columns;
  }
  for (int i = 0; i < columns; ++i)
    if (*text++ != ' ')
      return 0;
  for (int i = 0; i < columns; ++i) {
    if (!starts_with_cursor_left(text))
      return 0;
    text += CURSOR_LEFT_LENGTH;
  }
  return *text == 0 ? columns : 0;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

bool is_pair(const char *p) {
  return is_lead_byte(static_cast<unsigned char>(p[0])) &&
         is_trail_byte(static_cast<unsigned char>(p[1]));
}

// The length of the run of single-byte characters at p: up to a line end,
// a move left, a double-byte character or the text's end.
DWORD run_length(const char *p) {
  DWORD length = 0;
  while (p[length] != 0 && !is_line_end(p[length]) &&
         !starts_with_cursor_left(p + length) && !is_pair(p + length))
    ++length;
  return length;
}

// Writes the piece of text at p, noted as the record needs it, and moves p
// past it: a line end, a move left, a double-byte character (two columns)
// or a run of single-byte ones (a column each).
DWORD write_piece(const char *&p) {
  if (starts_with_cursor_left(p)) {
    move_left();
    start_line();
    p += CURSOR_LEFT_LENGTH;
    return 0;
  }
  DWORD length = is_line_end(*p) ? 1 : is_pair(p) ? 2 : run_length(p);
  DWORD error = write_console_text(handles.output, true, p, length);
  if (error != 0)
    return error;
  if (is_line_end(*p))
    start_line();
  else
    note_piece(static_cast<int>(length));
  p += length;
  return 0;
}

// The text on the console: a rub-out over the cells the record holds, or
// else piece by piece.
DWORD write_on_console(const char *text) {
  take_cursor();
  int columns = rub_out_columns(text);
  if (columns > 0 && rub_out_pieces(columns))
    return 0;
  for (const char *p = text; *p != 0;) {
    DWORD error = write_piece(p);
    if (error != 0)
      return error;
  }
  return 0;
}

// The output modes under which a console may hold the cursor in the last
// column until the next character comes (Wine's does under virtual
// terminal processing alone). The cursor is then left there after a
// character written in that column as after one that ended just before
// it, and cannot tell the cells.
const DWORD WRAP_HOLDING_MODES =
    ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;

// The text written with the cursor moving on at once, and the output's
// mode put back after it. The commands' texts hold no sequence for the
// console's virtual terminal.
DWORD write_moving_on_at_once(const char *text) {
  DWORD mode = 0;
  bool holds = GetConsoleMode(handles.output, &mode) != 0 &&
               (mode & WRAP_HOLDING_MODES) != 0;
  if (holds)
    SetConsoleMode(handles.output, mode & ~WRAP_HOLDING_MODES);
  DWORD error = write_on_console(text);
  if (holds)
    SetConsoleMode(handles.output, mode);
  return error;
}

DWORD text_length(const char *text) {
  DWORD length = 0;
  while (text[length] != 0)
    ++length;
  return length;
}

} // namespace

void write_text(const char *text) {
  DWORD error = ERROR_INVALID_HANDLE;
  if (!handles.output_closed)
    error = handles.output_is_console
                ? write_moving_on_at_once(text)
                : write_console_text(handles.output, false, text,
                                     text_length(text));
  if (error != 0)
    fail_output(error);
}

// The console acts on some control bytes and draws others in ways that
// differ between consoles (and under Wine, between the terminals it draws
// on): the line input shows them all in caret notation.
bool console_draws_control_byte(unsigned char) { return false; }
