#include "own_characters.h"

namespace {

#include "own_characters_table.h"

const int OWN_CHARACTER_COUNT =
    static_cast<int>(sizeof OWN_CHARACTERS / sizeof OWN_CHARACTERS[0]);

// The first entry at or after the pair.
int first_from(unsigned pair) {
  int low = 0, high = OWN_CHARACTER_COUNT;
  while (low < high) {
    int middle = (low + high) / 2;
    if (OWN_CHARACTERS[middle].shift_jis < pair)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

} // namespace

unsigned long own_character_unicode(unsigned char lead, unsigned char trail) {
  unsigned pair = static_cast<unsigned>(lead << 8 | trail);
  int at = first_from(pair);
  if (at < OWN_CHARACTER_COUNT && OWN_CHARACTERS[at].shift_jis == pair)
    return OWN_CHARACTERS[at].unicode;
  return 0;
}

bool own_character_lead(unsigned char byte) {
  int at = first_from(static_cast<unsigned>(byte << 8));
  return byte != 0 && at < OWN_CHARACTER_COUNT &&
         OWN_CHARACTERS[at].shift_jis >> 8 == byte;
}

int put_utf8(unsigned long code, char *out) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xc0 | code >> 6);
    out[1] = static_cast<char>(0x80 | (code & 0x3f));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xe0 | code >> 12);
    out[1] = static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out[2] = static_cast<char>(0x80 | (code & 0x3f));
    return 3;
  }
  out[0] = static_cast<char>(0xf0 | code >> 18);
  out[1] = static_cast<char>(0x80 | (code >> 12 & 0x3f));
  out[2] = static_cast<char>(0x80 | (code >> 6 & 0x3f));
  out[3] = static_cast<char>(0x80 | (code & 0x3f));
  return 4;
}

const OwnCharacter *own_characters(int &count) {
  count = OWN_CHARACTER_COUNT;
  return OWN_CHARACTERS;
}
