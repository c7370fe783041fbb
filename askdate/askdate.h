#ifndef ASKDATE_H
#define ASKDATE_H

#include "question.h"

// Shows the system date, asks for a new one and sets it.
extern const Question DATE_QUESTION;

#endif
