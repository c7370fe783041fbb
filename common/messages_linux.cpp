// The usage and the failure reports in the user's language, through the
// system's message catalogues (GNU gettext). The catalogue of the programs
// is found in the locale directory they were installed with, or in
// TEXTDOMAINDIR where the program is not in secure mode (a file capability
// or set-user-ID makes it so), as is any other file that the environment
// names. The C library takes the language from LANGUAGE and LC_MESSAGES.
#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

#include "system_services.h"
#include "system_services_linux.h"

#ifndef ASKDATE_LOCALEDIR
#error "ASKDATE_LOCALEDIR must give the directory of the message catalogues"
#endif

namespace {

const char TEXT_DOMAIN[] = "askdate";

} // namespace

const char *const NATIVE_HELP_OPTION = nullptr;

void start_messages() {
  setlocale(LC_MESSAGES, "");
  const char *directory = secure_getenv("TEXTDOMAINDIR");
  if (directory == nullptr || *directory != '/')
    directory = ASKDATE_LOCALEDIR;
  bindtextdomain(TEXT_DOMAIN, directory);
  // Shift-JIS, so that the translations go to the terminal the way the
  // commands' own texts do.
  bind_textdomain_codeset(TEXT_DOMAIN, "CP932");
}

const char *translate(const char *text) {
  start_console();
  return dgettext(TEXT_DOMAIN, text);
}
