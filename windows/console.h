// What the parts of the Windows system services share: the standard
// handles, what they are, and the console's modes as they were found.
#ifndef WINDOWS_CONSOLE_H
#define WINDOWS_CONSOLE_H

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The code page of the commands' own texts and of the keys they take.
const UINT SHIFT_JIS = 932;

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

// Set on Ctrl-C and Ctrl-Break (by the control handler's thread), and on
// the end of redirected input; wakes wait_for_key.
extern HANDLE break_event;

// Gives true once for each Ctrl-C or Ctrl-Break the control handler took.
bool take_break();

// Puts the console's input mode back as it was found; safe from the control
// handler's thread and called more than once.
void restore_console();

// Starts reading redirected standard input on a thread of its own.
void start_input_reader();

// Writes Shift-JIS bytes to a console (converted to UTF-16) or to a file
// or pipe (as they stand). Gives 0 or the system's error code.
DWORD write_console_text(HANDLE handle, bool is_console, const char *bytes,
                         DWORD length);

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

#endif
