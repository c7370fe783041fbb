#!/usr/bin/env bash
# Every relative link in README.md and doc/*.md leads somewhere: the file
# it names exists, and the heading its #anchor names is in that file (the
# anchor as GitHub makes it from a heading: lower case, punctuation
# dropped, blanks as hyphens).
#
#   check_links.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
cd "$source_dir"

# The anchors of a Markdown file, one a line.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" |
    tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

failures=0
checked=0
for page in README.md doc/*.md; do
  [ -f "$page" ] || continue
  # [text](target): the targets, without a title.
  while IFS= read -r target; do
    case $target in
    http://* | https://* | mailto:*) continue ;;
    esac
    checked=$((checked + 1))
    file=${target%%#*}
    anchor=
    [ "$file" = "$target" ] || anchor=${target#*#}
    if [ -z "$file" ]; then
      file=$page
    else
      file=$(dirname "$page")/$file
    fi
    if [ ! -e "$file" ]; then
      echo "$page: the link to $target leads to no file ($file)"
      failures=$((failures + 1))
      continue
    fi
    if [ -n "$anchor" ] && ! anchors "$file" | grep -qxF -- "$anchor"; then
      echo "$page: the link to $target: $file has no heading for #$anchor"
      failures=$((failures + 1))
    fi
  done < <(grep -o '\[[^]]*\]([^)[:space:]]*' "$page" | sed 's/^.*](//')
done
[ "$checked" -gt 0 ] || { echo "no relative link found in README.md and doc/"; exit 1; }
[ "$failures" -eq 0 ] || exit 1
echo "$checked relative links lead to their files and headings"
