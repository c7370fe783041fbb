#!/usr/bin/env bash
# Makes the Debian package the way a distribution does, with
# dpkg-buildpackage from debian/, and unpacks it with dpkg -x for the checks
# that follow; nothing is installed on this machine. dpkg-buildpackage
# writes next to the source tree, so it builds a copy of the sources in
# OUT_DIR. Everything the build leaves in that tree is ignored by the
# sources' .gitignore, so that git status stays clean after a package build.
# Usage: build_deb.sh SOURCE_DIR BUILD_DIR OUT_DIR
. "$(dirname "$0")/common.sh"
need dpkg-buildpackage dh dpkg-deb git
source_dir=$(realpath "$1") build_dir=$(realpath "$2") out=$3
rm -rf "$out"
copy=$out/askdate
mkdir -p "$copy"
# The sources without version control or build trees, this one among them
# wherever it is.
exclude=(--exclude=./.git --exclude='./build*')
case $build_dir/ in "$source_dir"/*) exclude+=(--exclude="./${build_dir#"$source_dir"/}") ;; esac
tar -C "$source_dir" "${exclude[@]}" -cf - . | tar -C "$copy" -xf -
# What git shows of the copy, in a repository of its own with nothing
# committed: every file that .gitignore does not ignore.
untracked() {
  git -C "$copy" status --porcelain --untracked-files=all | sort
}
git -C "$copy" init -q
untracked >"$out/untracked.before"
# The package build sets no clock; the right is dropped all the same.
(cd "$copy" && without_clock_right dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1 ||
  fail "dpkg-buildpackage failed:"$'\n'"$(tail -n 40 "$out/build.log")"
left=$(untracked | comm -13 "$out/untracked.before" -)
[ -z "$left" ] || fail "the package build leaves files that .gitignore does not ignore:"$'\n'"$left"
debs=("$out"/askdate_*.deb)
{ [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "no single askdate .deb: ${debs[*]}"
changes=("$out"/askdate_*.changes)
[ -f "${changes[0]}" ] || fail "no .changes file"
ln -s "$(basename "${debs[0]}")" "$out/package.deb"
ln -s "$(basename "${changes[0]}")" "$out/package.changes"
dpkg -x "${debs[0]}" "$out/root"
echo "built $(basename "${debs[0]}")"
