// The fuzz input as a session at the keyboard, for the question loop and the
// line input run against the fake system services.
#ifndef FAKE_SESSION_H
#define FAKE_SESSION_H

#include "fuzz_check.h"

// Clears the fake and scripts it from the input:
// - one byte n: n % 8 keys typed ahead of the question, which come next;
// - then, to the end, the session: byte 0xff followed by n is a pause of
//   (n + 1) * 50 ms with no key (up to 12.8 s, longer than the default time
//   limit), or the key 0xff itself when n is 0xff; every other byte is a key
//   arriving at once.
void script_fake_session(FuzzBytes &input);

// A bound on poll_key calls for a session of the input's size: a loop that
// waits properly polls once per key, per step of time and per question, so
// going beyond it means polling without waiting.
long long poll_bound(size_t input_size);

#endif
