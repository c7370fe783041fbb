// Start-up of the Linux console, in a fixed order: the standard
// descriptors, the zone, the character set, the terminal as found, the
// output and the keys; then, for the question only, the terminal itself.
#include <errno.h>
#include <fcntl.h>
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
// file opened later takes its place; gives which were closed.
void fill_closed_descriptors(bool (&closed)[3]) {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    closed[fd] = false;
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
      continue;
    if (open("/dev/null", O_RDWR) == fd)
      closed[fd] = true;
  }
}

} // namespace

void open_console() {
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
  take_terminal();
  if (terminal_set_is_utf8() && take_console_font())
    use_console_font();
}
