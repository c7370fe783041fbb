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

// The question and what was typed, again on a fresh line: the terminal's
// screen was written on meanwhile.
void show_line_again();

// Takes the window's width again after a change of its size, and where it
// changed, shows the line again at the new width.
void follow_window_width();

#endif
