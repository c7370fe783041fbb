// What the Linux console writes: each piece of text placed on the model of
// the terminal's line, converted to the terminal's set, line ends as the
// terminal wants them, in as few writes as fit.
#ifndef CONSOLE_OUTPUT_H
#define CONSOLE_OUTPUT_H

// Reads the window's width; closed is true when standard output was closed
// at start, so that every write fails.
void start_console_output(bool closed);

// The next text written, where it ends a line, waits to go out in one
// write with the text after it, as the current value does with the prompt
// that follows at once. Nothing may come between them that would need it
// shown.
void hold_next_line();

// The console was given the questions' font (console_font.h): a
// double-byte character of that font is written as its two halves, one
// column each, and the window's width is read again, as the font's size
// may have changed it.
void use_console_font();

// The question and what was typed, again on a fresh line: the terminal's
// screen was written on meanwhile.
void show_line_again();

// Takes the window's width again after a change of its size, and where it
// changed, shows the line again at the new width.
void follow_window_width();

// The width of the characters that terminals draw one column wide or two
// (Greek, Cyrillic, ○ ×), asked of the terminal once a run: the first such
// character typed is written where the line's cursor stands, followed by
// ESC "[6n", and the column of the cursor position report that comes back
// tells how wide the terminal drew it. Such characters are counted so from
// then on; without an answer, they are placed as before.
//
// The character (two bytes of Shift-JIS), typed, is one to ask about, and
// the question was not asked yet; where the line's cursor stands now, the
// answer would tell.
bool width_question_wanted(const char *character);
// Writes the character and the question; gives false, writing nothing,
// where the terminal's set cannot show the character.
bool ask_width(const char *character);
// Takes the column of the answer (counted from 1), 0 when none came in
// time. The character written for the question is blanked and the cursor
// put back where the line counts it, for the echo to come.
void take_width_answer(int column);

#endif
