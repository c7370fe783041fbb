#!/usr/bin/env bash
# The package holds the programs, the manual pages, the message catalogue,
# the boot unit and the Debian documents in their places; its control fields
# name it, the project's version, this machine's architecture, the libraries
# it needs, a description and the maintainer of debian/control; and its
# installation neither enables nor starts the unit.
# Usage: check_deb.sh OUT_DIR VERSION SOURCE_DIR
. "$(dirname "$0")/common.sh"
need dpkg dpkg-deb
out=$1 version=$2 source_dir=$3
deb=$out/package.deb
maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")
[ -n "$maintainer" ] || fail "no Maintainer in debian/control"

contents=$(dpkg-deb -c "$deb")
for entry in \
  '-rwxr-xr-x root/root .* ./usr/bin/askdate$' \
  '-rwxr-xr-x root/root .* ./usr/bin/asktime$' \
  '-rw-r--r-- root/root .* ./usr/share/man/man1/askdate.1.gz$' \
  '-rw-r--r-- root/root .* ./usr/share/man/man1/asktime.1.gz$' \
  '-rw-r--r-- root/root .* ./usr/share/man/ja/man1/askdate.1.gz$' \
  '-rw-r--r-- root/root .* ./usr/share/man/ja/man1/asktime.1.gz$' \
  '-rw-r--r-- root/root .* ./usr/share/locale/ja/LC_MESSAGES/askdate.mo$' \
  '-rw-r--r-- root/root .* ./\(usr/\)\?lib/systemd/system/askdate.service$' \
  '-rw-r--r-- root/root .* ./usr/share/doc/askdate/copyright$' \
  '-rw-r--r-- root/root .* ./usr/share/doc/askdate/changelog.gz$' \
  '-rwxr-xr-x root/root .* ./usr/share/doc/askdate/examples/askdate.init$' \
  '-rwxr-xr-x root/root .* ./usr/libexec/askdate/askdate-boot$'; do
  grep -q -- "^$entry" <<<"$contents" || fail "dpkg-deb -c has no line like '$entry':"$'\n'"$contents"
done
# Only the programs, their data and documents and the unit with its
# helper: no test, library or header.
unexpected=$(grep -v -e ' \./usr/bin/ask\(date\|time\)$' -e ' \./usr/libexec/askdate/askdate-boot$' \
  -e ' \./usr/share/\(man\|doc\|locale\)/' -e ' \./\(usr/\)\?lib/systemd/system/askdate.service$' \
  -e '^d' <<<"$contents" || true)
[ -z "$unexpected" ] || fail "unexpected files in the package:"$'\n'"$unexpected"
unit=$(find "$out/root" -path '*/lib/systemd/system/askdate.service')
cmp "$unit" "$source_dir/contrib/askdate.service" || fail "the packaged unit is not contrib/askdate.service"
cmp "$out/root/usr/share/doc/askdate/copyright" "$source_dir/debian/copyright" ||
  fail "the packaged copyright is not debian/copyright"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = askdate ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not the project's $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer), not $maintainer"
grep -Eq '(^|, )libc6( \(>= [0-9.]+\))?(,|$)' <<<"$(field Depends)" ||
  fail "Depends, from shlibdeps, lacks libc6: $(field Depends)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description has no long text: $description"
grep -q '^ask' <<<"$description" || fail "Description: $description"

# The maintainer scripts start nothing, and enable the unit only where the
# owner had enabled it before (an upgrade).
dpkg-deb -e "$deb" "$out/control"
for script in "$out"/control/post* "$out"/control/pre*; do
  [ -f "$script" ] || continue
  ! grep -Eq '(deb-systemd-invoke|systemctl|invoke-rc.d) .*(start|restart)' "$script" ||
    fail "$(basename "$script") starts the unit:"$'\n'"$(cat "$script")"
  awk '/was-enabled/ { guarded = 1 } /deb-systemd-helper enable/ && !guarded { bad = 1 }
    /^\s*fi\s*$/ { guarded = 0 } END { exit bad }' "$script" ||
    fail "$(basename "$script") enables the unit:"$'\n'"$(cat "$script")"
done
echo "package $(field Package) $(field Version) $(field Architecture) complete"
