#!/bin/sh
# Fetches Debian's kernel for the system tests: the package that
# linux-image-amd64 depends on, downloaded and unpacked here, not
# installed. Keeps a kernel fetched before, and the package beside it
# (OUTPUT.deb) for the modules that the boot under systemd needs.
#
#   fetch_kernel.sh OUTPUT      (OUTPUT: where the bzImage goes)
set -eu
output=$1
[ -s "$output" ] && [ -s "$output.deb" ] && exit 0
if ! command -v apt-get >/dev/null || ! command -v dpkg-deb >/dev/null; then
  echo "kernel missing: needs apt-get and dpkg-deb (apt, dpkg)" >&2
  exit 77
fi
package=$(apt-cache depends linux-image-amd64 2>/dev/null |
  awk '/Depends: linux-image-/ {print $2; exit}')
if [ -z "$package" ]; then
  echo "kernel missing: apt-cache knows no linux-image-amd64 (apt-get update)" >&2
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/askdate-kernel-XXXXXX")
trap 'rm -rf "$work"' EXIT
if ! (cd "$work" && apt-get download -q "$package" >/dev/null 2>&1); then
  echo "kernel missing: apt-get download $package failed" >&2
  exit 77
fi
dpkg-deb --fsys-tarfile "$work"/*.deb | (cd "$work" && tar -x ./boot)
cp "$work"/boot/vmlinuz-* "$output.part"
cp "$work"/*.deb "$output.deb"
mv "$output.part" "$output"
