// The double-byte Shift-JIS characters of the commands' own texts, with
// their Unicode code points: a table made at build time from the texts by
// the C library's converter (make_own_characters). A terminal that speaks
// UTF-8 is written those characters, and their widths are told, without
// loading the converter.
#ifndef OWN_CHARACTERS_H
#define OWN_CHARACTERS_H

struct OwnCharacter {
  unsigned short shift_jis; // lead byte, then trail byte
  unsigned int unicode;
};

// The code point of the pair when it is in the table, else 0.
unsigned long own_character_unicode(unsigned char lead, unsigned char trail);

// Whether a pair of the table begins with the byte.
bool own_character_lead(unsigned char byte);

// The code point (below 0x110000) in UTF-8, into out (4 bytes); gives the
// number of bytes put.
int put_utf8(unsigned long code, char *out);

// The whole table, for its test.
const OwnCharacter *own_characters(int &count);

#endif
