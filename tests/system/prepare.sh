#!/bin/sh
# Gets the system tests' kernel and builds their initramfs.
#   prepare.sh KERNEL INITRAMFS ASKDATE ASKTIME TIME_SERVICE RTC_EDGE
set -u
here=$(dirname "$0")
rm -f "$2" # never a stale one, should the build below not happen
sh "$here/fetch_kernel.sh" "$1" || exit $?
sh "$here/make_initramfs.sh" "$2" "$3" "$4" "$5" "$6" "$here"
