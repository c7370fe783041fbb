// Start-up of the Linux console, in a fixed order: the standard
// descriptors, the zone, the character set, the terminal as found, the
// output and the keys; then, for the question only, the terminal itself.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include "console_charset.h"
#include "console_keys.h"
#include "console_output.h"
#include "reports.h"
#include "system_services.h"
#include "terminal_mode.h"

namespace {

// A standard descriptor that is closed is opened on /dev/null, so that no
// file opened later takes its place; gives which were closed. One poll asks
// of all three at once: a closed one shows as POLLNVAL.
void fill_closed_descriptors(bool (&closed)[3]) {
  struct pollfd standard[3] = {
      {STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
  bool asked = poll(standard, 3, 0) >= 0;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    closed[fd] = false;
    if (!asked || (standard[fd].revents & POLLNVAL) == 0)
      continue;
    if (open("/dev/null", O_RDWR) == fd)
      closed[fd] = true;
  }
}

} // namespace

void open_console() {
  // The C library's own heap (the locale, the converters) grows in one
  // step where it would take two; pages never touched cost no memory.
  mallopt(M_TOP_PAD, 512 * 1024);
  bool closed[3];
  fill_closed_descriptors(closed);
  tzset();
  start_console_charset();
  // A closed reader of standard output shows as a failed write, not a
  // death by SIGPIPE with the terminal left raw.
  signal(SIGPIPE, SIG_IGN);
  start_terminal_mode();
  start_console_output(closed[STDOUT_FILENO]);
  start_console_keys(closed[STDIN_FILENO]);
}

// On a virtual console that speaks UTF-8 and may be given a font, the
// questions are written with their own, in which the kanji and kana of
// the texts have glyphs; elsewhere as on any terminal.
void take_keyboard() {
  note_question_started();
  open_converters();
  take_terminal();
  if (terminal_set_is_utf8() && take_console_font())
    use_console_font();
  // The current value and the prompt after it.
  hold_next_line();
}
