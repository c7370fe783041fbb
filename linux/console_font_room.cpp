// The room of console_font_room.h, in a file of its own that the build
// links after every other file of the programs: these 192 KiB, used only
// on a virtual console, then come after all the other variables, which
// share the one or two pages that every start touches instead of lying on
// both sides of them.
#include "console_font_room.h"

unsigned char found_font_data[FOUND_FONT_ROOM];
struct unipair found_map_entries[FOUND_MAP_ROOM];
