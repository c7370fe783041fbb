#ifndef ASKDATE_H
#define ASKDATE_H

// Shows the system date, asks for a new one and sets it. Gives the exit
// status.
int askdate(int argc, char **argv);

#endif
