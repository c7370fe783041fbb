#!/bin/sh
# Takes the marked texts out of the sources again and merges them into
# every translation, where the translator's work goes on.
# Usage: update.sh SOURCE_DIR
set -eu
source_dir=$1
template=$(mktemp)
trap 'rm -f "$template"' EXIT
sh "$source_dir/po/extract.sh" "$source_dir" "$template"
for po in "$source_dir"/po/*.po; do
  msgmerge --quiet --update --backup=none --no-wrap "$po" "$template"
done
