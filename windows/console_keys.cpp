// The keys. From a console they come as UTF-16 key events
// (ReadConsoleInputW: the A variant loses double-byte characters) and go
// on as Shift-JIS bytes; a character Shift-JIS lacks, as an emoji, is
// dropped whole. Keys without a character (arrows, function keys) are
// dropped. Redirected, standard input is read as bytes by a thread of its
// own, as a pipe always looks ready to a wait; its end abandons the line
// as Ctrl-C does, and nothing of it is discarded as typed ahead.
#include "console.h"
#include "system_services.h"
#include "timed_input.h"

namespace {

const wchar_t CTRL_U = 0x15; // the kill key: rubs out the whole line

struct Keys {
  char bytes[8]; // converted key bytes not yet given out
  int count;
  int next;
  int erases_due;    // Backspaces still to give for Ctrl-U
  wchar_t high_half; // the first of a surrogate pair, until its second
  // By virtual key code: the key's press was read since the last flush,
  // it gave a character, and how many characters had been taken then.
  bool pressed[256];
  bool down_gave[256];
  unsigned taken_at_press[256];
  unsigned taken; // characters taken from key events so far
};

Keys keys;

// Set on Ctrl-C and Ctrl-Break by the control handler's thread; wakes
// wait_for_key.
HANDLE break_event;
volatile LONG breaks_seen;

// Gives true once for each Ctrl-C or Ctrl-Break the control handler took.
bool take_break() { return InterlockedExchange(&breaks_seen, 0) != 0; }

// Redirected input: the reader hands over one block at a time.
struct Reader {
  HANDLE ready; // manual: set while a block, or the end, waits
  HANDLE taken; // the block was used up; read the next
  char bytes[512];
  DWORD count;
  DWORD next;
  volatile LONG ended;
};

Reader reader;

DWORD WINAPI read_input(void *) {
  for (;;) {
    DWORD got = 0;
    BOOL read = ReadFile(handles.input, reader.bytes, sizeof reader.bytes, &got,
                         nullptr);
    reader.next = 0;
    reader.count = read ? got : 0;
    if (reader.count == 0)
      InterlockedExchange(&reader.ended, 1);
    SetEvent(reader.ready);
    if (reader.count == 0)
      return 0;
    WaitForSingleObject(reader.taken, INFINITE);
  }
}

unsigned char poll_redirected() {
  if (WaitForSingleObject(reader.ready, 0) != WAIT_OBJECT_0)
    return 0;
  if (reader.next < reader.count) {
    unsigned char key = static_cast<unsigned char>(reader.bytes[reader.next++]);
    if (reader.next == reader.count) {
      ResetEvent(reader.ready);
      SetEvent(reader.taken);
    }
    return key;
  }
  return reader.ended != 0 ? 3 : 0; // the end of input cancels
}

// A character typed: Shift-JIS bytes to give out, or none.
void take_character(wchar_t character) {
  wchar_t units[2] = {character, 0};
  int length = 1;
  if (character >= 0xd800 && character <= 0xdbff) {
    keys.high_half = character;
    return;
  }
  if (character >= 0xdc00 && character <= 0xdfff) {
    if (keys.high_half == 0)
      return;
    units[0] = keys.high_half;
    units[1] = character;
    length = 2;
  }
  keys.high_half = 0;
  if (character == CTRL_U) {
    // As many Backspaces as the longest line has characters: the line
    // input rubs out each character whole.
    keys.erases_due = LINE_CAPACITY - 1;
    return;
  }
  BOOL defaulted = FALSE;
  int count =
      WideCharToMultiByte(SHIFT_JIS, WC_NO_BEST_FIT_CHARS, units, length,
                          keys.bytes, sizeof keys.bytes, nullptr, &defaulted);
  keys.count = defaulted ? 0 : count; // 0 too when it failed
  keys.next = 0;
}

// One input record. A key's character counts when it goes down. On its
// release it counts only where the console gives a character on the
// release alone: Alt let go after a code on the numeric pad, an input
// method's result. So the release counts only for a key whose press was
// read since the last flush (not the Enter that started the program, nor
// a key thrown away as typed ahead), whose press gave no character, and
// after which no other key gave one (not a Shift let go before the key it
// shifted): one key never gives its character twice.
void take_record(const INPUT_RECORD &record) {
  if (record.EventType != KEY_EVENT)
    return;
  const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
  wchar_t character = key.uChar.UnicodeChar;
  unsigned code = key.wVirtualKeyCode & 0xff;
  if (key.bKeyDown) {
    keys.pressed[code] = true;
    keys.down_gave[code] = character != 0;
    keys.taken_at_press[code] = keys.taken;
  } else {
    bool counts = keys.pressed[code] && !keys.down_gave[code] &&
                  keys.taken_at_press[code] == keys.taken;
    keys.pressed[code] = false;
    keys.down_gave[code] = false;
    if (!counts)
      return;
  }
  if (character == 0)
    return;
  ++keys.taken;
  // A held key repeats; one character is enough for a line this short.
  take_character(character);
}

} // namespace

void start_console_keys() {
  break_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void note_break() {
  InterlockedExchange(&breaks_seen, 1);
  SetEvent(break_event);
}

void start_input_reader() {
  reader.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  reader.taken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, read_input, nullptr, 0, nullptr);
  if (thread == nullptr)
    handles.input_ended = true;
  else
    CloseHandle(thread);
}

void flush_type_ahead() {
  if (!handles.input_is_console)
    return; // a pipe or a file holds the answers, not keys typed too early
  FlushConsoleInputBuffer(handles.input);
  for (int code = 0; code < 256; ++code) {
    keys.pressed[code] = false;
    keys.down_gave[code] = false;
  }
  keys.count = 0;
  keys.next = 0;
  keys.erases_due = 0;
  keys.high_half = 0;
}

unsigned char poll_key() {
  if (take_break()) {
    keys.erases_due = 0;
    keys.count = 0;
    return 3;
  }
  if (handles.input_ended)
    return 3;
  for (;;) {
    if (keys.erases_due > 0) {
      --keys.erases_due;
      return 8;
    }
    if (keys.next < keys.count)
      return static_cast<unsigned char>(keys.bytes[keys.next++]);
    if (!handles.input_is_console)
      return poll_redirected();
    DWORD waiting = 0;
    if (GetNumberOfConsoleInputEvents(handles.input, &waiting) == 0)
      return 3; // the console is gone
    if (waiting == 0)
      return 0;
    INPUT_RECORD record;
    DWORD got = 0;
    if (ReadConsoleInputW(handles.input, &record, 1, &got) == 0)
      return 3;
    if (got == 1)
      take_record(record);
  }
}

void wait_for_key(bool until_next_second) {
  DWORD timeout = INFINITE;
  if (until_next_second)
    timeout = static_cast<DWORD>(1000 - GetTickCount64() % 1000);
  if (keys.next < keys.count || keys.erases_due > 0 || handles.input_ended)
    return;
  HANDLE input = handles.input_is_console ? handles.input : reader.ready;
  HANDLE events[2] = {input, break_event};
  WaitForMultipleObjects(2, events, FALSE, timeout);
}

// Windows has no job control: a console program is never stopped.
bool continued_after_stop() { return false; }
