#!/usr/bin/env bash
# The recipes of the documents that give the programs the right to set the
# clock by a file capability do what they say, run as they are written on
# copies of the programs in a scratch root: after the recipe for an install
# by cmake (chgrp, chmod, setcap) and after the one for the Debian package
# (dpkg-statoverride --update, setcap), getcap reads cap_sys_time=ep back
# from each program, with the group and mode asked for. And the order they
# keep matters, as they say: a chgrp or a dpkg-statoverride --update after
# setcap leaves no capability.
#
# The copies never run: a capability on a file in a scratch directory gives
# nobody anything. The group "clock" of the recipes is replaced by one the
# system has (nogroup), and dpkg-statoverride writes to a database of the
# scratch root (--root), never to the system's.
# Usage: check_setcap_recipe.sh DOC_PAGE PROGRAM...
. "$(dirname "$0")/common.sh"
need setcap getcap chgrp dpkg-statoverride
need_root "setcap and dpkg-statoverride --update change the copies' capability and owner"
page=$1
shift
scratch_dir
group=$(getent group 65534 | cut -d: -f1)
[ -n "$group" ] || skip "no group 65534 (nogroup) to stand in for the recipes' group"

# The code blocks of the section on the right to set the clock, indented
# under its list: each block's lines, a blank line after each block.
blocks=$(awk '/^## The right to set the clock/ { in_section = 1; next }
  in_section && /^## / { exit }
  in_section && /^      [^ ]/ { sub(/^      /, ""); print; code = 1; next }
  in_section && code { print ""; code = 0 }' "$page")
recipe() { # a word in the block
  awk -v RS= -v word="$1" 'index($0, word) { print; exit }' <<<"$blocks"
}
cmake_recipe=$(recipe chgrp)
deb_recipe=$(recipe dpkg-statoverride)
[ -n "$cmake_recipe" ] || fail "$page: no recipe with chgrp under 'The right to set the clock'"
[ -n "$deb_recipe" ] || fail "$page: no recipe with dpkg-statoverride under 'The right to set the clock'"

root=$SCRATCH/root
fresh_root() {
  rm -rf "$root"
  mkdir -p "$root/usr/bin" "$root/var/lib/dpkg"
  : >"$root/var/lib/dpkg/statoverride"
  local program
  for program in "$@"; do cp "$program" "$root/usr/bin/"; done
}

# Runs a recipe's lines, sudo and comments dropped, the paths in the
# scratch root, the group replaced; getcap's lines are left to the checks.
run_recipe() {
  local line
  while IFS= read -r line; do
    line=${line%%#*}
    line=${line#sudo }
    case $line in
    getcap* | "") continue ;;
    dpkg-statoverride*) line="dpkg-statoverride --root $root ${line#dpkg-statoverride }" ;;
    *) line=${line//\/usr\/bin\//$root/usr/bin/} ;;
    esac
    line=${line// clock / $group }
    eval "$line" || fail "the recipe's line failed: $line"
  done <<<"$1"
}

check_programs() { # what was run
  local program name
  for program in "$@"; do
    name=$(basename "$program")
    [ "$(getcap "$root/usr/bin/$name" | awk '{ print $2 }')" = cap_sys_time=ep ] ||
      fail "after $what, getcap reads '$(getcap "$root/usr/bin/$name")' from $name, not cap_sys_time=ep"
    [ "$(stat -c '%G %a' "$root/usr/bin/$name")" = "$group 750" ] ||
      fail "after $what, $name has group and mode $(stat -c '%G %a' "$root/usr/bin/$name"), not $group 750"
  done
}

fresh_root "$@"
what="the recipe for cmake --install"
run_recipe "$cmake_recipe"
check_programs "$@"
grep -q '^getcap ' <<<"$cmake_recipe" || fail "the recipe for cmake --install does not read the capability back"

fresh_root "$@"
what="the recipe for the Debian package"
run_recipe "$deb_recipe"
check_programs "$@"
grep -q "/usr/bin/$(basename "$1")\$" "$root/var/lib/dpkg/statoverride" ||
  fail "dpkg-statoverride recorded nothing: $(cat "$root/var/lib/dpkg/statoverride")"

# The order: a change of group after setcap removes the capability.
fresh_root "$1"
name=$(basename "$1")
setcap cap_sys_time+ep "$root/usr/bin/$name"
chgrp "$group" "$root/usr/bin/$name"
[ -z "$(getcap "$root/usr/bin/$name")" ] ||
  fail "chgrp after setcap kept the capability, unlike what the documents say"
setcap cap_sys_time+ep "$root/usr/bin/$name"
dpkg-statoverride --root "$root" --update --add root "$group" 750 "/usr/bin/$name"
[ -z "$(getcap "$root/usr/bin/$name")" ] ||
  fail "dpkg-statoverride --update after setcap kept the capability, unlike what the documents say"
echo "both recipes leave cap_sys_time=ep on each program, with group and mode"
