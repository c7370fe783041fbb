#include "question.h"

#include "system_services.h"
#include "text_format.h"
#include "timed_input.h"

#ifndef ASKDATE_VERSION
#error "ASKDATE_VERSION must give the version (the CMake project's)"
#endif

namespace {

// The parts of the --help text that both commands share: the options, the
// keys (where the platform has no paragraph of its own) and the exit status.
const char OPTIONS_USAGE[] =
    N_("\n"
       "Options:\n"
       "  /N, -N     wait N seconds (default 10) for typing to start\n"
       "  --help     show this help and exit\n"
       "  --version  show the version and exit\n"
       "\n");
const char KEYS_USAGE[] = N_(
    "Keys: Enter takes the answer, Backspace rubs out the last character\n"
    "and Ctrl-U the whole answer, Ctrl-C abandons it. Enter on an empty line,\n"
    "Ctrl-C and the time limit leave the clock as it was. An invalid answer\n"
    "is asked again.\n"
    "\n");
const char EXIT_STATUS_USAGE[] =
    N_("Exit status: 0 when the clock was set or left as it was; 1 when the\n"
       "system refused the new value or the output could not be written.\n");

// The zero check comes before the step forward, so equal texts end the loop at their shared
// terminator; "--helpx" against "--help" stops at 'x' versus zero.
bool same_text(const char *a, const char *b) {
  for (; *a == *b; ++a, ++b)
    if (*a == 0)
      return true;
  return false;
}

bool asks_for_usage(const char *argument) {
  // same_text reads through both pointers, so a null option must be ruled out first.
  return same_text(argument, "--help") ||
         (NATIVE_HELP_OPTION != nullptr &&
          same_text(argument, NATIVE_HELP_OPTION));
}

} // namespace

int ask_question(const Question &question, int argc, char *const *argv) {
  open_console();
  if (argc > 1 && asks_for_usage(argv[1])) {
    // In one piece, as one write: a reader sees the usage whole or not at
    // all. Room for every translation of it, in Shift-JIS, many times over.
    char usage[2048];
    format_text(usage, sizeof usage, "%s%s%s%s", translate(question.usage),
                translate(OPTIONS_USAGE),
                translate(NATIVE_KEYS_USAGE != nullptr ? NATIVE_KEYS_USAGE
                                                       : KEYS_USAGE),
                translate(EXIT_STATUS_USAGE));
    write_text(usage);
    return 0;
  }
  if (argc > 1 && same_text(argv[1], "--version")) {
    char text[64];
    format_text(text, sizeof text, "%s %s\n", question.name, ASKDATE_VERSION);
    write_text(text);
    return 0;
  }
  int16_t timeout = parse_timeout_option(argc - 1, argv + 1);
  take_keyboard();
  question.show_current();
  char line[LINE_CAPACITY];
  int result = 0;
  for (;;) {
    write_text(question.prompt);
    if (read_timed_line(line, timeout) == 0)
      break;
    result = question.take_answer(line);
    if (result != ANSWER_INVALID && result != NO_SUCH_LOCAL_TIME)
      break;
    write_text(question.invalid_entry);
  }
  write_text("\n");
  if (result > 0) {
    report_failure(question.refused, result);
    return 1;
  }
  return 0;
}
