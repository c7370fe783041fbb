#!/usr/bin/env bash
# Makes the Debian package of the build with cpack and unpacks it with
# dpkg -x, for the checks that follow; nothing is installed on this machine.
# Usage: build_deb.sh CPACK BUILD_DIR OUT_DIR
. "$(dirname "$0")/common.sh"
need dpkg-deb dpkg-shlibdeps
cpack=$1 build_dir=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  fail "cpack failed:"$'\n'"$(cat "$out/cpack.log")"
debs=("$out"/*.deb)
{ [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "cpack made no single .deb: ${debs[*]}"
ln -s "$(basename "${debs[0]}")" "$out/package.deb"
dpkg -x "${debs[0]}" "$out/root"
echo "built $(basename "${debs[0]}")"
