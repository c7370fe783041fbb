#include "question.h"

#include "system_services.h"
#include "timed_input.h"

int ask_question(const Question &question, int argc, char *const *argv) {
  int16_t timeout = parse_timeout_option(argc - 1, argv + 1);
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
