#!/usr/bin/env bash
# The first build on a machine without GoogleTest makes the programs, says
# in one line why there are no tests, and ctest then fails, saying the same;
# -DASKDATE_TESTS=OFF builds the programs and no test program at all.
# Usage: check_build_without_tests.sh CMAKE CTEST CXX SOURCE_DIR
. "$(dirname "$0")/common.sh"
cmake=$1 ctest=$2 cxx=$3 source_dir=$4
scratch_dir

# The executables a build made, by name, sorted; not the tools it runs to
# make a source (generated/: the console font, the table of the texts'
# characters).
built_programs() {
  find "$1" \( -path "$1/CMakeFiles" -o -path "$1/generated" \) -prune -o \
    -type f -perm -u+x -print |
    grep -v '/CMakeFiles/' | xargs -r -n1 basename | sort | tr '\n' ' '
}

build() { # directory cmake-option...
  local dir=$1
  shift
  "$cmake" -S "$source_dir" -B "$dir" -DCMAKE_CXX_COMPILER="$cxx" "$@" \
    >"$dir.configure" 2>&1 || fail "configure failed:"$'\n'"$(cat "$dir.configure")"
  "$cmake" --build "$dir" -j 2 >"$dir.build" 2>&1 ||
    fail "build failed:"$'\n'"$(tail -n 30 "$dir.build")"
}

# GoogleTest as if it were not installed.
build "$SCRATCH/no-gtest" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
reason="GoogleTest is missing (Debian package libgtest-dev"
grep -qF "$reason" "$SCRATCH/no-gtest.configure" ||
  fail "configure does not say why there are no tests:"$'\n'"$(cat "$SCRATCH/no-gtest.configure")"
[ "$(built_programs "$SCRATCH/no-gtest")" = "askdate asktime " ] ||
  fail "without GoogleTest the build made: $(built_programs "$SCRATCH/no-gtest")"
status=0
shown=$("$ctest" --test-dir "$SCRATCH/no-gtest" --output-on-failure 2>&1) || status=$?
[ "$status" -ne 0 ] || fail "ctest passes without GoogleTest:"$'\n'"$shown"
grep -qF "$reason" <<<"$shown" || fail "ctest does not say that GoogleTest is missing:"$'\n'"$shown"

build "$SCRATCH/tests-off" -DASKDATE_TESTS=OFF
[ "$(built_programs "$SCRATCH/tests-off")" = "askdate asktime " ] ||
  fail "with ASKDATE_TESTS=OFF the build made: $(built_programs "$SCRATCH/tests-off")"
echo "without the tests: askdate and asktime alone"
