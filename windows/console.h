// What the parts of the Windows system services share. The layer runs one
// way, each part calling only those below it:
//   console_start.cpp   the start and the control handler
//   console_output.cpp  the commands' texts on the console
//   console_keys.cpp    the keys, and the breaks the control handler took
//   reports.cpp         failure reports, how far the program came
//   console_mode.cpp    the console's modes, taken and put back
//   console_text.cpp    the standard handles, and texts written to them
#ifndef WINDOWS_CONSOLE_H
#define WINDOWS_CONSOLE_H

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The code page of the commands' own texts and of the keys they take.
const UINT SHIFT_JIS = 932;

// ---- console_text.cpp

struct StandardHandles {
  HANDLE input;
  HANDLE output;
  HANDLE error;
  bool input_is_console;
  bool output_is_console;
  bool error_is_console;
  bool input_ended; // closed, or no handle at all
  bool output_closed;
};

extern StandardHandles handles;

// Writes UTF-16 to a console. Gives 0 or the system's error code.
DWORD write_wide_text(HANDLE handle, const wchar_t *text, DWORD length);

// Writes Shift-JIS bytes to a console (converted to UTF-16) or to a file
// or pipe (as they stand). Gives 0 or the system's error code.
DWORD write_console_text(HANDLE handle, bool is_console, const char *bytes,
                         DWORD length);

// ---- console_mode.cpp

// Gives the console's input the question's mode, keys one at a time and
// not echoed.
void take_input_mode();

// Gives the console's output the question's mode: the cursor moves past
// the last column as soon as a character is written there, so that where
// it goes tells the cells each character took.
void take_output_mode();

// Puts the console's input and output modes back as they were found; safe from
// the control handler's thread and called more than once.
void restore_console();

// ---- reports.cpp

// How far the program came, for the status of a write that fails.
struct Progress {
  bool question_started; // before it, a reader that went cut the usage short
  bool clock_set;        // after it, the status says the answer took effect
};

extern Progress progress;

// The console was left after a failed write. A reader that went before the
// question (the usage or the version cut short, as by head) is no error;
// otherwise one line on standard error, then the end with status 1, or 0
// once the clock was set: a run that set it does not end as one that left
// it alone.
[[noreturn]] void fail_output(DWORD error);

// ---- console_keys.cpp

// Makes what the keys need before the control handler may run.
void start_console_keys();

// Starts reading redirected standard input on a thread of its own.
void start_input_reader();

// Ctrl-C or Ctrl-Break, from the control handler's thread: the answer is
// abandoned, and a wait for a key ends.
void note_break();

#endif
