// The double-byte Shift-JIS characters of the commands' own texts, with
// their Unicode code points and UTF-8: a table made at build time from the
// texts by the C library's converter (make_own_characters). A terminal
// that speaks UTF-8 is written those characters, and their widths are
// told, without loading the converter.
#ifndef OWN_CHARACTERS_H
#define OWN_CHARACTERS_H

struct OwnCharacter {
  unsigned short shift_jis; // lead byte, then trail byte
  unsigned short unicode;   // beyond ASCII, in the first plane
  char utf8[4];             // two or three bytes, zero-terminated
};

// The first character of the table whose pair is pair or after it, in
// the order of the pairs; null past the last. From 0, one after the other,
// the whole table.
const OwnCharacter *own_character_from(unsigned pair);

#endif
