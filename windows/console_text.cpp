// Texts on the standard handles. On a console, the commands' Shift-JIS
// text is converted to UTF-16 and written with WriteConsoleW, without
// touching the console's code page, which would outlast the program.
// Redirected, the Shift-JIS bytes go as they stand. Line feeds are written
// as CR LF either way.
#include "console.h"
#include "timed_input.h"

StandardHandles handles;

DWORD write_wide_text(HANDLE handle, const wchar_t *text, DWORD length) {
  while (length > 0) {
    DWORD written = 0;
    if (WriteConsoleW(handle, text, length, &written, nullptr) == 0)
      return GetLastError();
    if (written == 0)
      return ERROR_WRITE_FAULT;
    text += written;
    length -= written;
  }
  return 0;
}

namespace {

DWORD write_bytes(HANDLE handle, const char *bytes, DWORD length) {
  while (length > 0) {
    DWORD written = 0;
    if (WriteFile(handle, bytes, length, &written, nullptr) == 0)
      return GetLastError();
    if (written == 0)
      return ERROR_WRITE_FAULT;
    bytes += written;
    length -= written;
  }
  return 0;
}

// A run of Shift-JIS bytes without line feeds.
DWORD write_run(HANDLE handle, bool is_console, const char *bytes,
                DWORD length) {
  if (length == 0)
    return 0;
  if (!is_console)
    return write_bytes(handle, bytes, length);
  wchar_t wide[256];
  while (length > 0) {
    // Cut between characters: never after a first byte.
    DWORD piece = 0;
    while (piece < length && piece < 120)
      piece += is_lead_byte(static_cast<unsigned char>(bytes[piece])) &&
                       piece + 1 < length
                   ? 2
                   : 1;
    int count = MultiByteToWideChar(SHIFT_JIS, 0, bytes,
                                    static_cast<int>(piece), wide, 256);
    if (count <= 0)
      return GetLastError();
    DWORD error = write_wide_text(handle, wide, static_cast<DWORD>(count));
    if (error != 0)
      return error;
    bytes += piece;
    length -= piece;
  }
  return 0;
}

} // namespace

DWORD write_console_text(HANDLE handle, bool is_console, const char *bytes,
                         DWORD length) {
  const char *line = bytes;
  const char *end = bytes + length;
  for (const char *p = bytes;; ++p) {
    if (p != end && *p != '\n')
      continue;
    DWORD error =
        write_run(handle, is_console, line, static_cast<DWORD>(p - line));
    if (error == 0 && p != end)
      error = write_run(handle, is_console, "\r\n", 2);
    if (error != 0 || p == end)
      return error;
    line = p + 1;
  }
}
