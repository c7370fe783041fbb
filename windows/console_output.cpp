// What the commands write, through console_text.cpp. On a console the cursor is
// moved by the console's own coordinates: the move left that rubs out a column
// (ESC "[1D" in the text) goes up to the last column of the row before at a
// row's start.
#include "character_width.h"
#include "console.h"
#include "system_services.h"
#include "timed_input.h"

namespace {

const char CURSOR_LEFT[] = "\x1b[1D";
const DWORD CURSOR_LEFT_LENGTH = sizeof CURSOR_LEFT - 1;

bool cursor_of(CONSOLE_SCREEN_BUFFER_INFO &info) {
  return GetConsoleScreenBufferInfo(handles.output, &info) != 0;
}

void move_left() {
  CONSOLE_SCREEN_BUFFER_INFO info;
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

// Characters that every console and terminal draws two cells wide; one of
// two UTF-16 units, which Shift-JIS never gives, counts as one of them.
bool drawn_wide(const wchar_t *character, int length) {
  return length != 1 || drawn_two_wide_everywhere(character[0]);
}

// A double-byte character takes two cells, as the line input counts it.
// One that would start in the last column starts the next row, a blank
// filling that column. Where the console draws it in one cell, the cursor
// is put on by one more, so that a rub-out of two cells lands right. (A
// wide character is left where the console put it: Wine's console counts
// it as one cell while the terminal it draws on gives it two, and moves
// the terminal's cursor by the difference of its own positions.)
DWORD write_double_byte(const char *pair) {
  wchar_t wide[2];
  int length = MultiByteToWideChar(SHIFT_JIS, 0, pair, 2, wide, 2);
  if (length <= 0)
    return 0;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!cursor_of(info))
    return write_wide_text(handles.output, wide, static_cast<DWORD>(length));
  if (info.dwCursorPosition.X == info.dwSize.X - 1) {
    DWORD error = write_wide_text(handles.output, L" ", 1);
    if (error != 0 || !cursor_of(info))
      return error;
  }
  COORD start = info.dwCursorPosition;
  DWORD error =
      write_wide_text(handles.output, wide, static_cast<DWORD>(length));
  if (error != 0 || drawn_wide(wide, length) || !cursor_of(info))
    return error;
  COORD at = info.dwCursorPosition;
  if (at.Y == start.Y && at.X == start.X + 1 && at.X < info.dwSize.X - 1) {
    ++at.X;
    SetConsoleCursorPosition(handles.output, at);
  }
  return 0;
}

bool starts_with_cursor_left(const char *text) {
  for (DWORD i = 0; i < CURSOR_LEFT_LENGTH; ++i)
    if (text[i] != CURSOR_LEFT[i])
      return false;
  return true;
}

// The text on the console, piece by piece.
DWORD write_on_console(const char *text) {
  const char *run = text;
  for (const char *p = text;;) {
    bool left = starts_with_cursor_left(p);
    bool pair = is_lead_byte(static_cast<unsigned char>(p[0])) &&
                is_trail_byte(static_cast<unsigned char>(p[1]));
    if (*p != 0 && !left && !pair) {
      ++p;
      continue;
    }
    DWORD error = write_console_text(handles.output, true, run,
                                     static_cast<DWORD>(p - run));
    if (error != 0 || *p == 0)
      return error;
    if (left) {
      move_left();
      p += CURSOR_LEFT_LENGTH;
    } else {
      error = write_double_byte(p);
      if (error != 0)
        return error;
      p += 2;
    }
    run = p;
  }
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
                ? write_on_console(text)
                : write_console_text(handles.output, false, text,
                                     text_length(text));
  if (error != 0)
    fail_output(error);
}

// The console acts on some control bytes and draws others in ways that
// differ between consoles (and under Wine, between the terminals it draws
// on): the line input shows them all in caret notation.
bool console_draws_control_byte(unsigned char) { return false; }
