#!/usr/bin/env bash
# A build configured for a prefix of its own (-DCMAKE_INSTALL_PREFIX, as the
# README's install does) and installed there finds its Japanese messages
# there, with no TEXTDOMAINDIR; a relative TEXTDOMAINDIR is ignored.
# Usage: check_install_prefix.sh CMAKE CXX SOURCE_DIR
. "$(dirname "$0")/common.sh"
need setpriv
cmake=$1 cxx=$2 source_dir=$3
scratch_dir
prefix=$SCRATCH/home/.local
build=$SCRATCH/build
"$cmake" -S "$source_dir" -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DASKDATE_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$SCRATCH/configure.log" 2>&1 ||
  fail "configure failed:"$'\n'"$(cat "$SCRATCH/configure.log")"
"$cmake" --build "$build" -j 2 >"$SCRATCH/build.log" 2>&1 ||
  fail "build failed:"$'\n'"$(tail -n 30 "$SCRATCH/build.log")"
[ -f "$build/locale/ja/LC_MESSAGES/askdate.mo" ] ||
  skip "no Japanese catalogue was built: $(not_installed msgfmt)"
"$cmake" --install "$build" >/dev/null
# The build tree gone, as after an install from a scratch build: only the
# installed catalogue is left to find.
rm -rf "$build"

# Run from a directory without the catalogue, where a relative path finds
# nothing. C.UTF-8 is not the C locale, so LANGUAGE counts; no Japanese
# locale needs to be installed.
for textdomaindir in "" "TEXTDOMAINDIR=share/locale"; do
  for program in askdate asktime; do
    shown=$(cd "$SCRATCH" && without_clock_right env -i PATH=/usr/bin:/bin \
      LC_ALL=C.UTF-8 LANGUAGE=ja $textdomaindir "$prefix/bin/$program" --help </dev/null) ||
      fail "$program --help under $prefix failed"
    [ "$(head -n 1 <<<"$shown")" = "使い方: $program [/N | -N]" ] ||
      fail "$program installed under $prefix ${textdomaindir:+with $textdomaindir }does not find its messages: $(head -n 1 <<<"$shown")"
  done
done
echo "installed under $prefix, the messages are Japanese"
