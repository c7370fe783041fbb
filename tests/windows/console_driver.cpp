// A test helper for Windows consoles: runs a program in its own console,
// puts key events into the console's input (WriteConsoleInputW) as a
// script says, and writes down what the console itself holds: the rows of
// its screen buffer from the program's first row, and where its cursor is.
//
//   console_driver.exe RESULT_FILE SCRIPT_FILE PROGRAM [ARGUMENT...]
//
// The script has one step a line (UTF-8):
//   width N          before the start: the console becomes N columns wide
//   end within S     before the start: the wait for the program's end after
//                    the last step is S seconds (default 60), for a script
//                    with no steps whose keys come from elsewhere (typed at
//                    the terminal the console is drawn on)
//   terminal output  before the start: the console's output gets virtual
//                    terminal processing and DISABLE_NEWLINE_AUTO_RETURN,
//                    under which it holds the cursor in the last column
//                    until the next character
//   height N         before the start: the console's buffer becomes N rows
//                    high, its window as high, and the program starts on
//                    its last row (so the buffer scrolls at a line's end);
//                    rows and cursor are then counted from the buffer's top
//   type TEXT        each character of TEXT pressed and released ("\r" is
//                    Enter, "\b" Backspace, "\t" Tab, "\e" Esc, "\xHH" a
//                    character; another control character is its letter
//                    with Ctrl held, as Ctrl-C gives 03). After an Enter
//                    the helper waits until the screen changes (the
//                    program has answered it) or the program ends.
//   press VK CHAR [STATE]    one key press: virtual key code, character and
//                    control key state (LEFT_CTRL_PRESSED 8, SHIFT_PRESSED
//                    10, ENHANCED_KEY 100), in hex
//   release VK CHAR [STATE]  one key release
//   key VK CHAR [STATE]      one key pressed and released
//   ahead TEXT       TEXT typed before the program starts, as keys typed
//                    ahead of the question
//   terminal input   before the start: the console's input gets virtual
//                    terminal input (arrow keys as escape sequences)
//   mode             writes down the console's input mode: "mode" and
//                    the names of the flags set of line, echo, processed,
//                    terminal, and of the output's: terminal-output,
//                    no-auto-return
//   cursor           writes down where the console's cursor is
//   write TEXT       TEXT written on the console by the helper itself, as
//                    another program sharing the console would
//   wait MS          milliseconds with no key
// Before each step but "wait" the helper waits until the program waits for
// a key: the console's input is empty and its screen, with something
// written on it, has stood still for a second. After the last step it
// waits for the program's end (a minute, or as "end within" says). The
// result file, UTF-8, has lines "cursor X Y" (Y counted from the program's
// first row), "status N" (or "status none" when the program did not end)
// and the input mode the program left ("mode ...", when it ended), then
// "|ROW" for each row, trailing blanks left out.
//
// The helper shares its console with the program, so a Ctrl-C or
// Ctrl-Break the console turns into a control event reaches it too: it
// takes them and goes on (a handler routine is not inherited, so the
// program gets the console's default handling unless it sets its own).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

HANDLE input;
HANDLE output;
HANDLE child;

bool child_ended() { return WaitForSingleObject(child, 0) == WAIT_OBJECT_0; }
SHORT first_row;
bool rows_from_the_top;
FILE *result;

const int ROW_ROOM = 512;

// The console's rows from the program's first to the cursor's, as one text.
int screen_text(wchar_t *text, int room) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(output, &info) == 0)
    return 0;
  int length = 0;
  for (SHORT row = first_row; row <= info.dwCursorPosition.Y; ++row) {
    if (length + info.dwSize.X + 1 > room)
      break;
    DWORD got = 0;
    COORD at = {0, row};
    ReadConsoleOutputCharacterW(output, text + length,
                                static_cast<DWORD>(info.dwSize.X), at, &got);
    length += static_cast<int>(got);
    text[length++] = L'\n';
  }
  return length;
}

// Whether the program has written anything yet: a console slow to start
// it shows a blank screen that stands still too.
bool has_text(const wchar_t *text, int length) {
  for (int i = 0; i < length; ++i)
    if (text[i] != L' ' && text[i] != L'\n')
      return true;
  return false;
}

// Until the program waits for a key: no event left unread, something
// written and the screen unchanged for ten looks a tenth of a second
// apart. A minute at most.
void wait_until_still() {
  static wchar_t before[16384], now[16384];
  int before_length = -1;
  int still = 0;
  for (int i = 0; i < 600 && still < 10 && !child_ended(); ++i) {
    Sleep(100);
    DWORD waiting = 0;
    GetNumberOfConsoleInputEvents(input, &waiting);
    int length = screen_text(now, 16384);
    if (waiting == 0 && length == before_length &&
        memcmp(now, before, sizeof(wchar_t) * length) == 0 &&
        has_text(now, length))
      ++still;
    else
      still = 0;
    memcpy(before, now, sizeof(wchar_t) * length);
    before_length = length;
  }
}

// Until the screen differs from TEXT, or the program has ended (or a
// minute has gone).
void wait_until_changed(const wchar_t *text, int length) {
  static wchar_t now[16384];
  for (int i = 0; i < 600 && !child_ended(); ++i) {
    int now_length = screen_text(now, 16384);
    if (now_length != length ||
        memcmp(now, text, sizeof(wchar_t) * length) != 0)
      return;
    Sleep(100);
  }
}

// Until the program has read every event put in, or has ended (or a
// minute has gone).
void wait_until_read() {
  for (int i = 0; i < 600 && !child_ended(); ++i) {
    DWORD waiting = 0;
    if (GetNumberOfConsoleInputEvents(input, &waiting) == 0 || waiting == 0)
      return;
    Sleep(100);
  }
}

void put_key(bool down, WORD code, wchar_t character, DWORD state) {
  INPUT_RECORD record;
  ZeroMemory(&record, sizeof record);
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down;
  record.Event.KeyEvent.wRepeatCount = 1;
  record.Event.KeyEvent.wVirtualKeyCode = code;
  record.Event.KeyEvent.wVirtualScanCode =
      static_cast<WORD>(MapVirtualKeyW(code, 0));
  record.Event.KeyEvent.uChar.UnicodeChar = character;
  record.Event.KeyEvent.dwControlKeyState = state;
  DWORD written = 0;
  WriteConsoleInputW(input, &record, 1, &written);
}

// A character typed: the key that gives it pressed and released, with
// Shift held where it needs it. Enter, Backspace, Tab and Esc have keys of
// their own; another control character is its letter with Ctrl held.
void type_character(wchar_t character) {
  SHORT key = VkKeyScanW(character);
  WORD code = key == -1 ? 0 : static_cast<WORD>(key & 0xff);
  bool shifted = key != -1 && (key & 0x100) != 0;
  bool controlled = false;
  if (character == L'\r')
    code = VK_RETURN;
  else if (character == L'\b')
    code = VK_BACK;
  else if (character == L'\t')
    code = VK_TAB;
  else if (character == 0x1b)
    code = VK_ESCAPE;
  else if (character < 0x20) {
    code = static_cast<WORD>('@' + character);
    shifted = false;
    controlled = true;
  }
  DWORD state =
      (shifted ? SHIFT_PRESSED : 0) | (controlled ? LEFT_CTRL_PRESSED : 0);
  if (shifted)
    put_key(true, VK_SHIFT, 0, SHIFT_PRESSED);
  if (controlled)
    put_key(true, VK_CONTROL, 0, LEFT_CTRL_PRESSED);
  put_key(true, code, character, state);
  put_key(false, code, character, state);
  if (controlled)
    put_key(false, VK_CONTROL, 0, shifted ? SHIFT_PRESSED : 0);
  if (shifted)
    put_key(false, VK_SHIFT, 0, 0);
}

void type_text(const char *text) {
  wchar_t wide[256];
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 256);
  for (int i = 0; i + 1 < length; ++i) {
    wchar_t character = wide[i];
    if (character == L'\\' && i + 2 < length) {
      wchar_t escape = wide[++i];
      if (escape == L'r')
        character = L'\r';
      else if (escape == L'b')
        character = L'\b';
      else if (escape == L't')
        character = L'\t';
      else if (escape == L'e')
        character = 0x1b;
      else if (escape == L'x' && i + 2 < length) {
        wchar_t hex[3] = {wide[i + 1], wide[i + 2], 0};
        character = static_cast<wchar_t>(wcstoul(hex, nullptr, 16));
        i += 2;
      } else
        character = escape;
    }
    type_character(character);
  }
}

void write_on_console(const char *text) {
  wchar_t wide[256];
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 256);
  DWORD written = 0;
  if (length > 1)
    WriteConsoleW(output, wide, static_cast<DWORD>(length - 1), &written,
                  nullptr);
}

void write_cursor() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(output, &info);
  fprintf(result, "cursor %d %d\n", info.dwCursorPosition.X,
          info.dwCursorPosition.Y - first_row);
}

void add_input_mode(DWORD flags) {
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode) == 0 ||
      SetConsoleMode(input, mode | flags) == 0)
    fprintf(result, "input mode refused: %lu\n", GetLastError());
}

void write_mode() {
  DWORD mode = 0;
  DWORD output_mode = 0;
  GetConsoleMode(input, &mode);
  GetConsoleMode(output, &output_mode);
  fprintf(result, "mode%s%s%s%s%s%s\n",
          (mode & ENABLE_LINE_INPUT) != 0 ? " line" : "",
          (mode & ENABLE_ECHO_INPUT) != 0 ? " echo" : "",
          (mode & ENABLE_PROCESSED_INPUT) != 0 ? " processed" : "",
          (mode & ENABLE_VIRTUAL_TERMINAL_INPUT) != 0 ? " terminal" : "",
          (output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0
              ? " terminal-output"
              : "",
          (output_mode & DISABLE_NEWLINE_AUTO_RETURN) != 0 ? " no-auto-return"
                                                           : "");
}

void set_width(int columns) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(output, &info);
  SMALL_RECT window = {
      0, 0, static_cast<SHORT>(columns - 1),
      static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top)};
  SetConsoleWindowInfo(output, TRUE, &window);
  COORD size = {static_cast<SHORT>(columns), info.dwSize.Y};
  if (SetConsoleScreenBufferSize(output, size) == 0)
    fprintf(result, "width refused: %lu\n", GetLastError());
}

void add_output_mode() {
  DWORD mode = 0;
  GetConsoleMode(output, &mode);
  if (SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                 DISABLE_NEWLINE_AUTO_RETURN) == 0)
    fprintf(result, "output mode refused: %lu\n", GetLastError());
}

void set_height(int rows) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(output, &info);
  SMALL_RECT window = {
      0, 0, static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left),
      static_cast<SHORT>(rows - 1)};
  SetConsoleWindowInfo(output, TRUE, &window);
  COORD size = {info.dwSize.X, static_cast<SHORT>(rows)};
  if (SetConsoleScreenBufferSize(output, size) == 0)
    fprintf(result, "height refused: %lu\n", GetLastError());
  COORD last = {0, static_cast<SHORT>(rows - 1)};
  SetConsoleCursorPosition(output, last);
  rows_from_the_top = true;
}

void write_rows() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(output, &info);
  SHORT last = first_row;
  wchar_t row[ROW_ROOM];
  // The last row that is not blank.
  for (SHORT y = first_row; y < info.dwSize.Y; ++y) {
    DWORD got = 0;
    COORD at = {0, y};
    ReadConsoleOutputCharacterW(output, row, static_cast<DWORD>(info.dwSize.X),
                                at, &got);
    for (DWORD x = 0; x < got; ++x)
      if (row[x] != L' ')
        last = y;
  }
  for (SHORT y = first_row; y <= last; ++y) {
    DWORD got = 0;
    COORD at = {0, y};
    ReadConsoleOutputCharacterW(output, row, static_cast<DWORD>(info.dwSize.X),
                                at, &got);
    while (got > 0 && row[got - 1] == L' ')
      --got;
    char bytes[ROW_ROOM * 3];
    int length = WideCharToMultiByte(CP_UTF8, 0, row, static_cast<int>(got),
                                     bytes, sizeof bytes, nullptr, nullptr);
    fprintf(result, "|%.*s\n", length, bytes);
  }
}

// Ctrl-C and Ctrl-Break are the program's to take; the helper goes on.
BOOL WINAPI take_control_event(DWORD) { return TRUE; }

} // namespace

int main(int argc, char **argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: console_driver RESULT SCRIPT PROGRAM [ARG...]\n");
    return 2;
  }
  result = fopen(argv[1], "w");
  FILE *script = fopen(argv[2], "r");
  if (result == nullptr || script == nullptr) {
    fprintf(stderr, "console_driver: cannot open %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  SetConsoleCtrlHandler(take_control_event, TRUE);
  input = GetStdHandle(STD_INPUT_HANDLE);
  output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
  DWORD end_within = 60000;
  static char steps[64][256];
  int count = 0;
  while (count < 64 && fgets(steps[count], sizeof steps[count], script)) {
    steps[count][strcspn(steps[count], "\r\n")] = 0;
    if (strncmp(steps[count], "width ", 6) == 0)
      set_width(atoi(steps[count] + 6));
    else if (strncmp(steps[count], "end within ", 11) == 0)
      end_within = static_cast<DWORD>(atoi(steps[count] + 11)) * 1000;
    else if (strcmp(steps[count], "terminal output") == 0)
      add_output_mode();
    else if (strncmp(steps[count], "height ", 7) == 0)
      set_height(atoi(steps[count] + 7));
    else if (strcmp(steps[count], "terminal input") == 0)
      add_input_mode(ENABLE_VIRTUAL_TERMINAL_INPUT);
    else if (strncmp(steps[count], "ahead ", 6) == 0)
      type_text(steps[count] + 6);
    else if (steps[count][0] != 0)
      ++count;
  }
  fclose(script);

  char command[1024] = "";
  for (int i = 3; i < argc; ++i) {
    strncat(command, argv[i], sizeof command - strlen(command) - 2);
    strncat(command, " ", sizeof command - strlen(command) - 1);
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  GetConsoleScreenBufferInfo(output, &info);
  first_row =
      rows_from_the_top ? static_cast<SHORT>(0) : info.dwCursorPosition.Y;
  STARTUPINFOA start;
  ZeroMemory(&start, sizeof start);
  start.cb = sizeof start;
  PROCESS_INFORMATION process;
  if (CreateProcessA(nullptr, command, nullptr, nullptr, TRUE, 0, nullptr,
                     nullptr, &start, &process) == 0) {
    fprintf(result, "cannot start %s: %lu\n", command, GetLastError());
    return 1;
  }
  child = process.hProcess;
  for (int i = 0; i < count; ++i) {
    char *step = steps[i];
    if (strncmp(step, "wait ", 5) == 0) {
      Sleep(static_cast<DWORD>(atoi(step + 5)));
      continue;
    }
    wait_until_still();
    if (strncmp(step, "type ", 5) == 0) {
      // An Enter that ends the text is answered on the screen: what is
      // typed before the answer is thrown away as typed ahead of the next
      // question. So the Enter goes alone once the rest is shown, and the
      // step ends when the screen has changed.
      size_t length = strlen(step);
      if (length >= 7 && strcmp(step + length - 2, "\\r") == 0) {
        step[length - 2] = 0;
        type_text(step + 5);
        wait_until_read();
        wait_until_still();
        static wchar_t before[16384];
        int before_length = screen_text(before, 16384);
        type_character(L'\r');
        wait_until_read();
        wait_until_changed(before, before_length);
      } else {
        type_text(step + 5);
      }
    } else if (strncmp(step, "press ", 6) == 0 ||
               strncmp(step, "release ", 8) == 0 ||
               strncmp(step, "key ", 4) == 0) {
      char *end = strchr(step, ' ');
      unsigned long code = strtoul(end, &end, 16);
      auto character = static_cast<wchar_t>(strtoul(end, &end, 16));
      auto state = static_cast<DWORD>(strtoul(end, nullptr, 16));
      if (step[0] != 'r')
        put_key(true, static_cast<WORD>(code), character, state);
      if (step[0] != 'p')
        put_key(false, static_cast<WORD>(code), character, state);
    } else if (strcmp(step, "mode") == 0) {
      write_mode();
      continue;
    } else if (strncmp(step, "write ", 6) == 0) {
      write_on_console(step + 6);
      continue;
    } else if (strcmp(step, "cursor") == 0) {
      write_cursor();
      continue;
    } else {
      fprintf(result, "no such step: %s\n", step);
    }
    wait_until_read();
  }
  DWORD status = 0;
  if (WaitForSingleObject(process.hProcess, end_within) == WAIT_OBJECT_0 &&
      GetExitCodeProcess(process.hProcess, &status) != 0) {
    fprintf(result, "status %lu\n", status);
    write_mode(); // as the program found it
  } else {
    fprintf(result, "status none\n");
    TerminateProcess(process.hProcess, 1);
  }
  write_rows();
  fclose(result);
  return 0;
}
