// place_terminal_text over any typing and rubbing out in a window of any
// width: on a model of xterm and of tmux, the screen ends as if only what
// is left had been typed, with the cursor where the next character goes.
// The same again with Greek letters for the kanji, on terminals that draw
// them one column wide and two, the line told which.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "model_terminal.h"
#include "terminal_line.h"

namespace {

const std::string LEFT = "\x1b[1D";

std::string placed(TerminalLine &line, const std::string &text, int drawn) {
  std::string out;
  for (const char *p = text.c_str(); *p != 0;) {
    char bytes[TERMINAL_LINE_OUTPUT_ROOM];
    int consumed = 0;
    int count = place_terminal_text(line, p, drawn, consumed, bytes);
    FUZZ_CHECK(consumed > 0 && count >= 0 &&
               count <= TERMINAL_LINE_OUTPUT_ROOM);
    out.append(bytes, static_cast<size_t>(count));
    p += consumed;
  }
  return out;
}

// text typed and rubbed out, clean what is left of it, on a terminal that
// draws the Greek letters `columns` wide.
void check(int width, const std::string &text, const std::string &clean,
           int columns) {
  TerminalLine line = {};
  set_terminal_width(line, width);
  const std::string out =
      placed(line, text + "Z", columns == 1 ? DRAWN_ONE_WIDE : DRAWN_TWO_WIDE);
  // Typed once, with no move, both terminals show the same.
  ModelTerminal typed_once{width, false, {}};
  typed_once.ambiguous_columns = columns;
  typed_once.feed(clean + "Z");
  const std::vector<std::string> expected = typed_once.screen();
  for (bool tmux : {false, true}) {
    ModelTerminal edited{width, tmux, {}};
    edited.ambiguous_columns = columns;
    edited.feed(out);
    FUZZ_CHECK(edited.screen() == expected);
    FUZZ_CHECK(edited.row == typed_once.row &&
               edited.column == typed_once.column);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzBytes input = {data, size};
  int width = 2 + input.take() % 30;
  // What the commands write, as the line input writes it: a prompt, then
  // characters and rub-outs of the last one.
  const std::string prompt(input.take() % 40, 'p');
  std::string text = prompt;
  std::string greek_text = prompt;
  std::vector<std::string> typed;
  std::vector<std::string> greek_typed;
  int columns = static_cast<int>(text.size());
  // Enough keys to wrap and rub out over many rows; more only slow it.
  for (int keys = 0; keys < 64 && input.size > 0; ++keys) {
    uint8_t key = input.take();
    if (key % 4 == 0) {
      if (typed.empty())
        continue;
      int wide = typed.back().size() == 2 ? 2 : 1;
      for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < wide; ++i) {
          text += pass == 1 ? " " : LEFT;
          greek_text += pass == 1 ? " " : LEFT;
        }
      columns -= wide;
      typed.pop_back();
      greek_typed.pop_back();
      continue;
    }
    std::string character =
        key % 4 == 1
            ? std::string{'\x93', static_cast<char>(0x40 + key / 4 % 63)}
            : std::string(1, static_cast<char>('a' + key % 26));
    std::string greek =
        key % 4 == 1
            ? std::string{'\x83', static_cast<char>(0x9f + key / 4 % 56)}
            : character;
    int wide = static_cast<int>(character.size());
    if (columns + wide > 200)
      continue;
    text += character;
    greek_text += greek;
    typed.push_back(character);
    greek_typed.push_back(greek);
    columns += wide;
  }
  std::string clean = prompt;
  for (const std::string &character : typed)
    clean += character;
  std::string greek_clean = prompt;
  for (const std::string &character : greek_typed)
    greek_clean += character;
  check(width, text, clean, 2);
  check(width, greek_text, greek_clean, 1);
  check(width, greek_text, greek_clean, 2);
  return 0;
}
