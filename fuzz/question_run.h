// What the fuzz targets of both commands share: the command line drawn from
// the input, the run, and the checks that hold whatever was set.
#ifndef QUESTION_RUN_H
#define QUESTION_RUN_H

#include "fuzz_check.h"
#include "question.h"

// A time-limit option chosen by one byte of the input; null for none.
const char *take_option(FuzzBytes &input);

// Runs the question with option (null: none) as its command line and gives
// the exit status.
int run_question(const Question &question, const char *option);

// Whatever the run set: status 1 and a report exactly when a set was
// refused, the final line feed written, and polling that waited.
void check_ending(int status, bool refused, size_t input_size);

#endif
