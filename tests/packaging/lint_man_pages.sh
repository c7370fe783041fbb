#!/usr/bin/env bash
# The manual pages format without a single warning, both through groff with
# every warning on and as man(1) shows them. The Japanese ones have no
# blanks to break lines at, so they are also formatted narrow and wide.
# Each page's header names the project's version.
# Usage: lint_man_pages.sh MAN_SOURCE_DIR VERSION
. "$(dirname "$0")/common.sh"
need groff man
man_dir=$1 version=$2

for page in "$man_dir"/askdate.1 "$man_dir"/asktime.1 "$man_dir"/ja/askdate.1 "$man_dir"/ja/asktime.1; do
  grep -q "^\.TH ASK\(DATE\|TIME\) 1 [0-9-]* \"askdate $version\" " "$page" ||
    fail "$page: the .TH line does not name askdate $version: $(grep '^\.TH' "$page")"
done

check_quiet() { # description command...
  local what=$1 errors status=0
  shift
  errors=$("$@" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 0 ] || fail "$what: exit status $status: $errors"
  [ -z "$errors" ] || fail "$what:"$'\n'"$errors"
}

for page in "$man_dir"/askdate.1 "$man_dir"/asktime.1; do
  check_quiet "groff -Tutf8 $page" groff -ww -z -k -Tutf8 -man "$page"
  check_quiet "groff -Tascii $page" groff -ww -z -Tascii -man "$page"
  check_quiet "man -l $page" env LC_ALL=C.UTF-8 MANWIDTH=80 \
    man --warnings=all -l "$page"
done

for page in "$man_dir"/ja/askdate.1 "$man_dir"/ja/asktime.1; do
  iconv -f UTF-8 -t UTF-8 "$page" >/dev/null || fail "$page is not UTF-8"
  check_quiet "groff -Tutf8 $page" groff -ww -z -k -Tutf8 -man "$page"
  for width in 60 80 132; do
    check_quiet "man -l $page at $width columns" env LC_ALL=C.UTF-8 \
      MANWIDTH=$width man --warnings=all -l "$page"
  done
done
echo "manual pages clean"
