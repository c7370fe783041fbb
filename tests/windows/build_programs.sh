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
