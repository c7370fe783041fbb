// The console's modes: the question's taken, and the ones found put back
// on every way out.
#include "console.h"

namespace {

DWORD input_mode_found;
// The question's input mode may be in force; cleared by whoever puts the
// found mode back, so that it is put back once.
volatile LONG input_mode_taken;

DWORD output_mode_found;
volatile LONG output_mode_taken;

// The output modes under which a console may hold the cursor in the last
// column until the next character comes (Wine's does under virtual
// terminal processing alone). The cursor is then left there after a
// character written in that column as after one that ended just before
// it, and cannot tell the cells the line's characters took. The commands
// write no sequence for the console's virtual terminal.
const DWORD WRAP_HOLDING_MODES =
    ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN;

} // namespace

void take_output_mode() {
  if (GetConsoleMode(handles.output, &output_mode_found) == 0 ||
      (output_mode_found & WRAP_HOLDING_MODES) == 0)
    return;
  InterlockedExchange(&output_mode_taken, 1);
  if (SetConsoleMode(handles.output, output_mode_found & ~WRAP_HOLDING_MODES) ==
      0)
    InterlockedExchange(&output_mode_taken, 0);
}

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
  if (InterlockedExchange(&output_mode_taken, 0) != 0)
    SetConsoleMode(handles.output, output_mode_found);
}
