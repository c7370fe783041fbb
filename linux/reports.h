// What the Linux layer tells on standard error besides report_failure, one
// line each: "program: text", the text in the user's language.
#ifndef REPORTS_H
#define REPORTS_H

// A notice that is no failure (an English text, translated).
void report_notice(const char *text);

// Standard output could not be written: the terminal is put back, the
// failure told, and the program ends with status 1.
[[noreturn]] void fail_write(int error);

#endif
