#ifndef TESTS_SHIFT_JIS_H
#define TESTS_SHIFT_JIS_H

#include <string>

// The commands' texts are Shift-JIS; the tests spell them in UTF-8.
std::string sjis(const std::string &utf8);

#endif
