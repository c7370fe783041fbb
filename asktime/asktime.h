#ifndef ASKTIME_H
#define ASKTIME_H

// Shows the time of day, asks for a new one and sets it. Gives the exit
// status.
int asktime(int argc, char **argv);

// Puts "0" before a text of exactly one character; text has room for two.
void pad_two_digits(char *text);

#endif
