#!/usr/bin/env bash
# Configures and builds the Windows programs, with those of the tests,
# with the windows preset into a build directory of the test tree.
#
#   build_programs.sh SOURCE_DIR BINARY_DIR
set -euo pipefail
here=$(dirname "$0")
# shellcheck source=tests/windows/wine_session.sh
. "$here/wine_session.sh"
wine_required
cd "$1"
cmake -S . -B "$2" --preset windows -D ASKDATE_WINDOWS_TEST_TOOLS=ON
cmake --build "$2" -j 6

# The release archive holds both programs, the README with every page it
# links to, the news and the licence.
cmake --build "$2" --target package
archive=$(ls "$2"/askdate-*-windows-x86_64.zip)
listing=$(cmake -E tar tf "$archive")
pages=$(cd "$1" && ls doc/*.md)
for file in askdate.exe asktime.exe README.md NEWS LICENSE $pages; do
  grep -q "/$file\$" <<<"$listing" || { echo "$archive lacks $file"; exit 1; }
done
ls -l "$2/bin"/*.exe
