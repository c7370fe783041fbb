// Which characters every terminal and console draws two columns wide, for
// the platform layers that show the Shift-JIS texts through Unicode.
#ifndef CHARACTER_WIDTH_H
#define CHARACTER_WIDTH_H

// Every terminal draws the character (a Unicode code point) two columns
// wide: the wide and full-width ones (kanji, kana, full-width forms), as
// opposed to those whose width terminals disagree on (Greek, Cyrillic,
// ○ ×: one column in some, two in others).
inline bool drawn_two_wide_everywhere(unsigned long code_point) {
  // Unicode's wide and full-width ranges, as far as Shift-JIS reaches.
  static const unsigned long WIDE[][2] = {
      {0x1100, 0x115f}, {0x2e80, 0x303e}, {0x3041, 0x33ff}, {0x3400, 0x4dbf},
      {0x4e00, 0x9fff}, {0xa000, 0xa4cf}, {0xac00, 0xd7a3}, {0xf900, 0xfaff},
      {0xfe30, 0xfe4f}, {0xff00, 0xff60}, {0xffe0, 0xffe6}};
  for (const auto &range : WIDE)
    if (code_point >= range[0] && code_point <= range[1])
      return true;
  return false;
}

#endif
