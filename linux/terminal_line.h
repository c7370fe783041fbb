// The line a Linux terminal shows while the commands write to it: which
// character stands in each column since the last line start, and where the
// terminal's cursor is, so that a move one column left (ESC "[1D") still
// lands right when the line has wrapped at the window's edge.
//
// The terminal is taken to wrap as xterm, tmux and the Linux console do: a
// character written into the last column leaves the cursor there with the
// wrap pending (ESC "[1D" would then go to the column before it). A
// double-byte character never starts in the last column: a blank is
// written there first, so that the character starts the next row (a
// terminal left to wrap it itself may keep a filler in that column, which
// the next character written there spoils). Moves over a wrap or out of the
// pending state are made with absolute column positions, which mean the
// same on all of them.
//
// Terminals disagree on the width of some double-byte characters (Greek,
// Cyrillic, ○ ×: one column in xterm and the Linux console, two in mlterm
// or xterm -cjk_width). Where the terminal has told which (its cursor
// position report after one), such a character is counted as it draws it:
// one drawn one column wide still takes two of the line's columns, as its
// two bytes take two of the line input's, but only one on the screen.
// Where it has not told, the cursor is put where the line counts it with an
// absolute column move after such a character; where it ends the row, the
// next character starts the next row with a carriage return and line feed,
// whether or not the terminal had its wrap pending.
#ifndef TERMINAL_LINE_H
#define TERMINAL_LINE_H

// Columns followed from the line start; a longer line is left to the
// terminal.
const int TERMINAL_LINE_COLUMNS = 256;
// Room that place_terminal_text may need for one piece of text.
const int TERMINAL_LINE_OUTPUT_ROOM = 16;

struct TerminalLine {
  int width;         // the window's columns; 0 when not known
  int cursor;        // the cursor's column counted from the line start
  int row;           // the cursor's row below the line's first one
  int column;        // the cursor's column in that row
  bool pending_wrap; // the last column was written; the wrap comes next
  // The pending wrap follows a character of disputed width: the terminal
  // may have the cursor on the last column without it.
  bool wrap_unsure;
  bool lost; // the line went beyond what is followed
  // What stands in each column: a character's byte, or for a double-byte
  // character its first byte in its left and the second in its right column.
  char bytes[TERMINAL_LINE_COLUMNS];
  bool wide_left[TERMINAL_LINE_COLUMNS]; // a double-byte character starts
  // ... and the terminal draws it in one column on the screen.
  bool narrow[TERMINAL_LINE_COLUMNS];
};

// How the terminal draws a double-byte character.
const int DRAWN_TWO_WIDE = 2;
const int DRAWN_ONE_WIDE = 1;
// One or two columns wide, not known which: the line counts two and puts
// the cursor there with an absolute move.
const int DRAWN_EITHER_WIDE = 0;

// Begins a new line at the left edge (after a line feed or carriage return).
void start_terminal_line(TerminalLine &line);

// Takes the width of the window (0 when not known); what was written is
// then placed as the terminal would place it in a window that wide.
void set_terminal_width(TerminalLine &line, int width);

// Takes the piece of Shift-JIS text at the start of text (one character, one
// control byte or one ESC "[1D") and puts into out the bytes to write for
// it, the character's own bytes among them. drawn: how the terminal draws
// a double-byte character there (DRAWN_...). Gives the number of bytes put
// and sets consumed to the bytes taken.
int place_terminal_text(TerminalLine &line, const char *text, int drawn,
                        int &consumed, char *out);

// A double-byte character written at the cursor now would leave the
// terminal's cursor in another column when drawn one column wide than when
// drawn two, in the same row either way: where the cursor goes tells the
// character's width. The line is followed and the cursor is at least three
// columns before the window's edge.
bool width_shows_at_cursor(const TerminalLine &line);

// Where width_shows_at_cursor: the width (DRAWN_ONE_WIDE or
// DRAWN_TWO_WIDE) of a double-byte character written at the cursor, from
// the column (counted from 1, as a cursor position report gives it) that
// the terminal's cursor went to; DRAWN_EITHER_WIDE when it is neither's.
int width_from_column(const TerminalLine &line, int reported_column);

// text begins with a double-byte character, which place_terminal_text
// takes whole.
bool starts_double_byte(const char *text);

// The text of the line up to the cursor, zero-terminated, for showing it
// again on a fresh line; room is at least TERMINAL_LINE_COLUMNS + 1.
void terminal_line_text(const TerminalLine &line, char *out);

// Something stands on the line left of the cursor.
bool terminal_line_used(const TerminalLine &line);

#endif
