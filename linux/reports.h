// What the Linux layer tells on standard error besides report_failure, one
// line each: "program: text", the text in the user's language.
#ifndef REPORTS_H
#define REPORTS_H

// A notice that is no failure (an English text, translated).
void report_notice(const char *text);

// The question has begun: the keyboard is taken, past --help and
// --version.
void note_question_started();
// A set of the clock took effect.
void note_clock_set();

// Standard output could not be written: the terminal is put back, the
// failure told, and the program ends with status 1, or 0 once the clock was
// set: the answer took effect. The usage or the version cut short by a
// reader that has gone (head -n 1) is no failure: nothing is told, and the
// status is 0.
[[noreturn]] void fail_write(int error);

#endif
