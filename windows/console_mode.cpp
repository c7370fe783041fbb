// The console's input mode: the question's taken, and the one found put
// back on every way out.
#include "console.h"

namespace {

DWORD input_mode_found;
// The question's input mode may be in force; cleared by whoever puts the
// found mode back, so that it is put back once.
volatile LONG input_mode_taken;

} // namespace

void take_input_mode() {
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
