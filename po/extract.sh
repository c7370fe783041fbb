#!/bin/sh
# Writes the message template: every English text of the programs marked
# with N_ or given to translate, from the sources (their tests left out).
# Usage: extract.sh SOURCE_DIR OUTPUT.pot
set -eu
source_dir=$1 output=$2
cd "$source_dir"
set --
for file in common/*.cpp linux/*.cpp askdate/*.cpp asktime/*.cpp; do
  case $file in *_test.cpp) ;; *) set -- "$@" "$file" ;; esac
done
xgettext --language=C++ --from-code=UTF-8 --keyword=N_ --keyword=translate \
  --add-comments=TRANSLATORS: --package-name=askdate \
  --copyright-holder="The askdate authors" --msgid-bugs-address= \
  --sort-by-file --no-wrap --add-location=file -o "$output" "$@" 2>/dev/null
# The sources are UTF-8 (the marked texts themselves are English).
sed -i 's/charset=CHARSET/charset=UTF-8/' "$output"
