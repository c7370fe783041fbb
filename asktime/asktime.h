#ifndef ASKTIME_H
#define ASKTIME_H

#include "question.h"

// Shows the time of day, asks for a new one and sets it.
extern const Question TIME_QUESTION;

// Puts "0" before a text of exactly one character; text has room for two.
void pad_two_digits(char *text);

#endif
