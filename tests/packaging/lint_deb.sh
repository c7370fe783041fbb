#!/usr/bin/env bash
# Debian's package checker finds no error and no warning in the package
# and its .changes; the informational tags it gives are shown in the log.
# It runs as nobody where it can, as lintian advises against root, on a
# copy of the package in a directory of its own under /tmp: nobody may not
# enter the build tree (a home directory, a private TMPDIR).
# Usage: lint_deb.sh OUT_DIR
. "$(dirname "$0")/common.sh"
need lintian setpriv
out=$1
TMPDIR=/tmp scratch_dir
chmod 755 "$SCRATCH"
mkdir "$SCRATCH/package" "$SCRATCH/home"
changes=$(realpath "$out/package.changes")
# The .changes and what it lists: the packages and the .buildinfo.
cp "$changes" "$(dirname "$changes")"/*.deb "$(dirname "$changes")"/*.buildinfo "$SCRATCH/package/"
chmod -R a+rX "$SCRATCH/package"
run=()
if [ "$(id -u)" = 0 ]; then
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown 65534:65534 "$SCRATCH/home"
fi
status=0
tags=$(cd "$SCRATCH/package" && HOME=$SCRATCH/home TMPDIR=$SCRATCH/home "${run[@]}" \
  lintian --display-info --pedantic --fail-on error,warning \
  "$SCRATCH/package/$(basename "$changes")" 2>&1) || status=$?
[ -z "$tags" ] || echo "$tags"
[ "$status" -eq 0 ] || fail "lintian: status $status"
! grep -q '^[EW]: ' <<<"$tags" || fail "lintian reports errors or warnings"
echo "lintian: no error and no warning"
