#!/usr/bin/env bash
# Runs a DOS program with /? at the DOSBox console, as a user asks for its
# usage at the DOS prompt: the usage goes to the screen, through the
# layer's writing on the screen (the answer-file cases write to a file),
# and the screen must show it whole, line for line. Ends with status 77
# when DOSBox is missing.
#
#   run_usage_on_screen.sh DOS_BUILD_DIR COMMAND WORK_DIR LINUX_PROGRAM
#
# The usage expected is that of the Linux build LINUX_PROGRAM in English,
# with the paragraph on the keys of DOS. FEED.COM runs the program on a
# cleared screen, types nothing and dumps the screen when it ends.
set -euo pipefail

if [ $# -ne 4 ]; then
  echo "usage: $0 DOS_BUILD_DIR COMMAND WORK_DIR LINUX_PROGRAM" >&2
  exit 2
fi
build=$1
command=$2
work=$3
linux_program=$4

# shellcheck source=tests/dos/dosbox_session.sh
. "$(dirname "$0")/dosbox_session.sh"
dosbox_required

fail() {
  echo "FAIL $command /?: $*"
  exit 1
}

mapfile -t expected_rows < <(dos_usage "$linux_program") ||
  fail "the Linux usage has no paragraph on the keys as expected"
[ ${#expected_rows[@]} -gt 0 ] || fail "no usage from $linux_program"

rm -rf "$work"
drive=$work/drive
mkdir -p "$drive"
cp "$build/bin/$command.com" "$drive/${command^^}.COM"
cp "$build/test-tools/feed.com" "$drive/FEED.COM"
printf '# nothing is typed\r\n' >"$drive/SCRIPT.TXT"

dosbox_status=0
dosbox_session "$work" "$drive" 60 "FEED.COM SCRIPT.TXT LOG.TXT SCREEN.BIN ${command^^}.COM /?
$(status_lines STATUS.TXT)
" || dosbox_status=$?
[ $dosbox_status = 0 ] ||
  fail "dosbox ended with status $dosbox_status (124: it ran too long): $(tail -5 "$work/dosbox.log")"
[ -f "$drive/SCREEN.BIN" ] || fail "FEED.COM left no screen: $(cat "$drive/LOG.TXT" 2>/dev/null)"

# The screen from its top row down to the last row that is not blank.
mapfile -t rows < <(screen_rows "$drive/SCREEN.BIN")
last=-1
for ((i = 0; i < 25; i++)); do
  [ -z "${rows[i]}" ] || last=$i
done
shown=("${rows[@]:0:last+1}")
failures=()
if [ "$(printf '%s\n' "${shown[@]}")" != "$(printf '%s\n' "${expected_rows[@]}")" ]; then
  failures+=("the screen differs")
  {
    echo "expected:"
    printf '  |%s\n' "${expected_rows[@]}"
    echo "shown:"
    printf '  |%s\n' "${shown[@]}"
  } >"$work/screen.diff"
fi
status=$(exit_status "$drive/STATUS.TXT")
[ "$status" = 0 ] || failures+=("exit status $status, expected 0")

if [ ${#failures[@]} -gt 0 ]; then
  for f in "${failures[@]}"; do echo "FAIL $command /?: $f"; done
  [ ! -f "$work/screen.diff" ] || cat "$work/screen.diff"
  exit 1
fi
echo "ok $command /?"
