// The usage and the failure reports in the user's language, through the
// system's message catalogues (GNU gettext). The catalogue of the programs
// is found in the locale directory they were installed with, or in
// TEXTDOMAINDIR where the program is not in secure mode (a file capability
// or set-user-ID makes it so), as is any other file that the environment
// names. The C library takes the language from LANGUAGE and LC_MESSAGES.
// All of it is set up the first time a text is translated: a question
// that ends well needs none of it.
#include "reports.h"

#include <errno.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "console_charset.h"
#include "system_services.h"
#include "terminal_mode.h"

#ifndef ASKDATE_LOCALEDIR
#error "ASKDATE_LOCALEDIR must give the directory of the message catalogues"
#endif

namespace {

const char TEXT_DOMAIN[] = "askdate";

bool messages_started;

// How far the program came, for the status of a write error.
struct Progress {
  bool question_started;
  bool clock_set;
};

Progress progress;

void start_messages() {
  messages_started = true;
  setlocale(LC_MESSAGES, "");
  const char *directory = secure_getenv("TEXTDOMAINDIR");
  if (directory == nullptr || *directory != '/')
    directory = ASKDATE_LOCALEDIR;
  bindtextdomain(TEXT_DOMAIN, directory);
  // Shift-JIS, so that the translations go to the terminal the way the
  // commands' own texts do.
  bind_textdomain_codeset(TEXT_DOMAIN, "CP932");
}

// The one way failures are told: "program: what: reason", what translated.
// The translation comes first: it chooses the language of strerror too.
void tell_failure(const char *what, int error) {
  char text[512];
  terminal_text(translate(what), text, sizeof text);
  fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, text,
          strerror(error));
}

} // namespace

const char *const NATIVE_HELP_OPTION = nullptr;
const char *const NATIVE_KEYS_USAGE = nullptr;

const char *translate(const char *text) {
  if (!messages_started)
    start_messages();
  return dgettext(TEXT_DOMAIN, text);
}

void report_failure(const char *what, int error) {
  restore_terminal();
  tell_failure(what, error);
}

void report_notice(const char *text) {
  restore_terminal();
  char converted[512];
  terminal_text(translate(text), converted, sizeof converted);
  fprintf(stderr, "%s: %s\n", program_invocation_short_name, converted);
}

void note_question_started() { progress.question_started = true; }

void note_clock_set() { progress.clock_set = true; }

void fail_write(int error) {
  leave_terminal();
  if (error == EPIPE && !progress.question_started)
    exit(0);
  tell_failure(N_("write error"), error);
  // A run that set the clock must not end as one that left it alone.
  exit(progress.clock_set ? 0 : 1);
}
