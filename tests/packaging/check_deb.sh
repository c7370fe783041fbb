#!/usr/bin/env bash
# The package holds the programs and the manual pages in their places, and
# its control fields name it, its version, this machine's architecture, the
# libraries it needs, a description and the configured maintainer.
# Usage: check_deb.sh OUT_DIR VERSION CPACK_CONFIG
. "$(dirname "$0")/common.sh"
need dpkg dpkg-deb
out=$1 version=$2 cpack_config=$3
# The maintainer as configured (CPACK_DEBIAN_PACKAGE_MAINTAINER).
maintainer=$(sed -n 's/^set(CPACK_DEBIAN_PACKAGE_MAINTAINER "\(.*\)")$/\1/p' "$cpack_config")
[ -n "$maintainer" ] || fail "no CPACK_DEBIAN_PACKAGE_MAINTAINER in $cpack_config"
deb=$out/package.deb

contents=$(dpkg-deb -c "$deb")
for entry in \
  '-rwxr-xr-x root/root .* ./usr/bin/askdate$' \
  '-rwxr-xr-x root/root .* ./usr/bin/asktime$' \
  '-rw-r--r-- root/root .* ./usr/share/man/man1/askdate.1' \
  '-rw-r--r-- root/root .* ./usr/share/man/man1/asktime.1' \
  '-rw-r--r-- root/root .* ./usr/share/man/ja/man1/askdate.1' \
  '-rw-r--r-- root/root .* ./usr/share/man/ja/man1/asktime.1' \
  '-rw-r--r-- root/root .* ./usr/share/doc/askdate/examples/askdate.service$' \
  '-rw-r--r-- root/root .* ./usr/share/doc/askdate/examples/askdate.init$'; do
  grep -q -- "^$entry" <<<"$contents" || fail "dpkg-deb -c has no line like '$entry':"$'\n'"$contents"
done
# Only the programs and their documents: no test, library or header.
unexpected=$(grep -v -e ' \./usr/bin/ask\(date\|time\)$' -e ' \./usr/share/\(man\|doc\|locale\)/' \
  -e '^d' <<<"$contents" || true)
[ -z "$unexpected" ] || fail "unexpected files in the package:"$'\n'"$unexpected"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = askdate ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] ||
  fail "Architecture: $(field Architecture)"
[ "$(field Maintainer)" = "$maintainer" ] || fail "Maintainer: $(field Maintainer)"
grep -Eq '(^|, )libc6( \(>= [0-9.]+\))?(,|$)' <<<"$(field Depends)" ||
  fail "Depends, from shlibdeps, lacks libc6: $(field Depends)"
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 2 ] || fail "Description has no long text: $description"
grep -q '^ask' <<<"$description" || fail "Description: $description"
echo "package $(field Package) $(field Version) $(field Architecture) complete"
