// What the console and clock sides of the Linux system services share.
#ifndef SYSTEM_SERVICES_LINUX_H
#define SYSTEM_SERVICES_LINUX_H

#include <time.h>

// Sets up the console once: the standard descriptors, the locale's character
// set, the signal handlers and raw mode. Every service calls it first.
void start_console();

// Chooses the language of the messages and finds their catalogue; called
// by start_console once the locale's character set is known.
void start_messages();

// CLOCK_MONOTONIC: setting the system clock does not move it.
struct timespec monotonic_now();

// Writes one line to standard error: the program's name and text.
void report_notice(const char *text);

#endif
