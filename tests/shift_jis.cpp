/*
 * Converts UTF-8 to CP932 with one iconv call and throws when that fails.
 */
#include "shift_jis.h"

#include <iconv.h>

#include <stdexcept>

std::string sjis(const std::string &utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("no UTF-8 to CP932 converter");
  // A CP932 character takes at most two bytes: the three bytes of あ get six here, and four come
  // back unused.
  std::string out(utf8.size() * 2, '\0');
  char *in = const_cast<char *>(utf8.data());
  size_t in_left = utf8.size();
  char *to = out.data();
  size_t out_left = out.size();
  size_t done = iconv(cd, &in, &in_left, &to, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1))
    throw std::runtime_error("not convertible to CP932: " + utf8);
  out.resize(out.size() - out_left);
  return out;
}
