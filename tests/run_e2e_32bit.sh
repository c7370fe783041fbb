#!/usr/bin/env bash
# The end-to-end tests against askdate and asktime built for 32-bit x86.
#   run_e2e_32bit.sh SOURCE_DIR BUILD_DIR CXX CLOCK_PRELOAD SIGNAL_PRELOAD E2E_TESTS
# Builds the programs and the preload libraries with CXX -m32 into
# BUILD_DIR, lays the preload libraries out by the loader's $PLATFORM
# (x86_64 for the 64-bit setpriv and helpers, which get CLOCK_PRELOAD and
# SIGNAL_PRELOAD, i686 for the 32-bit programs), then runs E2E_TESTS, built
# to drive them. Status 77 (skipped) without a 32-bit compiler.
set -euo pipefail
source_dir=$1 build_dir=$2 cxx=$3 clock_preload=$4 signal_preload=$5
e2e_tests=$6

if ! printf 'int main() { return 0; }\n' |
  "$cxx" -m32 -x c++ - -o /dev/null >/dev/null 2>&1; then
  echo "skipped: $cxx cannot build for 32-bit x86 (-m32): Debian package" \
    "g++-multilib (tests/install-deps installs it)"
  exit 77
fi

cmake -S "$source_dir" -B "$build_dir" -D CMAKE_CXX_COMPILER="$cxx" \
  -D CMAKE_CXX_FLAGS=-m32 -D CMAKE_BUILD_TYPE=RelWithDebInfo \
  -D ASKDATE_TESTS=OFF -D ASKDATE_TEST_PRELOADS=ON >"$build_dir.configure.log" 2>&1 ||
  { cat "$build_dir.configure.log"; exit 1; }
cmake --build "$build_dir" --target askdate asktime clock_preload \
  signal_after_restore --parallel 4 >"$build_dir.build.log" 2>&1 ||
  { cat "$build_dir.build.log"; exit 1; }

mkdir -p "$build_dir/preload/i686" "$build_dir/preload/x86_64"
for library in "$clock_preload" "$signal_preload"; do
  name=$(basename "$library")
  ln -sf "$library" "$build_dir/preload/x86_64/$name"
  ln -sf "$build_dir/$name" "$build_dir/preload/i686/$name"
done
file_type=$(od -An -tx1 -j4 -N1 "$build_dir/bin/askdate" | tr -d ' ')
[ "$file_type" = 01 ] || { echo "$build_dir/bin/askdate is not 32-bit"; exit 1; }

exec "$e2e_tests"
