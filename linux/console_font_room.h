// Room for the virtual console's own font and Unicode map, saved while the
// console has the questions' font (terminal_mode.cpp), to be put back.
#ifndef CONSOLE_FONT_ROOM_H
#define CONSOLE_FONT_ROOM_H

#include <linux/kd.h>

// The largest font the console's font operation gives (64 pixels wide, 32
// rows of each of 512 glyphs), and room for the Unicode map of any font
// that Debian ships; a console whose font or map is larger keeps its own.
const int FOUND_FONT_ROOM = 64 / 8 * 32 * 512;
const int FOUND_MAP_ROOM = 16384;

extern unsigned char found_font_data[FOUND_FONT_ROOM];
extern struct unipair found_map_entries[FOUND_MAP_ROOM];

#endif
