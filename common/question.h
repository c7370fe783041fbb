// The course both commands follow: show the current value, ask under the
// time limit until a valid answer or nothing, set the clock from it.
#ifndef QUESTION_H
#define QUESTION_H

// What take_answer gives for an answer that fails validation; otherwise it
// gives what the set operation gave (0, NO_SUCH_LOCAL_TIME, or the system's
// error code). An answer the local clock never shows is invalid too.
const int ANSWER_INVALID = -1;

struct Question {
  void (*show_current)();
  const char *prompt;
  const char *invalid_entry;
  // Validates a non-empty answer line and, when it is valid, sets the clock.
  int (*take_answer)(const char *line);
  const char *refused; // what failed, for the report of a refused set
};

// Runs the whole command from its command line (argv[0] the program's
// name) and gives its exit status: 0, or 1 when the system refused to set
// the clock.
int ask_question(const Question &question, int argc, char *const *argv);

#endif
