// Failure reports on standard error, "program: what: reason", the reason
// in the system's own words; and the texts, which stay English, as there
// is no message catalogue here.
#include "console.h"
#include "system_services.h"
#include "text_format.h"

namespace {

// The options of the usage as the commands give them, and as they read on
// Windows, which also takes /? for the usage.
const char COMMON_OPTIONS_USAGE[] =
    "\n"
    "Options:\n"
    "  /N, -N     wait N seconds (default 10) for typing to start\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n";

const char WINDOWS_OPTIONS_USAGE[] =
    "\n"
    "Options:\n"
    "  /N, -N     wait N seconds (default 10) for typing to start\n"
    "  /?, --help show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n";

// The program's name: its file's, without the folder and the ".exe".
void program_name(char *name, DWORD room) {
  char path[MAX_PATH];
  DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) {
    lstrcpynA(name, "askdate", static_cast<int>(room));
    return;
  }
  const char *base = path;
  for (const char *p = path; *p != 0; ++p)
    if (*p == '\\' || *p == '/')
      base = p + 1;
  lstrcpynA(name, base, static_cast<int>(room));
  int end = lstrlenA(name);
  if (end > 4 && lstrcmpiA(name + end - 4, ".exe") == 0)
    name[end - 4] = 0;
}

// The system's text for an error, in Shift-JIS, without its full stop and
// line end.
const char *reason_text(int error, char *text, int room) {
  wchar_t wide[256];
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
          FORMAT_MESSAGE_MAX_WIDTH_MASK,
      nullptr, static_cast<DWORD>(error), 0, wide, 256, nullptr);
  int count = length == 0 ? 0
                          : WideCharToMultiByte(SHIFT_JIS, 0, wide,
                                                static_cast<int>(length), text,
                                                room - 1, nullptr, nullptr);
  while (count > 0 && (text[count - 1] == ' ' || text[count - 1] == '.' ||
                       text[count - 1] == '\r' || text[count - 1] == '\n'))
    --count;
  if (count <= 0)
    format_text(text, room, "Windows error %d", error);
  else
    text[count] = 0;
  return text;
}

} // namespace

void report_failure(const char *what, int error) {
  char name[64];
  char reason[512];
  char line[768];
  program_name(name, sizeof name);
  int length =
      format_text(line, sizeof line, "%s: %s: %s\n", name, translate(what),
                  reason_text(error, reason, sizeof reason));
  write_console_text(handles.error, handles.error_is_console, line,
                     static_cast<DWORD>(length));
}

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

// The texts stay as they are, but for the options of the usage, which name
// those of Windows.
const char *translate(const char *text) {
  return lstrcmpA(text, COMMON_OPTIONS_USAGE) == 0 ? WINDOWS_OPTIONS_USAGE
                                                   : text;
}

const char *const NATIVE_HELP_OPTION = "/?";
// The keys, with Ctrl-Break, which abandons the answer as Ctrl-C does.
const char *const NATIVE_KEYS_USAGE =
    "Keys: Enter takes the answer, Backspace rubs out the last character\n"
    "and Ctrl-U the whole answer, Ctrl-C or Ctrl-Break abandons it. Enter on\n"
    "an empty line, Ctrl-C, Ctrl-Break and the time limit leave the clock as\n"
    "it was. An invalid answer is asked again.\n"
    "\n";
