#!/usr/bin/env bash
# Every text marked for translation in the sources has its translation in
# each po/*.po, and each compiles without a warning.
# Usage: check_catalogues.sh SOURCE_DIR
. "$(dirname "$0")/common.sh"
need xgettext msgcmp msgfmt
source_dir=$1
scratch_dir
sh "$source_dir/po/extract.sh" "$source_dir" "$SCRATCH/askdate.pot"
grep -q '^msgid "cannot set the system date"' "$SCRATCH/askdate.pot" ||
  fail "the extraction found no marked text:"$'\n'"$(cat "$SCRATCH/askdate.pot")"
for po in "$source_dir"/po/*.po; do
  errors=$(msgcmp "$po" "$SCRATCH/askdate.pot" 2>&1 | grep -v 'this message is not used' || true)
  [ -z "$errors" ] || fail "$po lacks translations:"$'\n'"$errors"
  errors=$(msgfmt --check --statistics -o /dev/null "$po" 2>&1)
  grep -Eq '^[0-9]+ translated messages\.$' <<<"$errors" ||
    fail "msgfmt $po: $errors"
done
echo "every marked text is translated"
