#!/usr/bin/env bash
# cmake --install puts the programs, the manual pages (English and Japanese)
# and the boot examples in the GNU places, under a prefix and under DESTDIR.
# Usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR
. "$(dirname "$0")/common.sh"
cmake=$1 build_dir=$2 source_dir=$3
scratch_dir

check_tree() { # root source...
  local root=$1 file
  for file in bin/askdate bin/asktime; do
    { [ -f "$root/$file" ] && [ -x "$root/$file" ]; } || fail "$root/$file is not an executable file"
  done
  for file in askdate.1 asktime.1; do
    cmp "$source_dir/man/$file" "$root/share/man/man1/$file" ||
      fail "share/man/man1/$file is not the page of the sources"
    cmp "$source_dir/man/ja/$file" "$root/share/man/ja/man1/$file" ||
      fail "share/man/ja/man1/$file is not the page of the sources"
  done
  for file in askdate.service askdate.init; do
    cmp "$source_dir/contrib/$file" "$root/share/doc/askdate/examples/$file" ||
      fail "share/doc/askdate/examples/$file missing or different"
  done
  # Copied as it is to /etc/init.d, the script must run.
  [ -x "$root/share/doc/askdate/examples/askdate.init" ] ||
    fail "share/doc/askdate/examples/askdate.init is not executable"
  cmp "$source_dir/contrib/askdate-boot" "$root/libexec/askdate/askdate-boot" &&
    [ -x "$root/libexec/askdate/askdate-boot" ] ||
    fail "libexec/askdate/askdate-boot missing, different or not executable"
}

"$cmake" --install "$build_dir" --prefix "$SCRATCH/prefix" >/dev/null
check_tree "$SCRATCH/prefix"

DESTDIR="$SCRATCH/stage" "$cmake" --install "$build_dir" --prefix /usr/local >/dev/null
check_tree "$SCRATCH/stage/usr/local"
leftover=$(find "$SCRATCH/stage" -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$leftover" ] || fail "a DESTDIR install wrote outside its prefix: $leftover"

# man finds the pages where they were installed.
if have man; then
  shown=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -M "$SCRATCH/prefix/share/man" askdate 2>&1)
  grep -q '^NAME' <<<"$shown" || fail "man -M does not find askdate(1): $shown"
fi
end_checks "install trees complete"
