#!/usr/bin/env bash
# The list of installed files in the README is what `cmake --install`
# installs: the files under a scratch prefix, no more and no fewer.
#
#   check_installed_files.sh CMAKE BUILD_DIR SOURCE_DIR
set -euo pipefail
cmake=$1 build_dir=$2 source_dir=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/askdate-docs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The indented lines after "This installs, under the prefix:".
awk '/^This installs, under the prefix:/ { list = 1; next }
  list && /^    [^ ]/ { sub(/^    /, ""); print; started = 1; next }
  list && started && !/^$/ { exit }' "$source_dir/README.md" | sort >"$scratch/documented"
[ -s "$scratch/documented" ] || { echo "FAIL: README.md has no list after 'This installs, under the prefix:'"; exit 1; }

"$cmake" --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
(cd "$scratch/prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$scratch/installed"
if ! diff -u "$scratch/documented" "$scratch/installed" >"$scratch/diff"; then
  echo "FAIL: the README's list of installed files (-) is not what cmake --install installs (+):"
  tail -n +3 "$scratch/diff"
  exit 1
fi
echo "the README lists the $(wc -l <"$scratch/installed") files that cmake --install installs"
