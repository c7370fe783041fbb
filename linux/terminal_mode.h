// The terminal's settings, and the signals that end, stop, continue or
// resize the program. This is the only code that runs inside signal
// handlers, and it calls nothing else of the console: while keys are read,
// standard input is raw, and the settings found come back on every way out;
// so does the font of a virtual console that was given the questions' own.
#ifndef TERMINAL_MODE_H
#define TERMINAL_MODE_H

#include <signal.h>

// Reads what the program was started with: whether standard input and
// output are terminals, and their settings. Changes nothing.
void start_terminal_mode();

bool input_is_terminal();
// The terminal does not turn a line feed into carriage return and line
// feed itself.
bool output_needs_carriage_return();
// The terminal's erase and kill characters, 0 for none; the kill
// character is 0 too when the line input has its own use for it.
unsigned char erase_character();
unsigned char kill_character();

// Takes standard input for the question: the ending signals sent from
// outside held back for good and given a signal descriptor
// (held_signal_descriptor), handlers for the others that end the program
// and for those that stop, continue or resize it, each set up in one call,
// the way out at exit, then raw mode. Called once; the usage and the
// version never call it.
void take_terminal();

// Puts raw mode on where it is wanted and not in force, unless the program
// is in the background. Gives true when the program was continued after a
// stop since raw mode was last put on: whoever had the terminal meanwhile
// has written on it, so the caller shows its line again. Only from the
// main course.
bool enter_raw_mode();

// On a Linux virtual console whose font the program may change (standard
// output answers the keyboard-type request, and the font and map can be
// read and set), with the terminal taken: saves the console's font and
// Unicode map and gives it the questions' font (console_font.h). Gives true
// when that font is in use. The font and map found are put back on the way
// out and by a signal that ends the program; not by SIGKILL, which cannot
// be caught. A stop keeps the questions' font, whose ASCII and Latin-1
// stand where the console's own have them.
bool take_console_font();

// Puts back the settings found, where raw mode may be in force. Safe in a
// signal handler.
void restore_terminal();

// The way out: reading ends for good, and the signals that would stop the
// program, take raw mode again or cut the exit short are held back, so
// that putting the terminal back is the last word.
void leave_terminal();

// Something stands on the line being written, so that a signal that ends
// the program first moves to a fresh line.
void mark_line_open(bool open);

// The rows from the first one the program wrote on to the cursor's, while
// the console has the questions' font: the console's own font cannot draw
// what stands there, so they are cleared before it is put back.
void mark_rows_written(int rows);

// True once after each change of the window's size.
bool take_resize();

// The signal mask for a sleep that a continue, a stop or a change of the
// window's size must cut short (ppoll with it): from the time the terminal
// is taken, SIGTSTP, SIGCONT and SIGWINCH are held back everywhere else,
// so that one arriving between a check and the sleep after it still ends
// that sleep at once.
const sigset_t *sleep_mask();

// The descriptor that a held ending signal makes readable, for every wait
// on standard input to watch beside it; -1 where there is none (standard
// input is no terminal, or the descriptor could not be had: the signals
// then have handlers). The sleep mask keeps those signals held back.
int held_signal_descriptor();

// Takes the held ending signals that have come: the first that is not
// ignored puts the terminal back and ends the program by its default
// action, as it would have without being held; one ignored at start is
// dropped. Returns only when none ends the program. Only from the main
// course.
void take_held_signals();

#endif
