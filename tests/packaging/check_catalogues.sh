#!/usr/bin/env bash
# Every text marked for translation in the sources has its translation in
# each po/*.po, and each compiles without a warning; the update-po target
# (po/update.sh) changes nothing in them while the sources are unchanged.
# Usage: check_catalogues.sh SOURCE_DIR
. "$(dirname "$0")/common.sh"
need xgettext msgcmp msgfmt msgmerge
source_dir=$1
scratch_dir
sh "$source_dir/po/extract.sh" "$source_dir" "$SCRATCH/askdate.pot"
grep -q '^msgid "cannot set the system date"' "$SCRATCH/askdate.pot" ||
  fail "the extraction found no marked text:"$'\n'"$(cat "$SCRATCH/askdate.pot")"
for po in "$source_dir"/po/*.po; do
  # msgcmp's and msgfmt's words are read: in English, whatever the locale.
  errors=$(LC_ALL=C LANGUAGE='' msgcmp "$po" "$SCRATCH/askdate.pot" 2>&1 |
    grep -v 'this message is not used' || true)
  [ -z "$errors" ] || fail "$po lacks translations:"$'\n'"$errors"
  errors=$(LC_ALL=C LANGUAGE='' msgfmt --check --statistics -o /dev/null "$po" 2>&1)
  grep -Eq '^[0-9]+ translated messages\.$' <<<"$errors" ||
    fail "msgfmt $po: $errors"
done

# update-po on a copy of the sources (without version control and build
# trees): every .po stays byte for byte as it is.
mkdir "$SCRATCH/sources"
tar -C "$source_dir" --exclude=./.git --exclude='./build*' --exclude='./obj-*' -cf - . |
  tar -C "$SCRATCH/sources" -xf -
sh "$SCRATCH/sources/po/update.sh" "$SCRATCH/sources"
for po in "$source_dir"/po/*.po; do
  changed=$(diff -u "$po" "$SCRATCH/sources/po/$(basename "$po")") ||
    fail "update-po changes $(basename "$po") on unchanged sources:"$'\n'"$changed"
done
echo "every marked text is translated, and update-po changes nothing"
