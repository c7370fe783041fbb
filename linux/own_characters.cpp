/*
 * Looks characters up by binary search in the generated table, which must stay sorted by pair.
 */
#include "own_characters.h"

namespace {

#include "own_characters_table.h"

const int OWN_CHARACTER_COUNT =
    static_cast<int>(sizeof OWN_CHARACTERS / sizeof OWN_CHARACTERS[0]);

} // namespace

const OwnCharacter *own_character_from(unsigned pair) {
  int low = 0, high = OWN_CHARACTER_COUNT;
  // Entries before low are less than pair; those from high on are not.
  while (low < high) {
    int middle = (low + high) / 2;
    if (OWN_CHARACTERS[middle].shift_jis < pair)
      low = middle + 1;
    else
      high = middle;
  }
  return low < OWN_CHARACTER_COUNT ? &OWN_CHARACTERS[low] : nullptr;
}
