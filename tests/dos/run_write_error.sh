#!/usr/bin/env bash
# Runs askdate.com and asktime.com in DOSBox with standard output on a drive
# with no room left: a 160 KB FAT floppy image, filled beforehand by one
# file and mounted as D:, the output appended to that file (>>). (A new
# file would not do: DOSBox 0.74 takes the first write to a new file on a
# full FAT image without a cluster for it, and reports it as written.) Each is given a valid answer from a file, and must
# end with status 1 and a report of the failed write, leaving the clock
# alone. The same runs with output on a drive with room set the clock, so
# that the failure is seen to come from the full drive.
#
#   run_write_error.sh DOS_BUILD_DIR WORK_DIR
#
# Ends with status 77 when DOSBox or mtools is missing.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 DOS_BUILD_DIR WORK_DIR" >&2
  exit 2
fi
build=$1
work=$2
here=$(dirname "$0")

# shellcheck source=tests/dos/dosbox_session.sh
. "$here/dosbox_session.sh"
dosbox_required
if ! command -v mformat >/dev/null || ! command -v mcopy >/dev/null; then
  echo "SKIP: mtools is not installed (Debian package mtools; tests/install-deps installs it)"
  exit 77
fi

rm -rf "$work"
drive=$work/drive
mkdir -p "$drive"
cp "$build/bin/askdate.com" "$drive/ASKDATE.COM"
cp "$build/bin/asktime.com" "$drive/ASKTIME.COM"
cp "$build/test-tools/clock.com" "$drive/CLOCK.COM"
cp "$build/test-tools/setlog.com" "$drive/SETLOG.COM"
printf '1990-3-16\r' >"$drive/DATE.TXT"
printf '12:30:45\r' >"$drive/TIME.TXT"

image=$work/full.img
mformat -i "$image" -C -f 160 ::
free=$(mdir -i "$image" :: | awk '/bytes free/ { gsub(/[^0-9]/, ""); print }')
head -c "$free" /dev/zero >"$work/fill.bin"
mcopy -i "$image" "$work/fill.bin" ::FILL.TXT
left=$(mdir -i "$image" :: | awk '/bytes free/ { gsub(/[^0-9]/, ""); print }')
if [ "$left" != 0 ]; then
  echo "FAIL: the image still has $left bytes free"
  exit 1
fi

# Appended to the file that fills D:, and then on C:, which has room. DOSBox opens the
# file of an IF line's redirection even when the condition fails, so each
# level appends its line: the last one is the exit status.
autoexec=""
runs=(full_askdate full_asktime room_askdate room_asktime)
n=0
for run in "${runs[@]}"; do
  n=$((n + 1))
  command=${run#*_}
  output='>> D:\FILL.TXT'
  [[ $run != room_* ]] || output='> C:\OUT.TXT'
  keys=DATE.TXT
  [ "$command" = askdate ] || keys=TIME.TXT
  autoexec+="CLOCK.COM 1990-03-15 > NUL
SETLOG.COM L$n.TXT E$n.TXT ${command^^}.COM /5 < $keys $output
$(status_lines S$n.TXT)
CLOCK.COM > A$n.TXT
"
  [[ $run != room_* ]] || autoexec+="DEL C:\\OUT.TXT
"
done

dosbox_status=0
dosbox_session "$work" "$drive" 60 "$autoexec" "$image" || dosbox_status=$?
if [ $dosbox_status != 0 ]; then
  echo "FAIL: dosbox ended with status $dosbox_status (124: it ran too long)"
  tail -5 "$work/dosbox.log"
  exit 1
fi

failed=0
check() { # name, what was got, what was expected
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: '$2', expected '$3'"
    failed=1
  fi
}
n=0
for run in "${runs[@]}"; do
  n=$((n + 1))
  command=${run#*_}
  for f in L E S A; do
    [ -f "$drive/$f$n.TXT" ] || { echo "FAIL $run: no $f$n.TXT"; exit 1; }
  done
  status=$(exit_status "$drive/S$n.TXT")
  sets=$(tr -d '\r' <"$drive/L$n.TXT")
  errors=$(tr -d '\r' <"$drive/E$n.TXT")
  read -r date _ <"$drive/A$n.TXT"
  case $run in
  full_*)
    check "$run status" "$status" 1
    check "$run standard error" "$errors" "$command: write error: disk full"
    check "$run calls to set the clock" "$sets" ""
    check "$run date" "$date" 1990-03-15
    ;;
  room_askdate)
    check "$run status" "$status" 0
    check "$run calls to set the clock" "$sets" "2Bh 1990-03-16 AL=00"
    check "$run date" "$date" 1990-03-16
    ;;
  room_asktime)
    check "$run status" "$status" 0
    check "$run calls to set the clock" "$sets" "2Dh 12:30:45.00 AL=00"
    ;;
  esac
done
[ $failed = 0 ] || exit 1
echo "ok: on a full drive both end with status 1 and leave the clock alone"
