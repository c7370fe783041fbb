// The start and the end of the console: which standard handles are a
// console, the input mode the question takes, and the control handler that
// puts it back on every way out.
#include <stdlib.h>

#include "console.h"
#include "system_services.h"

namespace {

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
    note_break();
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
  start_console_keys();
}

void take_keyboard() {
  progress.question_started = true;
  atexit(restore_at_exit);
  SetConsoleCtrlHandler(take_control_event, TRUE);
  if (handles.output_is_console)
    take_output_mode();
  if (handles.input_ended)
    return;
  if (!handles.input_is_console) {
    start_input_reader();
    return;
  }
  take_input_mode();
}
