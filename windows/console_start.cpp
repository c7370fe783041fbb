// The start and the end of the console: which standard handles are a
// console, the input mode the question takes, and the control handler that
// puts it back on every way out.
#include <stdlib.h>

#include "console.h"
#include "system_services.h"

StandardHandles handles;
HANDLE break_event;

namespace {

DWORD input_mode_found;
// The question's input mode may be in force; cleared by whoever puts the
// found mode back, so that it is put back once.
volatile LONG input_mode_taken;
volatile LONG breaks_seen;

bool usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool is_console(HANDLE handle) {
  DWORD mode;
  return usable(handle) && GetConsoleMode(handle, &mode) != 0;
}

// Runs on a thread of its own, which the system starts for each event.
// Ctrl-C and Ctrl-Break abandon the answer as the key Ctrl-C does. Closing
// the window, logging off and shutting down end the program once this
// returns: the console is put back first.
BOOL WINAPI take_control_event(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    InterlockedExchange(&breaks_seen, 1);
    SetEvent(break_event);
    return TRUE;
  }
  restore_console();
  return FALSE;
}

void restore_at_exit() { restore_console(); }

} // namespace

void open_console() {
  handles.input = GetStdHandle(STD_INPUT_HANDLE);
  handles.output = GetStdHandle(STD_OUTPUT_HANDLE);
  handles.error = GetStdHandle(STD_ERROR_HANDLE);
  handles.input_is_console = is_console(handles.input);
  handles.output_is_console = is_console(handles.output);
  handles.error_is_console = is_console(handles.error);
  handles.input_ended = !usable(handles.input);
  handles.output_closed = !usable(handles.output);
  break_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void take_keyboard() {
  progress.question_started = true;
  atexit(restore_at_exit);
  SetConsoleCtrlHandler(take_control_event, TRUE);
  if (handles.input_ended)
    return;
  if (!handles.input_is_console) {
    start_input_reader();
    return;
  }
  // Keys one at a time, not echoed; with processed input off, Ctrl-C comes
  // as the key 3 where the console delivers it as a key at all. Without
  // virtual terminal input, an arrow key comes as a key without a
  // character, not as the characters of "ESC [ A".
  if (GetConsoleMode(handles.input, &input_mode_found) == 0)
    return;
  DWORD mode = input_mode_found &
               ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_PROCESSED_INPUT |
                                   ENABLE_VIRTUAL_TERMINAL_INPUT);
  InterlockedExchange(&input_mode_taken, 1);
  if (SetConsoleMode(handles.input, mode) == 0)
    InterlockedExchange(&input_mode_taken, 0);
  // Some consoles (Wine's) begin to read the keyboard only at the first
  // wait: without this one, keys typed before the question would not be
  // seen and the first wait would be slow.
  WaitForSingleObject(handles.input, 0);
}

void restore_console() {
  if (InterlockedExchange(&input_mode_taken, 0) != 0)
    SetConsoleMode(handles.input, input_mode_found);
}

bool take_break() { return InterlockedExchange(&breaks_seen, 0) != 0; }

Progress progress;

[[noreturn]] void fail_output(DWORD error) {
  restore_console();
  bool reader_gone = error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ||
                     error == ERROR_PIPE_NOT_CONNECTED;
  if (reader_gone && !progress.question_started)
    ExitProcess(0);
  report_failure(N_("write error"), static_cast<int>(error));
  ExitProcess(progress.clock_set ? 0 : 1);
}
