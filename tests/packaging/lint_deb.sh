#!/usr/bin/env bash
# Debian's package checker finds no error and no warning in the package
# and its .changes; the informational tags it gives are shown in the log.
# It runs as nobody where it can, as lintian advises against root.
# Usage: lint_deb.sh OUT_DIR
. "$(dirname "$0")/common.sh"
need lintian setpriv
out=$1
scratch_dir
chmod 755 "$SCRATCH"
run=()
if [ "$(id -u)" = 0 ]; then
  run=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
status=0
tags=$(HOME=$SCRATCH TMPDIR=$SCRATCH "${run[@]}" lintian --display-info --pedantic \
  --fail-on error,warning "$(realpath "$out/package.changes")" 2>&1) || status=$?
[ -z "$tags" ] || echo "$tags"
[ "$status" -eq 0 ] || fail "lintian: status $status"
! grep -q '^[EW]: ' <<<"$tags" || fail "lintian reports errors or warnings"
echo "lintian: no error and no warning"
